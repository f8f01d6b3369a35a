#include "services/numbers/numeric.hpp"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <vector>

#include "services/faults/fault.hpp"
#include "test_support.hpp"

namespace talwern {
namespace {

using testing::fault_of;

struct Int16Case {
    double value;
    int expected;
};
constexpr Int16Case int16_cases[] = {
    {2.5, 2},     {3.5, 4},          {-2.5, -2},         {0.4, 0},     {-0.4, 0},
    {200.4, 200}, {32767.49, 32767}, {-32768.5, -32768}, {150.0, 150}, {-0.5, 0},
};

TEST(ToInt16, RoundsToNearestTiesToEven) {
    for (auto [value, expected] : int16_cases) EXPECT_EQ(to_int16(value), expected) << value;
}

TEST(ToInt16, OutOfRangeIsOverflow) {
    for (double value : {32767.5, 40000.0, -32768.6, 1e300, -1e300}) {
        EXPECT_EQ(fault_of([&] { (void)to_int16(value); }), FaultNumber::Overflow) << value;
    }
}

TEST(Numeric, StoreRoundsOnceFromExtended) {
    // 1 + 2^-53 + 2^-62 is above the halfway point between 1 and the next
    // double only in extended precision; a store rounds it up, while two
    // separate double additions would have rounded the 2^-53 away first.
    const Extended sum =
        Extended{1} + times_power_of_two(Extended{1}, -53) + times_power_of_two(Extended{1}, -62);
    EXPECT_EQ(store_double(sum), 1.0 + DBL_EPSILON);
}

TEST(Numeric, StoreFaultsPastTheDoubleRange) {
    EXPECT_EQ(store_double(static_cast<Extended>(DBL_MAX)), DBL_MAX);
    const Extended square = static_cast<Extended>(1e200) * 1e200;
    EXPECT_EQ(fault_of([&] { (void)store_double(square); }), FaultNumber::Overflow);
    EXPECT_EQ(store_double(static_cast<Extended>(1e-200) * 1e-200), 0.0);  // underflow is silent
}

TEST(Numeric, SingleFaultsPastTheSingleRange) {
    EXPECT_EQ(to_single(3.0e38), 3.0e38f);
    EXPECT_EQ(fault_of([] { (void)to_single(3.5e38); }), FaultNumber::Overflow);
}

TEST(Numeric, DivisionFaults) {
    EXPECT_EQ(fault_of([] { (void)divide(-2.25, 0); }), FaultNumber::DivisionByZero);
    EXPECT_EQ(fault_of([] { (void)divide(0, 0); }), FaultNumber::Overflow);
    EXPECT_EQ(static_cast<double>(divide(-2.25, 150)), -0.015);
}

TEST(Numeric, FaultAddressFollowsTheRaisingStatement) {
    auto address_of = [](auto&& action) {
        try {
            action();
        } catch (const RunFault& fault) {
            return fault.address();
        }
        return ProgramAddress{};
    };
    const auto first = address_of([] { (void)to_int16(1e9); });
    const auto again = address_of([] { (void)to_int16(1e9); });
    EXPECT_NE(first.offset, again.offset);  // two statements, two lines
    EXPECT_EQ(first.segment, again.segment);
}

std::vector<double> passes(double start, double limit, double step) {
    std::vector<double> seen;
    stepped_loop(start, limit, step, [&](double v) { seen.push_back(v); });
    return seen;
}

TEST(SteppedLoop, RepeatedAdditionDecidesThePassCount) {
    // The fifths of -2 .. 0.25 end at 0.2499999999999999, still inside.
    auto major = passes(-2.0, 0.25, 0.45);
    ASSERT_EQ(major.size(), 6u);
    EXPECT_EQ(major.back(), 0.2499999999999999);
    // The tenths overshoot: the eleventh value is 0.25000000000000033.
    EXPECT_EQ(passes(-2.0, 0.25, 0.225).size(), 10u);
    // The sweep's 151st value is -1.9999999999999944.
    auto sweep = passes(0.25, -2.0, (-2.0 - 0.25) / 150);
    ASSERT_EQ(sweep.size(), 151u);
    EXPECT_EQ(sweep.back(), -1.9999999999999944);
}

TEST(SteppedLoop, DirectionComesFromTheStepSign) {
    EXPECT_TRUE(passes(0.25, -2.0, 0.1).empty());  // step away from the limit
    EXPECT_TRUE(passes(2.0, 1.0, 0.0).empty());    // a zero step counts as ascending
    EXPECT_EQ(passes(-1.0, 1.0, 1.0), (std::vector<double>{-1.0, 0.0, 1.0}));
    EXPECT_EQ(passes(1.0, -1.0, -1.0), (std::vector<double>{1.0, 0.0, -1.0}));
}

TEST(SteppedLoop, AStepThatCannotMoveTheVariableEndsTheLoop) {
    // 1 + 2^-24 lies halfway between two singles and rounds down to 1; the
    // double above it rounds up. A fifth of the one place between them is
    // lost in every sum, so the variable would never leave the first value.
    const double low = 1 + 0x1p-24;
    const double high = std::nextafter(low, 2.0);
    EXPECT_EQ(passes(low, high, (high - low) / 5), std::vector<double>{low});
    EXPECT_EQ(passes(1.0, 2.0, 0.0), std::vector<double>{1.0});
    EXPECT_EQ(passes(-1.0, -2.0, -0x1p-60), std::vector<double>{-1.0});
    // Three quarters of a place still round up to a whole one.
    const double one_up = std::nextafter(1.0, 2.0);
    const double two_up = std::nextafter(one_up, 2.0);
    EXPECT_EQ(passes(1.0, two_up, 0x1p-52 * 0.75), (std::vector<double>{1.0, one_up, two_up}));
}

}  // namespace
}  // namespace talwern
