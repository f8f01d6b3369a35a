// Results that only the 64-bit significand of the extended format gives,
// rounded to nearest-even after each operation and once more at the store.
// A wider format (the 113-bit long double of ARM and WebAssembly) or a
// narrower one (plain doubles) rounds each of these the other way, so a
// build whose Extended is not exactly the x87's fails here, on whatever
// processor it runs.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "default_sweep_ties.hpp"
#include "services/numbers/numeric.hpp"

namespace talwern {
namespace {

using testing::default_sweep_ties;
using testing::Tie;

std::string hex(double value) {
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%a", value);
    return buffer;
}

// 1 + 2^-53 + 2^-70 lies above the halfway point between 1 and the next
// double, but its 64-bit rounding drops the 2^-70 and lands on that point,
// which the store rounds to even: down to 1. Rounded once, it would go up.
TEST(ExtendedResults, AStoreRoundsTheExtendedSumNotTheExactOne) {
    const Extended sum = static_cast<Extended>(1.0) + 0x1p-53 + 0x1p-70;
    EXPECT_EQ(hex(store_double(sum)), hex(1.0));
    const Extended above = static_cast<Extended>(1.0) + 0x1p-53 + 0x1p-62;
    EXPECT_EQ(hex(store_double(above)), hex(1.0 + 0x1p-52)) << "2^-62 is still inside the 64 bits";
}

TEST(ExtendedResults, DoubleRoundingTiesOfTheDefaultSweep) {
    for (const Tie& tie : default_sweep_ties) {
        const double stored = store_double(static_cast<Extended>(tie.x) * tie.x + tie.c);
        EXPECT_EQ(hex(stored), hex(tie.stored)) << "c = " << hex(tie.c) << ", x = " << hex(tie.x);
    }
}

}  // namespace
}  // namespace talwern
