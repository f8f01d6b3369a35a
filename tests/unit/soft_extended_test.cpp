/*
 * Checks SoftExtended, a software number with a 64-bit significand and a 15-bit exponent, against
 * results worked by hand and, where long double has the same format, against the processor.
 * Operands and expected values are built from raw parts by small helpers, and the results are
 * judged by two comparisons, one for the extended format and one for the bits of a double or
 * float. The tables aim at the places where rounding turns: ties, carries into a new top bit,
 * denormals and overflow. The random tests draw operands from a seeded generator, do the same
 * operation in both arithmetics and compare the outcomes, so a failure repeats on the next run.
 */
#include "services/numbers/soft_extended.hpp"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <random>
#include <string>

namespace talwern {
namespace {

using Parts = SoftExtended::Parts;
// The format stores its leading one instead of implying it, so a normal number must have this bit
// set. A significand of top alone is an exact power of two, and top | 1 is the next number above
// it.
constexpr std::uint64_t top = std::uint64_t{1} << 63;
// Added to a true exponent to give the stored one. Finite normal numbers run from -16382, stored
// as 1, to 16383, stored as 32766.
constexpr int bias = 16383;

// significand × 2^(exponent − 63): the exponent is that of the top bit.
SoftExtended ext(std::uint64_t significand, int exponent, bool negative = false) {
    // The significand is passed as it is, so the caller must set its top bit for a normal number.
    // With exponent 63 the significand reads as a plain integer: ext(top | 2, 63) is 2^63 + 2, and
    // its last place is worth 1.
    return SoftExtended::from_parts({significand, static_cast<std::uint16_t>(exponent + bias), negative});
}
// Scales 1 instead of filling in an exponent, so it also reaches values below the normal range:
// power_of_two(-16445) is the least denormal, which ext cannot express.
SoftExtended power_of_two(int exponent) { return times_power_of_two(SoftExtended{1}, exponent); }
// A stored exponent of 0 has the scale of a stored 1, that is 2^-16382 for the top bit, so one
// unit is 2^(-16382 - 63) = 2^-16445. The units must stay below top, since top units are already
// the least normal number.
SoftExtended denormal(std::uint64_t units, bool negative = false) {
    return SoftExtended::from_parts({units, 0, negative});
}

// Prints the raw fields instead of a decimal value, so that two neighbours differing in the last
// bit, or the two zeros, can be told apart in a failure message.
std::string shown(const Parts& p) {
    char text[64];
    std::snprintf(text, sizeof text, "%s%016llx biased %u", p.negative ? "-" : "+",
                  static_cast<unsigned long long>(p.significand), static_cast<unsigned>(p.biased_exponent));
    return text;
}
// The parts alone can look alike for values that behave apart (a finite
// value whose exponent ran one past the greatest shows the bits of an
// infinity), so a number must also compare equal to the one expected.
::testing::AssertionResult same(SoftExtended actual, SoftExtended expected) {
    const Parts a = actual.parts();
    const Parts e = expected.parts();
    // A NaN is unequal even to itself, so that case asks for is_nan instead. The comparison of
    // numbers in turn takes +0 and -0 as equal, which is why the sign is compared as well below.
    const bool equal_as_numbers = expected.is_nan() ? actual.is_nan() : actual == expected;
    if (a.significand == e.significand && a.biased_exponent == e.biased_exponent &&
        a.negative == e.negative && equal_as_numbers)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << shown(a) << ", expected " << shown(e);
}

// Compares memory because == would accept -0.0 for 0.0. Both arguments must have one type, so a
// float result has to be given a float literal such as 0x1p-149f.
template <class Binary>
::testing::AssertionResult same_bits(Binary actual, Binary expected) {
    if (std::memcmp(&actual, &expected, sizeof actual) == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << std::hexfloat << actual << ", expected " << expected;
}

// Worked by hand: the exact result, then where it lies between the two
// neighbours that have 64 significant bits.
struct SumCase {
    // Names the row in the failure message. The operands may be written as plain integers or
    // doubles, which convert to SoftExtended exactly.
    const char* what;
    SoftExtended a, b, sum;
};
TEST(SoftExtended, SumsRoundToNearestEven) {
    // In the first row the last place of 2^63 + 2 is worth 1, so adding 0.5 lands halfway between
    // 2^63 + 2 and 2^63 + 3, and the even one stays. In the second row 2^63 + 1 is odd, so the
    // same 0.5 moves it up to 2^63 + 2.
    const SumCase cases[] = {
        {"tie, kept even", ext(top | 2, 63), 0.5, ext(top | 2, 63)},
        {"tie, odd rounds up", ext(top | 1, 63), 0.5, ext(top | 2, 63)},
        {"tie whose carry renormalises", ext(~0ULL, 63), 0.5, ext(top, 64)},
        {"the same, 63 places down", ext(~0ULL << 1, 0), ext(top | (top >> 1), -63), 2},
        {"carry out of the top, exact", ext(~0ULL, 63), ext(~0ULL, 63), ext(~0ULL, 64)},
        {"a carry into a new top bit", ext(~0ULL, 63), 1, ext(top, 64)},
        // 2^63 + 2^-1 + 2^-64: just above the tie, 64 places apart.
        {"sticky 64 places down", ext(top, 63), ext(top | 1, -1), ext(top | 1, 63)},
        {"tie 64 places down", ext(top, 63), 0.5, ext(top, 63)},
        // 2^63 - 2^-2 - 2^-65: just below the tie between 2^63 - 1/2 and 2^63.
        {"sticky decides a difference", ext(top, 63), ext(top | 1, -2, true), ext(~0ULL, 62)},
        {"tie of a difference, to even", ext(top, 63), ext(top, -2, true), ext(top, 63)},
        {"far below, added", 1, power_of_two(-200), 1},
        {"far below, taken away", 1, -power_of_two(-200), 1},
        {"one place below the top, taken away", 1, -power_of_two(-64), ext(~0ULL, -1)},
        {"cancellation to a single bit", ext(top | 1, 0), ext(top, 0, true), power_of_two(-63)},
        {"denormals summing to the least normal", denormal(top - 1), denormal(1), power_of_two(-16382)},
        {"the greatest finite plus a quarter place", ext(~0ULL, 16383), ext(top, 16383 - 65),
         ext(~0ULL, 16383)},
    };
    // Rounding to nearest even treats both signs alike, so each row also holds for swapped and for
    // negated operands. A row whose sum is zero would not fit here: an exact cancellation gives +0
    // in both directions, while -sum would be -0.
    for (const auto& [what, a, b, sum] : cases) {
        EXPECT_TRUE(same(a + b, sum)) << what;
        EXPECT_TRUE(same(b + a, sum)) << what << ", operands swapped";
        EXPECT_TRUE(same(-a - b, -sum)) << what << ", negated";
    }
    // Half a place past the greatest finite value rounds up, to infinity.
    const SoftExtended infinite = ext(~0ULL, 16383) + ext(top, 16383 - 64);
    EXPECT_FALSE(infinite.is_nan());
    // The expected infinity is reached by another route, 2^16383 × 2, so a carry out of rounding
    // and an overflowing product must end in the same value.
    EXPECT_TRUE(same(infinite, ext(top, 16383) * 2)) << "both infinite";
    EXPECT_TRUE(std::isinf(static_cast<double>(infinite)));
}

TEST(SoftExtended, ZerosKeepTheirSignOnlyWhereTheyMust) {
    const SoftExtended zero = 0;
    const SoftExtended minus_zero = -zero;
    const SoftExtended x = ext(0xC90F'DAA2'2168'C235ULL, 1);
    EXPECT_TRUE(same(x - x, zero)) << "an exact cancellation is +0";
    EXPECT_TRUE(same(-x + x, zero));
    EXPECT_TRUE(same(minus_zero + minus_zero, minus_zero));
    EXPECT_TRUE(same(minus_zero + zero, zero));
    EXPECT_TRUE(same(zero - zero, zero));
    EXPECT_TRUE(same(minus_zero - zero, minus_zero));
    EXPECT_TRUE(same(x * minus_zero, minus_zero));
    EXPECT_TRUE(same(-x * zero, minus_zero));
    EXPECT_TRUE(same(minus_zero / 5, minus_zero));
    // The product is half of the least denormal, a tie between zero and one unit. Zero is the even
    // one, and it keeps the minus sign of the exact result.
    EXPECT_TRUE(same(-power_of_two(-16445) * 0.5, minus_zero)) << "a negative result that underflows";
    EXPECT_TRUE(same_bits(static_cast<double>(minus_zero), -0.0));
    // 2^-1076 is a quarter of the least subnormal double, 2^-1074, so the magnitude vanishes in
    // the conversion while the sign must survive.
    EXPECT_TRUE(same_bits(static_cast<double>(-power_of_two(-1076)), -0.0));
    EXPECT_TRUE(same(SoftExtended{-0.0}, minus_zero));
    EXPECT_TRUE(zero == minus_zero);
    EXPECT_FALSE(minus_zero < zero);
}

struct ProductCase {
    const char* what;
    SoftExtended a, b, product;
};
TEST(SoftExtended, ProductsRoundToNearestEven) {
    // The shifted bit is bit 31 of the significand, worth 2^(31 - 63 + 32) = 1 at this exponent,
    // so the value is exactly 2^32 + 1.
    const SoftExtended two_32_plus_1 = ext(top | (top >> 32), 32);
    // Rows that overflow expect 2^16383 × 4, a product far past the range, as their infinity. Rows
    // that end in the denormals have fewer bits to keep, so their tie falls higher in the
    // significand than it does for a normal result.
    const ProductCase cases[] = {
        // (2^32 + 1)^2 = 2^64 + 2^33 + 1: the last bit is a tie, kept even.
        {"tie, kept even", two_32_plus_1, two_32_plus_1, ext(top | (top >> 31), 64)},
        // (2^32 + 1)(2^32 + 3) = 2^64 + 2^34 + 3: a tie on an odd significand.
        {"tie, odd rounds up", two_32_plus_1, ext(top | (top >> 31) | (top >> 32), 32),
         ext(top | (top >> 30) | 2, 64)},
        // (2^64 - 1)^2 = 2^128 - 2^65 + 1.
        {"all ones squared", ext(~0ULL, 63), ext(~0ULL, 63), ext(~1ULL, 127)},
        {"a double squared, exact", 1.5, 1.5, 2.25},
        // 2^-16382 × 2^-10 is a denormal, exact.
        {"into the denormals", power_of_two(-16382), power_of_two(-10), denormal(std::uint64_t{1} << 53)},
        // (1 + 2^-63) × 2^-16383 is 2^62 + 1/2 denormal units: a tie, even.
        {"denormal tie, kept even", ext(top | 1, 0), power_of_two(-16383), denormal(top >> 1)},
        {"denormal tie, odd rounds up", ext(top | 3, 0), power_of_two(-16383), denormal((top >> 1) | 2)},
        {"half the least denormal", power_of_two(-16445), 0.5, 0},
        {"three quarters of the least denormal", power_of_two(-16445), 0.75, denormal(1)},
        {"past the greatest exponent", power_of_two(16383), 2, ext(top, 16383) * 4},
        // (2 - 2^-63)(1 + 2^-63) × 2^16383 = (2 + 2^-63 - 2^-126) × 2^16383,
        // past the greatest finite value (2 - 2^-63) × 2^16383.
        {"the greatest finite value, a place up", ext(~0ULL, 16383), ext(top | 1, 0), ext(top, 16383) * 4},
        // (2 - 2^-62)(1 + 2^-63) = 2 - 2^-125, within half a place of 2:
        // the rounding carries past the greatest exponent, into infinity.
        {"a rounding carry past the greatest finite value", ext(~1ULL, 16383), ext(top | 1, 0),
         ext(top, 16383) * 4},
        {"sign", -3, 0.5, -1.5},
    };
    // The two significands play the same part in a product, so swapping the operands must not
    // change a single bit.
    for (const auto& [what, a, b, product] : cases) {
        EXPECT_TRUE(same(a * b, product)) << what;
        EXPECT_TRUE(same(b * a, product)) << what << ", operands swapped";
    }
    EXPECT_TRUE(std::isinf(static_cast<double>(power_of_two(16383) * 2)));
}

TEST(SoftExtended, QuotientsRoundToNearestEven) {
    // The quotient's bits repeat 1010 without end. What lies past the 64th bit is two thirds of a
    // place, more than half, so the last digit rounds up from A to B.
    EXPECT_TRUE(same(SoftExtended{1} / 3, ext(0xAAAA'AAAA'AAAA'AAABULL, -2)));
    EXPECT_TRUE(same(SoftExtended{2} / 3, ext(0xAAAA'AAAA'AAAA'AAABULL, -1)));
    EXPECT_TRUE(same(SoftExtended{10} / 4, 2.5));
    // The quotient is -0.015, or -1.92 × 2^-7. The part cut off is 0.36 of a place, so the
    // magnitude is rounded down and the last digit stays F.
    EXPECT_TRUE(same(SoftExtended{-2.25} / 150, ext(0xF5C2'8F5C'28F5'C28FULL, -7, true)));
    EXPECT_TRUE(same(SoftExtended{-1} / 0, -(ext(top, 16383) * 4)))
        << "a finite number over zero is infinite";
    EXPECT_TRUE((SoftExtended{0} / 0).is_nan());
    // The quotient is 2^-16445, so dividing two normal numbers must give the least denormal
    // exactly.
    EXPECT_TRUE(same(power_of_two(-16382) / power_of_two(63), denormal(1)));
}

TEST(SoftExtended, StoresRoundOnceFromTheRoundedValue) {
    // 1 + 2^-53 + 2^-64 rounds to 1 + 2^-53 in extended precision (a tie,
    // kept even), and that is a tie for the double, kept even again: 1. A
    // single rounding would have given 1 + 2^-52.
    EXPECT_TRUE(
        same_bits(static_cast<double>(SoftExtended{1} + (power_of_two(-53) + power_of_two(-64))), 1.0));
    // Next to 1 the last extended place is 2^-63, so this sum is held exactly. It lies just above
    // the double's tie at 1 + 2^-53 and therefore rounds up.
    EXPECT_TRUE(same_bits(static_cast<double>(SoftExtended{1} + power_of_two(-53) + power_of_two(-63)),
                          1 + DBL_EPSILON));
    // Three times 2^-53 is one and a half places of the double, a tie between one place and two.
    // The even neighbour is two places up.
    EXPECT_TRUE(same_bits(static_cast<double>(SoftExtended{1} + power_of_two(-53) * 3), 1 + 2 * DBL_EPSILON));

    const SoftExtended double_max = DBL_MAX;
    // The last place of DBL_MAX is worth 2^(1023 - 52) = 2^971, so half of it is 2^970.
    const SoftExtended half_place = power_of_two(1023 - 53);
    EXPECT_TRUE(same_bits(static_cast<double>(double_max), DBL_MAX));
    EXPECT_TRUE(std::isinf(static_cast<double>(double_max + half_place))) << "the halfway point rounds up";
    // At this size the last extended place is 2^960, so this is the nearest extended value below
    // the halfway point, and it must fall back to DBL_MAX.
    EXPECT_TRUE(same_bits(static_cast<double>(double_max + half_place - power_of_two(960)), DBL_MAX));
    EXPECT_TRUE(same_bits(static_cast<double>(-(double_max + half_place)), -HUGE_VAL));

    // The subnormal doubles, in units of 2^-1074.
    EXPECT_TRUE(same_bits(static_cast<double>(power_of_two(-1074)), 0x1p-1074));
    EXPECT_TRUE(same_bits(static_cast<double>(power_of_two(-1075)), 0.0)) << "half a unit, to even";
    // 2^-1138 is the last extended place of 2^-1075, so the value is the least one above half a
    // unit and must round up to a whole unit.
    EXPECT_TRUE(same_bits(static_cast<double>(power_of_two(-1075) + power_of_two(-1138)), 0x1p-1074));
    // One and a half units is a tie between 1 and 2, and the even count 2 gives 2^-1073.
    EXPECT_TRUE(same_bits(static_cast<double>(power_of_two(-1075) * 3), 0x1p-1073));
    // A quarter of a unit below the least normal double, so rounding has to carry out of the
    // subnormals into the normal range.
    EXPECT_TRUE(same_bits(static_cast<double>(power_of_two(-1022) - power_of_two(-1076)), 0x1p-1022));
    EXPECT_TRUE(
        same_bits(static_cast<double>(power_of_two(-1023) + power_of_two(-1074)), 0x1.0000000000002p-1023));

    const SoftExtended single_max = FLT_MAX;
    // The last place of FLT_MAX is worth 2^(127 - 23) = 2^104, and half of it is 2^103.
    const SoftExtended single_half_place = power_of_two(127 - 24);
    EXPECT_TRUE(same_bits(static_cast<float>(single_max), FLT_MAX));
    EXPECT_TRUE(std::isinf(static_cast<float>(single_max + single_half_place)));
    EXPECT_TRUE(same_bits(static_cast<float>(single_max + single_half_place - power_of_two(90)), FLT_MAX));
    EXPECT_TRUE(same_bits(static_cast<float>(power_of_two(-149)), 0x1p-149f));
    EXPECT_TRUE(same_bits(static_cast<float>(power_of_two(-150)), 0.0f));
    EXPECT_TRUE(same_bits(static_cast<float>(power_of_two(-150) * 3), 0x1p-148f));
    EXPECT_TRUE(same_bits(static_cast<float>(SoftExtended{1} + power_of_two(-24)), 1.0f));
    // 2^-60 still fits into the extended sum, so it lifts the value off the tie at 1 + 2^-24,
    // where the line before rounded to even.
    EXPECT_TRUE(same_bits(static_cast<float>(SoftExtended{1} + power_of_two(-24) + power_of_two(-60)),
                          1 + FLT_EPSILON));
}

TEST(SoftExtended, ConversionsIntoTheFormatAreExact) {
    // The extended exponent reaches much further down than a double's, so a subnormal double
    // becomes a normal number here and its leading one has to be moved to the top bit.
    EXPECT_TRUE(same(SoftExtended{0x1p-1074}, ext(top, -1074)));
    EXPECT_TRUE(same(SoftExtended{0x1.8p-1073}, ext(top | (top >> 1), -1073)));
    // The greatest subnormal double has 52 significant ones, hence the 12 empty low bits. DBL_MAX
    // below has 53 ones and leaves 11 empty.
    EXPECT_TRUE(same(SoftExtended{0x0.fffffffffffffp-1022}, ext(~0ULL << 12, -1023)));
    EXPECT_TRUE(same(SoftExtended{-DBL_MAX}, ext(~0ULL << 11, 1023, true)));
    EXPECT_TRUE(same(SoftExtended{0x1p-149f}, ext(top, -149)));
    EXPECT_TRUE(same(SoftExtended{FLT_MAX}, ext(~0ULL << 40, 127)));
    // The magnitude 2^63 has no positive counterpart in a signed 64-bit integer, so a conversion
    // that negates in the signed type would overflow on this value.
    EXPECT_TRUE(same(SoftExtended{INT64_MIN}, ext(top, 63, true)));
    EXPECT_TRUE(same(SoftExtended{INT64_MAX}, ext(~0ULL << 1, 62)));
    EXPECT_TRUE(same(SoftExtended{UINT64_MAX}, ext(~0ULL, 63)));
    EXPECT_TRUE(same(SoftExtended{std::int16_t{-32768}}, ext(top, 15, true)));
    EXPECT_TRUE(SoftExtended{std::numeric_limits<double>::quiet_NaN()}.is_nan());
    EXPECT_TRUE(std::isinf(static_cast<double>(SoftExtended{HUGE_VAL})));
    EXPECT_TRUE(std::isnan(static_cast<double>(SoftExtended{std::numeric_limits<double>::quiet_NaN()})));
}

TEST(SoftExtended, IntegersRoundToNearestEvenOrAreIndefinite) {
    struct Case {
        SoftExtended value;
        std::int64_t integer;
    };
    // INT64_MIN stands for two outcomes: the true result for -2^63, and the answer for whatever
    // does not fit, such as 1e30, an infinity or a NaN. A caller cannot tell them apart from the
    // integer alone.
    const Case cases[] = {
        {2.5, 2},
        {3.5, 4},
        {-2.5, -2},
        {0.5, 0},
        {-0.5, 0},
        {0.75, 1},
        {1.5, 2},
        {power_of_two(-16445), 0},
        {ext(top | 1, 62), std::int64_t{1} << 62},  // 2^62 + 1/2
        {ext(~0ULL, 62), INT64_MIN},                // 2^63 - 1/2 rounds to 2^63: past the range
        {ext(~0ULL, 62, true), INT64_MIN},          // -(2^63 - 1/2) rounds to -2^63, which fits
        {ext(~1ULL, 62, true), -INT64_MAX},
        {INT64_MIN, INT64_MIN},
        {1e30, INT64_MIN},
        {ext(top, 16383) * 2, INT64_MIN},
        {SoftExtended{0} / 0, INT64_MIN},
    };
    for (const auto& [value, integer] : cases)
        EXPECT_EQ(round_to_integer(value), integer) << shown(value.parts());
}

TEST(SoftExtended, PowersOfTwoAndExponents) {
    EXPECT_TRUE(same(power_of_two(-16445), denormal(1)));
    EXPECT_TRUE(same(power_of_two(-16446), 0)) << "half the least denormal, to even";
    // The exact value is three quarters of a denormal unit, so the bits shifted out must count in
    // the rounding and lift the result to one unit.
    EXPECT_TRUE(same(times_power_of_two(SoftExtended{3}, -16447), denormal(1)));
    // Scaling up from a denormal has to bring its single low bit back to the top before the
    // exponent means anything.
    EXPECT_TRUE(same(times_power_of_two(power_of_two(-16445), 16445), 1));
    EXPECT_TRUE(std::isinf(static_cast<double>(power_of_two(16384))));
    // The exponent is the one that leaves a fraction from 0.5 up to but not including 1, as with
    // frexp: 1 is 0.5 × 2^1, and 1024 is 0.5 × 2^11. The sign plays no part, and zero gives 0.
    EXPECT_EQ(binary_exponent(SoftExtended{1}), 1);
    EXPECT_EQ(binary_exponent(SoftExtended{0.75}), 0);
    EXPECT_EQ(binary_exponent(SoftExtended{-1024}), 11);
    EXPECT_EQ(binary_exponent(power_of_two(-16445)), -16444);
    EXPECT_EQ(binary_exponent(SoftExtended{0}), 0);
    // Scaling by 2^64 turns the exponent -1 into 63, where the value equals its significand read
    // as an integer, so all 64 bits must come through.
    EXPECT_EQ(static_cast<std::uint64_t>(times_power_of_two(ext(0xFEDC'BA98'7654'3210ULL, -1), 64)),
              0xFEDC'BA98'7654'3210ULL);
    // This conversion cuts the fraction off, where round_to_integer would give 3.
    EXPECT_EQ(static_cast<std::uint64_t>(SoftExtended{2.75}), 2u);
}

TEST(SoftExtended, OrderIsNumeric) {
    const SoftExtended nan = SoftExtended{0} / 0;
    EXPECT_TRUE(SoftExtended{-1} < -0.5);
    EXPECT_TRUE(SoftExtended{-0.5} < 0);
    // 1 + 2^-63 is the very next number after 1, so the order must turn on the last bit of the
    // significand.
    EXPECT_TRUE(SoftExtended{1} < 1 + power_of_two(-63));
    EXPECT_TRUE(power_of_two(-16445) > 0);
    EXPECT_TRUE(SoftExtended{2} >= 2);
    EXPECT_TRUE(SoftExtended{2} <= 2);
    EXPECT_FALSE(nan == nan);
    EXPECT_FALSE(nan < 1);
    // A NaN has no order, so >= cannot be computed as the opposite of <, which is false here too.
    EXPECT_FALSE(nan >= 1);
}

#if LDBL_MANT_DIG == 64

// The x87 is the reference machine: on random operands built to hit the
// hard cases (significands of long runs of ones or zeros, exponents close
// together, 60 to 130 places apart, near the ends of the range, denormals),
// every operation and conversion must give the x87's bits.
long double x87_of(Parts p) {
    // A long double takes more memory than the ten bytes of the format. The rest is zeroed, the
    // significand goes first and the sign with the exponent follows, in the low-byte-first order
    // of x86.
    unsigned char bytes[sizeof(long double)] = {};
    const auto sign_exponent = static_cast<std::uint16_t>(p.biased_exponent | (p.negative ? 0x8000 : 0));
    std::memcpy(bytes, &p.significand, 8);
    std::memcpy(bytes + 8, &sign_exponent, 2);
    long double value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}
// Only the ten bytes that carry the value are read. The padding after them has no defined content,
// so comparing whole long doubles in memory could fail for equal numbers.
Parts parts_of(long double value) {
    unsigned char bytes[sizeof(long double)];
    std::memcpy(bytes, &value, sizeof value);
    Parts p{};
    std::uint16_t sign_exponent;
    std::memcpy(&p.significand, bytes, 8);
    std::memcpy(&sign_exponent, bytes + 8, 2);
    p.biased_exponent = sign_exponent & 0x7FFF;
    p.negative = (sign_exponent & 0x8000) != 0;
    return p;
}
::testing::AssertionResult as_x87(SoftExtended soft, long double x87) {
    // Any NaN will do for a NaN: its sign and significand are left uncompared, unlike those of
    // other results.
    if (std::isnan(x87)) {
        if (soft.is_nan()) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << shown(soft.parts()) << ", expected a NaN";
    }
    return same(soft, SoftExtended::from_parts(parts_of(x87)));
}

// The engine is seeded once, and both methods draw from it, so the operands depend on the order of
// calls. Adding or removing a draw changes every case after it. The operands are finite;
// infinities and NaNs arise only as results, for example from a division by zero.
class HardCases {
public:
    explicit HardCases(std::uint64_t seed) : random_(seed) {}

    Parts next() {
        std::uint64_t significand = random_();
        // With a shift of 60, case 0 sets the top four bits and case 1 clears the low sixty. Case
        // 2 is all ones but for one bit, and case 3 a single one; the rest stay random.
        switch (random_() % 6) {
            case 0: significand |= ~0ULL << (random_() % 64); break;
            case 1: significand &= ~0ULL << (random_() % 64); break;
            case 2: significand = ~0ULL ^ (1ULL << (random_() % 64)); break;
            case 3: significand = random_() % 2 == 0 ? top : 1ULL << (random_() % 64); break;
            default: break;
        }
        int exponent = 0;
        // The ranges are -80 to 79, then -1100 to 1099, which passes both ends of a double's
        // range, then the full span of normal exponents, and last the lowest and the highest 80 of
        // them.
        switch (random_() % 5) {
            case 0: exponent = static_cast<int>(random_() % 160) - 80; break;
            case 1: exponent = static_cast<int>(random_() % 2200) - 1100; break;
            case 2: exponent = static_cast<int>(random_() % 32766) - 16382; break;
            case 3: exponent = -16382 + static_cast<int>(random_() % 80); break;
            default: exponent = 16383 - static_cast<int>(random_() % 80); break;
        }
        const bool negative = (random_() & 1) != 0;
        // A shift of at least one place clears the top bit, as a denormal requires. That bit is
        // not yet forced on here, so a long shift may also leave zero.
        if (random_() % 64 == 0) return {significand >> (1 + random_() % 63), 0, negative};  // a denormal
        if (random_() % 128 == 0) return {0, 0, negative};
        return {significand | top, static_cast<std::uint16_t>(exponent + bias), negative};
    }
    // A second operand, often a few up to 130 places from the first, most
    // often where the sum's rounding turns on a single bit: equal or
    // neighbouring exponents, and 62 to 66 places apart.
    Parts near(const Parts& first) {
        Parts second = next();
        if (random_() % 4 == 0) second.significand = top | (random_() % 4 == 0 ? 1 : 0);
        // A first operand with a stored exponent of 0 gives no distance to measure from, so the
        // second then keeps the exponent it was drawn with.
        if (random_() % 2 == 0 && first.biased_exponent != 0) {
            static constexpr int critical[] = {0, 1, 2, 62, 63, 64, 65, 66, 127, 128};
            const int distance = random_() % 2 == 0 ? critical[random_() % std::size(critical)]
                                                    : static_cast<int>(random_() % 131);
            const int exponent = first.biased_exponent + (random_() % 2 == 0 ? distance : -distance);
            // Stored exponents of 0 and 0x7FFF are kept out, since they mark denormals and
            // infinities. A target outside the range leaves the second operand's exponent alone.
            if (exponent >= 1 && exponent <= 0x7FFE) {
                second.biased_exponent = static_cast<std::uint16_t>(exponent);
                // The operand may have been drawn as a denormal or zero, and with a nonzero
                // exponent it needs its top bit to be a normal number.
                second.significand |= top;
            }
        }
        return second;
    }

private:
    std::mt19937_64 random_;
};

TEST(SoftExtendedAgainstX87, EveryOperationOnHardCases) {
    HardCases cases(20261222);
    for (int i = 0; i < 300'000; ++i) {
        const Parts pa = cases.next();
        const Parts pb = cases.near(pa);
        const long double a = x87_of(pa);
        const long double b = x87_of(pb);
        const SoftExtended sa = SoftExtended::from_parts(pa);
        const SoftExtended sb = SoftExtended::from_parts(pb);
        const std::string operands = shown(pa) + ", " + shown(pb);
        ASSERT_TRUE(as_x87(sa + sb, a + b)) << "sum of " << operands;
        ASSERT_TRUE(as_x87(sa - sb, a - b)) << "difference of " << operands;
        ASSERT_TRUE(as_x87(sa * sb, a * b)) << "product of " << operands;
        ASSERT_TRUE(as_x87(sa / sb, a / b)) << "quotient of " << operands;
        ASSERT_TRUE(same_bits(static_cast<double>(sa), static_cast<double>(a))) << shown(pa);
        ASSERT_TRUE(same_bits(static_cast<float>(sa), static_cast<float>(a))) << shown(pa);
        // llrint follows the current rounding mode, which is to nearest even unless changed. Out
        // of range the processor returns INT64_MIN, the value the table above expects too.
        ASSERT_EQ(round_to_integer(sa), std::llrint(a)) << shown(pa);
        ASSERT_EQ(sa < sb, a < b) << operands;
        ASSERT_EQ(sa == sb, a == b) << operands;
        // Taken from the operand at hand, so no extra draw is needed. The power runs from -150 to
        // 149, enough to push operands near the ends of the range into denormals, zero or
        // infinity.
        const int power = static_cast<int>(pb.significand % 300) - 150;
        ASSERT_TRUE(as_x87(times_power_of_two(sa, power), std::ldexp(a, power))) << shown(pa) << " " << power;
    }
}

TEST(SoftExtendedAgainstX87, ConversionsFromDoublesAndSingles) {
    std::mt19937_64 random(7);
    for (int i = 0; i < 100'000; ++i) {
        std::uint64_t bits = random();
        // Clearing the exponent field while keeping sign and fraction makes every fourth pattern a
        // subnormal or a zero, which random bits would seldom give.
        if (i % 4 == 0) bits &= 0x800F'FFFF'FFFF'FFFFULL;  // subnormal doubles
        double d;
        std::memcpy(&d, &bits, sizeof d);
        // Random patterns can be NaNs, which are left out here; infinities go through the
        // comparison.
        if (!std::isnan(d)) {
            ASSERT_TRUE(as_x87(SoftExtended{d}, d)) << std::hexfloat << d;
        }
        auto single_bits = static_cast<std::uint32_t>(bits);
        if (i % 4 == 1) single_bits &= 0x807F'FFFFu;  // subnormal singles
        float f;
        std::memcpy(&f, &single_bits, sizeof f);
        if (!std::isnan(f)) {
            ASSERT_TRUE(as_x87(SoftExtended{f}, f)) << std::hexfloat << f;
        }
        // The random shift varies the length of the integer from 64 bits down to one. Only a shift
        // of 0 can leave the sign bit set, so negative values come from there. The cast to long
        // double is exact, as 64 significant bits hold any such integer.
        const auto integer = static_cast<std::int64_t>(random() >> (random() % 64));
        ASSERT_TRUE(as_x87(SoftExtended{integer}, static_cast<long double>(integer))) << integer;
    }
}

#endif

}  // namespace
}  // namespace talwern
