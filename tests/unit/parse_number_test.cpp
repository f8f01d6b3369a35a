#include "services/numbers/parse_number.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>

#include "services/faults/fault.hpp"

namespace talwern {
namespace {

// What one call gives: a value, or the number of the fault it raised.
struct Outcome {
    double value = 0;
    std::optional<FaultNumber> fault;
};

Outcome parse(std::string_view text) {
    try {
        return {parse_number(text), std::nullopt};
    } catch (const RunFault& fault) {
        return {0, fault.number()};
    }
}

std::string shown(double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%a (%.17g)", value, value);
    return buffer;
}

// A row either reads as a value, compared bit for bit so that -0 and +0 differ,
// or raises a fault.
struct Case {
    std::string_view text;
    double value;
    std::optional<FaultNumber> fault = std::nullopt;
};

constexpr auto overflow = FaultNumber::Overflow;
constexpr auto mismatch = FaultNumber::TypeMismatch;

void expect_cases(std::span<const Case> cases) {
    for (const auto& [text, value, fault] : cases) {
        const Outcome got = parse(text);
        if (fault) {
            EXPECT_EQ(got.fault, fault) << "«" << text << "»";
        } else if (got.fault) {
            ADD_FAILURE() << "«" << text << "» raised fault " << static_cast<int>(*got.fault);
        } else {
            EXPECT_EQ(std::bit_cast<std::uint64_t>(got.value), std::bit_cast<std::uint64_t>(value))
                << "«" << text << "» gave " << shown(got.value) << ", expected " << shown(value);
        }
    }
}

const Case worked_examples[] = {
    {"2.5", 2.5},
    {"  -3", -3},
    {"+3", 3},
    {"--3", 0},
    {"1e3", 1000},
    {"1E3", 1000},
    {"1d3", 1000},
    {"1 e 3", 1000},
    {"1e-3", 1e-3},
    {"1.5e3", 1500},
    {"1e3.5", 1000},
    {".5", 0.5},
    {"5.", 5},
    {"1.2.3", 1.2},
    {"1,5", 1},
    {"1 000", 1000},
    {"abc", 0},
    {"", 0},
    {".", 0},
    {"e3", 0},
    {"12abc", 12},
    {"12d", 12},
    {"&H10", 16},
    {"&h10", 16},
    {"&o17", 15},
    {"&17", 15},
    {"&H1G", 1},
    {"&H", 0},
    {"&H 10", 0},
    {"&O8", 0},
    {"&HFFFF", -1},
    {"&HFFFF&", 65535},
    {"&H10000", 65536},
    {"12#", 12},
    {"12!", 12},
    {"12%", 12},
    {"12 %", 12},
    {"12&", 12},
    {"1.5%", 0, mismatch},
    {"40000%", 0, mismatch},
    {"5.0%", 0, mismatch},
    {"%", 0, mismatch},
    {"1.5&", 0, mismatch},
    {"2147483648&", 0, mismatch},
    {"1e308", 1e308},
    {"1e400", 0, overflow},
    {"-1e400", 0, overflow},
    {"2e308", 0, overflow},
    {"1e99999", 0, overflow},
    {"1e-400", 0},
    {"0e999", 0},
    {"1e-310", 1e-310},
};

TEST(ParseNumber, WorkedExamples) { expect_cases(worked_examples); }

// Blanks before the number: space, tab and line feed lead into either kind;
// a carriage return is a blank only inside a decimal number, so after one an
// "&" is no longer a prefix but a mark behind no number at all.
const Case leading_blank_cases[] = {
    {" \t\n12", 12},
    {" \t\n&H10", 16},
    {"\r12", 12},
    {"\r&H10", 0, mismatch},
};

TEST(ParseNumber, LeadingBlanks) { expect_cases(leading_blank_cases); }

// Blanks stand anywhere in a decimal number, inside the exponent too.
const Case blank_cases[] = {
    {"- 3", -3},        {"2 . 5", 2.5}, {"1e 3", 1000},  {"1e - 3", 1e-3},
    {"1 e\t+\n2", 100}, {"1e\r2", 100}, {"1e3 0", 1e30}, {"1 2 %", 12},
};

TEST(ParseNumber, BlanksInsideDecimals) { expect_cases(blank_cases); }

// An exponent letter ends the digits for good; the exponent may be empty.
const Case exponent_cases[] = {
    {"1e", 1},     {"1e-", 1},    {"1e+-3", 1},        {"1ee3", 1},           {"1e.5", 1},
    {"2D-1", 0.2}, {"-.5e1", -5}, {"e%", 0, mismatch}, {"12d%", 0, mismatch}, {"1e3%", 0, mismatch},
};

TEST(ParseNumber, ExponentLetters) { expect_cases(exponent_cases); }

// A zero is always +0, whatever the sign before it.
TEST(ParseNumber, ZeroIsPositive) {
    for (std::string_view text : {"-0", "-0.0", "- 0", "-000e5", "-.e3", "-", "-0%", "-0&"}) {
        const Outcome got = parse(text);
        ASSERT_FALSE(got.fault) << "«" << text << "»";
        EXPECT_EQ(got.value, 0.0) << "«" << text << "»";
        EXPECT_FALSE(std::signbit(got.value)) << "«" << text << "»";
    }
}

// Only the first 18 significant digits count; later ones are dropped, not
// rounded, but still move the point.
const Case truncation_cases[] = {
    // 123456789012345678 × 10; the double is 1234567890123456768.
    {"1234567890123456789", 1234567890123456780.0},
    // 2^60 + 128 is halfway between 2^60 and the next double. The full text
    // lies above it, its 18 digits (…7100) below, and rounding the 19th digit
    // would have given …7110, above again.
    {"1152921504606847109", 0x1p60},
    // Halfway between 1 and the next double is 1.00000000000000011102…; the
    // 19-digit text lies above it, its first 18 digits below.
    {"1.000000000000000111", 1.0},
    {"1.00000000000000011199999999999999999999999999", 1.0},
    // Leading zeros are not significant, but after the point they place it.
    {"000000000000000000000012", 12},
    {"0.000000000000000000001234567890123456789", 1.23456789012345678e-21},
    // Dropped digits before the point still count as places.
    {"123456789012345678999.5", 1.23456789012345678e20},
    {"3.14159265358979323846264338327950288419716939937510", 3.14159265358979323},
    // The full text would be past the overflow threshold, its 18 digits are not.
    {"1.797693134862315809e308", DBL_MAX},
};

TEST(ParseNumber, EighteenDigitsCount) { expect_cases(truncation_cases); }

// The scaled value is rounded to the 64-bit significand first, to nearest with
// ties to even, and only then to a double. Each text below lands, when cut to
// 64 bits, on an even significand ending in …010000000000, halfway between two
// doubles if nothing is added, so the first rounding decides the second.
TEST(ParseNumber, ScalesInExtendedPrecisionThenStores) {
    const Case extended_cases[] = {
        // 98368416543921053700 has exactly 65 significant bits: a tie at 64
        // bits that stays on the even neighbour, then a tie for the double
        // that goes down again, one below the correctly rounded …884b.
        {"983684165439210537e2", 0x1.5548b46ac884ap+66},
        // The bit below the 64 is set and bits further down are not zero: up,
        // and so above the halfway point of the doubles.
        {"702515914976419591e5", 0x1.dc0b15c247163p+75},
        // The same for a quotient whose only trace below the round bit is a
        // remainder of the division by 10^9.
        {"473474685447973758e-9", 0x1.c38a67d72ae69p+28},
    };
    expect_cases(extended_cases);
}

// Exponent digits beyond 32767 keep the exponent there; the point's place is
// added to the capped value.
TEST(ParseNumber, ExponentIsCappedAt32767) {
    const std::string zeros(32780, '0');
    const std::string small_places = "0." + zeros + "1e32800";
    const std::string large_places = "1" + zeros + "e-99999";
    const Case capped[] = {
        // 1 at place -32781, times 10^32767 (not 10^32800).
        {small_places, 1e-14},
        // 10^17 with 32763 dropped places, times 10^-32767 (not 10^-99999).
        {large_places, 1e13},
        {"1e32767", 0, overflow},
        {"1e-32767", 0},
        {"1e99999999999999999999999", 0, overflow},
        {"1e-99999999999999999999999", 0},
        {"0.1e32768", 0, overflow},
    };
    expect_cases(capped);
}

// The overflow threshold lies halfway between DBL_MAX and 2^1024,
// at 1.797693134862315807937…e308; below the double range values fade
// without a fault.
const Case range_cases[] = {
    {"1.7976931348623157e308", DBL_MAX},
    {"1.7976931348623158e308", DBL_MAX},
    {"-1.7976931348623158e308", -DBL_MAX},
    {"179769313486231580e291", DBL_MAX},
    {"1.79769313486231581e308", 0, overflow},
    {"-1.79769313486231581e308", 0, overflow},
    {"1e309", 0, overflow},
    {"1e400%", 0, overflow},  // the value is formed before the mark is looked at
    {"2.2250738585072014e-308", DBL_MIN},
    // Just below the midpoint 2.22507385850720113605…e-308 between DBL_MIN
    // and the largest subnormal.
    {"2.2250738585072011e-308", 0x0.fffffffffffffp-1022},
    {"4.9406564584124654e-324", 0x1p-1074},
    {"-4.9406564584124654e-324", -0x1p-1074},
    // Half the smallest subnormal is 2.47032822920623272088…e-324: above it
    // rounds up to the smallest subnormal, below it to 0.
    {"2.4703282292062328e-324", 0x1p-1074},
    {"2.4703282292062327e-324", 0},
    {"1e-324", 0},
    // An underflow keeps its sign, as any store of a tiny negative value does.
    {"-1e-400", -0.0},
};

TEST(ParseNumber, DoubleRange) { expect_cases(range_cases); }

const Case hex_octal_cases[] = {
    {"&h", 0},
    {"&", 0},
    {"&H7FFF", 32767},
    {"&H8000", -32768},
    {"&HFFFFFFFF", -1},
    {"&H80000000", -2147483648.0},
    {"&O177777", -1},
    {"&O37777777777", -1},
    {"&hffff", -1},
    {"&HaBc", 2748},
    // The sign negates the 32-bit value; the 16-bit reading comes after.
    {"&-1", -1},
    {"&H-1", -1},
    {"&H+10", 16},
    {"&H-8000", -32768},
    {"&H-FFFF", -65535},
    {"&H-10000", -65536},
    {"&H-FFFFFFFF", 1},
    {"&H-", 0},
    // "-&H1" is decimal: a sign, no digit, and an "&" mark behind no number.
    {"-&H1", 0, mismatch},
    // Only an "&" right behind the digits asks for the 32-bit reading.
    {"&HFFFF&", 65535},
    {"&HFFFF &", -1},
    {"&HFFFF#", -1},
    {"&HFFFF!", -1},
    {"&H10 %", 16},
    {"&O17&", 15},
    // A digit that would carry past 32 bits ends the number.
    {"&H123456789", 0x12345678},
    {"&H1234567890&", 0x12345678},
    {"&O77777777777", 07777777777},
    {"&O40000000000", 04000000000},
};

TEST(ParseNumber, HexAndOctal) { expect_cases(hex_octal_cases); }

// The marks of a hexadecimal or octal number qualify the value of its digits
// with their sign: "%" from -32768 to 65535, "&" the signed 32-bit range.
const Case hex_mark_cases[] = {
    {"&HFFFF%", -1},
    {"&H0%", 0},
    {"&H-8000%", -32768},
    {"&O177777%", -1},
    {"&H10000%", 0, mismatch},
    {"&H-8001%", 0, mismatch},
    {"&H-FFFF%", 0, mismatch},
    {"&H7FFFFFFF&", 2147483647},
    {"&H-80000000&", -2147483648.0},
    {"&H80000000&", 0, mismatch},
    {"&HFFFFFFFF&", 0, mismatch},
    {"&H-80000001&", 0, mismatch},
    // No digit, no number: not whole.
    {"&H%", 0, mismatch},
    {"&%", 0, mismatch},
    {"&&", 0, mismatch},
};

TEST(ParseNumber, HexAndOctalMarks) { expect_cases(hex_mark_cases); }

// A decimal number qualifies for "%" or "&" when it is written without point
// and exponent and lies in the mark's range.
const Case decimal_mark_cases[] = {
    {"32767%", 32767},
    {"-32768%", -32768},
    {"32768%", 0, mismatch},
    {"-32769%", 0, mismatch},
    {"2147483647&", 2147483647},
    {"-2147483648&", -2147483648.0},
    {"2147483648&", 0, mismatch},
    {"-2147483649&", 0, mismatch},
    {"1234567890123456789%", 0, mismatch},
    {"0%", 0},
    {"1.5#", 1.5},
    {"1.5 !", 1.5},
    {"1.%", 0, mismatch},
    {".%", 0, mismatch},
    {"-&", 0, mismatch},
    {"+%", 0, mismatch},
};

TEST(ParseNumber, DecimalMarks) { expect_cases(decimal_mark_cases); }

// Codes 128 to 255 are no blanks, digits, signs, points, exponent letters,
// prefixes or marks: each ends the number where it stands, or leaves none.
// Among them are the codes that a lost eighth bit would turn into "e", "1",
// "-", "&" and "%", and 160, the code page's no-break space. (The codes are
// written in octal, whose escapes end after three digits.)
const Case high_code_cases[] = {
    {"0.5\351", 0.5}, {"\3515", 0},   {"\2405", 0},     {"1\240000", 1},  {"1\3772", 1},
    {"1\3453", 1},    {"1e\2003", 1}, {"\261", 0},      {"\2553", 0},     {"\246H10", 0},
    {"&H1\301", 1},   {"&\267", 0},   {"1.5\245", 1.5}, {"12 \376%", 12},
};

TEST(ParseNumber, CodesFrom128UpAreNoPartOfANumber) { expect_cases(high_code_cases); }

// A fault names the statement that called for the number, not this service.
TEST(ParseNumber, FaultCarriesTheCallersPlace) {
    auto address_of = [](std::string_view text, const Here& where) {
        try {
            (void)parse_number(text, where);
        } catch (const RunFault& fault) {
            return std::optional{fault.address()};
        }
        return std::optional<ProgramAddress>{};
    };
    const Here call = Here::current();
    for (std::string_view text : {"1e400", "1.5%"}) {
        const auto address = address_of(text, call);
        ASSERT_TRUE(address) << "«" << text << "»";
        EXPECT_EQ(address->segment, ProgramAddress::of(call).segment) << "«" << text << "»";
        EXPECT_EQ(address->offset, ProgramAddress::of(call).offset) << "«" << text << "»";
    }

    // With the default argument, the place is the call in this file.
    try {
        (void)parse_number("%");
        ADD_FAILURE() << "no fault raised";
    } catch (const RunFault& fault) {
        EXPECT_EQ(fault.address().segment, ProgramAddress::of(Here::current()).segment);
    }
}

}  // namespace
}  // namespace talwern
