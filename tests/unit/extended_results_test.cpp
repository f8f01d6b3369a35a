// Results that only the 64-bit significand of the extended format gives,
// rounded to nearest-even after each operation and once more at the store.
// A wider format (the 113-bit long double of ARM and WebAssembly) or a
// narrower one (plain doubles) rounds each of these the other way, so a
// build whose Extended is not exactly the x87's fails here, on whatever
// processor it runs.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "services/numbers/numeric.hpp"

namespace talwern {
namespace {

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

// The iterates of the default sweep (c from 0.25 down by 2.25 / 150, 75
// iterates a column) at which x*x + c, formed in extended precision, lands
// exactly halfway between two doubles and the store rounds it to even: one
// unit away from the exact x*x + c rounded once. Worked out with exact
// fractions, rounding to 64 bits after the product and after the sum.
struct Tie {
    double c;
    double x;
    double stored;  // through the extended format; the exact value rounded once is one unit off
};
constexpr Tie default_sweep_ties[] = {
    {-0x1.666666666666cp-2, -0x1.209df47220af2p-2, -0x1.150d7488c4aacp-2},
    {-0x1.1d70a3d70a3d8p+0, -0x1.1aa9b94067206p+0, 0x1.aa9b8d0f60c22p-4},
    {-0x1.251eb851eb852p+0, -0x1.1e10441832d1cp+0, 0x1.a89a0dcbb2ac0p-4},
    {-0x1.4b851eb851eb4p+0, -0x1.26965200422d0p+0, 0x1.de1f791e2974cp-6},
    {-0x1.4f5c28f5c28f1p+0, -0x1.2524254e432f1p+0, 0x1.3e66279ab51cep-10},
    {-0x1.4f5c28f5c28f1p+0, -0x1.25245a9b3f3aep+0, 0x1.404e6cdfa40fap-10},
    {-0x1.533333333332ep+0, -0x1.240cf3f359e43p+0, -0x1.81698211b6804p-6},
    {-0x1.7d70a3d70a3cdp+0, -0x1.7d70a3d70a3cdp+0, 0x1.75cfaacd9e816p-1},
    {-0x1.9851eb851eb78p+0, -0x1.4b328368ce517p+0, 0x1.429be437f341ep-4},
    {-0x1.9fffffffffff2p+0, -0x1.9fffffffffff2p+0, 0x1.03fffffffffe0p+0},
    {-0x1.9fffffffffff2p+0, -0x1.45c1e674427f6p+0, -0x1.7a19ff846655ep-8},
    {-0x1.ca3d70a3d7091p+0, 0x1.69577a733855ap+0, 0x1.9e5324cc95d5ep-3},
};

TEST(ExtendedResults, DoubleRoundingTiesOfTheDefaultSweep) {
    for (const Tie& tie : default_sweep_ties) {
        const double stored = store_double(static_cast<Extended>(tie.x) * tie.x + tie.c);
        EXPECT_EQ(hex(stored), hex(tie.stored)) << "c = " << hex(tie.c) << ", x = " << hex(tie.x);
    }
}

}  // namespace
}  // namespace talwern
