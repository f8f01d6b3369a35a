#include "services/numbers/print_using.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

#include "services/faults/fault.hpp"

namespace talwern {
namespace {

std::string through(std::string_view mask, UsingItem item) {
    return format_using(mask, std::span<const UsingItem>(&item, 1));
}

std::int16_t int16(int value) { return static_cast<std::int16_t>(value); }

FaultNumber fault_of(auto&& action) {
    try {
        action();
    } catch (const RunFault& fault) {
        return fault.number();
    }
    ADD_FAILURE() << "no fault raised";
    return FaultNumber{};
}

// Records what print_using hands to the screen, and where the line end fell.
struct FakeScreen {
    std::string written;
    std::vector<std::size_t> new_lines_after;

    void put_char(std::uint8_t ch) { written += static_cast<char>(ch); }
    void new_line() { new_lines_after.push_back(written.size()); }
};

// ---------------------------------------------------------------- the form

struct FormCase {
    UsingItem item;
    DecimalForm form;
};
const FormCase form_cases[] = {
    {int16(150), {false, "15", 3}},
    {int16(0), {false, "0", 0}},
    {int16(-100), {true, "1", 3}},
    {int16(-32768), {true, "32768", 5}},
    {int16(32767), {false, "32767", 5}},
    {150.0, {false, "15", 3}},
    {0.25, {false, "25", 0}},
    {0.0078125, {false, "78125", -2}},
    {0.0, {false, "0", 0}},
    {-0.0, {false, "0", 0}},
    {-2.0, {true, "2", 1}},
    {1.0, {false, "1", 1}},
    // 0.30000000000000004440892... loses its tail at the 16th digit.
    {0.1 + 0.2, {false, "3", 0}},
    // 0.66666666666666662965923...: the 17th digit 2 rounds down.
    {2.0 / 3.0, {false, "6666666666666666", 0}},
    // 4.99999999999999977e-7: the 17th digit 7 carries through all the nines.
    {0.0000005, {false, "5", -6}},
    // The double 1e24 is 999999999999999983222784: scaled by 10^24 it lies
    // within half a unit of the 16th digit below 1, so it becomes 1 x 10^25.
    {1e24, {false, "1", 25}},
    // The double 1e23 is 99999999999999991611392, 8.4e-17 short of 10^23:
    // more than half a unit, so its 16 digits stay nines.
    {1e23, {false, "9999999999999999", 23}},
    // 1.797693134862315708e308: the 17th digit 7 rounds up.
    {DBL_MAX, {false, "1797693134862316", 309}},
    // 4.940656458412465441e-324, the smallest subnormal.
    {std::ldexp(1.0, -1074), {false, "4940656458412465", -323}},
    {-1e-300, {true, "1", -299}},
};

TEST(DecimalForm, IntegersExactDoublesToSixteenDigits) {
    for (const auto& [item, form] : form_cases) {
        const DecimalForm got = decimal_form(item);
        EXPECT_EQ(got, form) << got.digits << " P=" << got.point << " minus=" << got.minus;
    }
}

TEST(DecimalForm, ExactHalfOfTheLastUnitRoundsDown) {
    // 2^-23 = 1.1920928955078125e-7 and 2^-24 = 5.9604644775390625e-8 have
    // seventeen digits ending in 5: the tie goes to the smaller form.
    EXPECT_EQ(decimal_form(std::ldexp(1.0, -23)), (DecimalForm{false, "1192092895507812", -6}));
    EXPECT_EQ(decimal_form(-std::ldexp(1.0, -24)), (DecimalForm{true, "5960464477539062", -7}));
}

// ------------------------------------------------------- the label field

struct LabelCase {
    double value;
    std::string_view shown;
};
const LabelCase label_cases[] = {
    {-2, "-2.000000"},
    {0.25, " 0.250000"},
    {-4, "-4.000000"},
    {4, " 4.000000"},
    {0, " 0.000000"},
    {-0.0, " 0.000000"},
    {50, "50.000000"},
    {75, "75.000000"},
    {12.5, "12.500000"},
    {150, "%150.000000"},
    {-10, "%-10.000000"},
    {-12.5, "%-12.500000"},
    {123456, "%123456.000000"},
    {-123456.7, "%-1.234567D+05"},
    {1234567, "% 1.234567D+06"},
    {-1234567, "%-1.234567D+06"},
    {1e300, "% 1.000000D+%0"},
    {1e-300, " 0.000000"},
    {9.9999999, "10.000000"},
    {-9.9999999, "%-10.000000"},
    {0.9999996, " 1.000000"},
    {0.0078125, " 0.007813"},
    {-0.0078125, "-0.007813"},
    {0.0000005, " 0.000001"},
    {0.00000049, " 0.000000"},
    {-0.0000001, "-0.000000"},
    {0.1 + 0.2, " 0.300000"},
    {2.0 / 3.0, " 0.666667"},
};

TEST(PrintUsing, LabelField) {
    for (auto [value, shown] : label_cases) EXPECT_EQ(through("##.######", value), shown) << value;
}

// ----------------------------------------------------- the integer fields

struct IntegerCase {
    int value;
    std::string_view seven_with_separators;  // "######,"
    std::string_view four_with_separators;   // "###,"
    std::string_view three;                  // "###"
};
const IntegerCase integer_cases[] = {
    {150, "    150", " 150", "150"},
    {75, "     75", "  75", " 75"},
    {50, "     50", "  50", " 50"},
    {0, "      0", "   0", "  0"},
    {-5, "     -5", "  -5", " -5"},
    {-100, "   -100", "-100", "%-100"},
    {1000, "  1,000", "%1,000", "%1000"},
    {32767, " 32,767", "%32,767", "%32767"},
    {-32768, "-32,768", "%-32,768", "%-32768"},
};

TEST(PrintUsing, IntegerFields) {
    for (const auto& c : integer_cases) {
        EXPECT_EQ(through("######,", int16(c.value)), c.seven_with_separators) << c.value;
        EXPECT_EQ(through("###,", int16(c.value)), c.four_with_separators) << c.value;
        EXPECT_EQ(through("###", int16(c.value)), c.three) << c.value;
    }
}

// ------------------------------------------------------------ whole lines

struct LineCase {
    std::string_view mask;
    std::vector<UsingItem> items;
    std::string_view shown;
};

TEST(PrintUsing, StatusAndEditorLinesWithTheStartValues) {
    const LineCase lines[] = {
        {"Xlow=##.######,   Xhigh=##.######", {-2.0, 0.25}, "Xlow=-2.000000,   Xhigh= 0.250000"},
        {"Ylow=##.######,   Yhigh=##.######", {-4.0, 4.0}, "Ylow=-4.000000,   Yhigh= 4.000000"},
        {"  npts=######,    from=###, to=###",
         {int16(150), int16(50), int16(75)},
         "  npts=    150    from=  50 to= 75"},
        {"old value = ##.######", {-2.0}, "old value = -2.000000"},
        {"old value = ##.######", {150.0}, "old value = %150.000000"},
    };
    for (const auto& [mask, items, shown] : lines) EXPECT_EQ(format_using(mask, items), shown) << mask;
}

TEST(PrintUsing, StatusLineLengths) {
    EXPECT_EQ(format_using("Xlow=##.######,   Xhigh=##.######", std::array<UsingItem, 2>{-2.0, 0.25}).size(),
              33u);
    EXPECT_EQ(format_using("  npts=######,    from=###, to=###",
                           std::array<UsingItem, 3>{int16(150), int16(50), int16(75)})
                  .size(),
              34u);
}

// ------------------------------------------------------------- the scan

TEST(PrintUsing, MaskScan) {
    const LineCase scans[] = {
        // Literal text behind the last field follows the last item.
        {"(###) units", {int16(7)}, "(  7) units"},
        {"##.## m", {2.5}, " 2.50 m"},
        // A "," after the positions behind the point ends the field.
        {"#.#,#", {0.5, 0.25}, "0.5,0"},
        // A second point ends the field and is a literal.
        {"##.#.#", {1.25, 3.0}, " 1.3.3"},
        // With more items than fields the scan starts over; the literals up
        // to the next field still follow the last item.
        {"a=##;", {int16(1), int16(2), int16(3)}, "a= 1;a= 2;a= 3;"},
        {"[#] [##]", {int16(1), int16(2), int16(3)}, "[1] [ 2][3] ["},
        // A mask that begins with a field restarts straight into it.
        {"#|", {int16(4), int16(5)}, "4|5|"},
        // Without items nothing is written.
        {"x=##", {}, ""},
    };
    for (const auto& [mask, items, shown] : scans) EXPECT_EQ(format_using(mask, items), shown) << mask;
}

TEST(PrintUsing, BadMasksAreIllegalFunctionCalls) {
    const std::string_view bad_masks[] = {
        "",
        "abc",
        "x = .,",
        "#########################",     // 25 positions
        "##.######################",     // 2 + 1 + 22 positions
        "#,,,,,,,,,,,,,,,,,,,,,,,,",     // 25 positions, commas included
        "## ##########.##############",  // the second field is 25 wide
    };
    const std::array<UsingItem, 2> items{1.0, 2.0};
    for (auto mask : bad_masks) {
        EXPECT_EQ(fault_of([&] { (void)format_using(mask, items); }), FaultNumber::IllegalFunctionCall)
            << mask;
    }
    EXPECT_EQ(fault_of([] { (void)format_using("no field", {}); }), FaultNumber::IllegalFunctionCall);
}

TEST(PrintUsing, TwentyFourPositionsAreAllowed) {
    EXPECT_EQ(through("########################", 5.0), std::string(23, ' ') + "5");
    EXPECT_EQ(through("##.#####################", 0.5), " 0.5" + std::string(20, '0'));
    // A wide field that no item reaches does not fault.
    EXPECT_EQ(through("# then #########################", int16(1)), "1 then ");
}

TEST(PrintUsing, FaultCarriesTheCallersPlace) {
    ProgramAddress address;
    const auto line = Here::current().line() + 2;
    try {
        (void)format_using("nothing to fill", {});
    } catch (const RunFault& fault) {
        address = fault.address();
    }
    EXPECT_EQ(address.segment, ProgramAddress::of(Here::current()).segment);
    EXPECT_EQ(address.offset, line);
}

// ------------------------------------- rounding and layout worked by hand

TEST(PrintUsing, FractionsBelowATenth) {
    const struct {
        std::string_view mask;
        double value;
        std::string_view shown;
    } cases[] = {
        // 2^-9 = 0.001953125: the first dropped digit is 1.
        {"##.######", 0.001953125, " 0.001953"},
        // 5 x 2^-10 = 0.0048828125: the first dropped digit is 8.
        {"##.######", -0.0048828125, "-0.004883"},
        // 2^-11 = 0.00048828125 to four places: 0.0005.
        {"#.####", 0.00048828125, "0.0005"},
        // 2^-17 = 0.00000762939453125: the first dropped digit is d1 itself.
        {"##.#####", std::ldexp(1.0, -17), " 0.00001"},
        // 2^-16 = 0.0000152587890625 to three places: the dropped digit is a
        // leading zero, so the value is 0, and a negative 0 keeps its sign.
        {"#.###", std::ldexp(1.0, -16), "0.000"},
        {"##.###", -std::ldexp(1.0, -16), "-0.000"},
        // Sign and field width equal: no room for the 0 before the point.
        {"#.###", -std::ldexp(1.0, -16), "-.000"},
        {"#.##", -0.25, "-.25"},
    };
    for (auto [mask, value, shown] : cases) EXPECT_EQ(through(mask, value), shown) << mask << " " << value;
}

TEST(PrintUsing, RoundingToTheFieldAndWidening) {
    const struct {
        std::string_view mask;
        UsingItem item;
        std::string_view shown;
    } cases[] = {
        {"###.", 2.5, "  3."},
        {"###.", -2.5, " -3."},
        {"###.", 0.25, "  0."},
        {"###", 0.5, "  1"},
        {"###", -0.4, " -0"},
        {"#", -0.4, "-"},
        {"###", 99.5, "100"},
        {"###", 999.5, "%1000"},
        {"##.##", int16(5), " 5.00"},
        {"######,", 1234567.0, "%1,234,567"},
        {"#,###.#", 1234.56, "1,234.6"},
    };
    for (const auto& [mask, item, shown] : cases) EXPECT_EQ(format_using(mask, {&item, 1}), shown) << mask;
}

TEST(PrintUsing, ExponentForm) {
    const struct {
        std::string_view mask;
        double value;
        std::string_view shown;
    } cases[] = {
        // 9999999.5 needs seven integer digits; to seven digits it carries to 10^7.
        {"##.######", 9999999.5, "% 1.000000D+07"},
        // The seventh digit rounds half away from zero.
        {"##.######", -1234567.5, "%-1.234568D+06"},
        {"##.######", 1234567.25, "% 1.234567D+06"},
        {"##.######", -98765432.1, "%-9.876543D+07"},
        {"##.######", 1e23, "% 1.000000D+23"},
        {"##.######", 1e24, "% 1.000000D+24"},
        {"##.######", 1.5e99, "% 1.500000D+99"},
        {"##.######", 1e100, "% 1.000000D+%0"},
        {"##.######", -1.5e123, "%-1.500000D+%3"},
        {"##.######", DBL_MAX, "% 1.797693D+%8"},
        // Separators count toward the need: 7 digits, 2 commas, 4 positions.
        {"###,", 1234567.0, "% 1.234567D+06"},
        // Four digits over a one-position field is still widened, five is not.
        {"#", 12345.0, "%12345"},
        {"#", 123456.0, "% 1.234560D+05"},
        {"#", -12345.0, "%-1.234500D+04"},
    };
    for (auto [mask, value, shown] : cases) EXPECT_EQ(through(mask, value), shown) << mask << " " << value;
}

// ------------------------------------------------- writing to the screen

TEST(PrintUsing, WritesEachCharacterThenTheLineEnd) {
    FakeScreen screen;
    print_using(screen, "Xlow=##.######,   Xhigh=##.######", std::array<UsingItem, 2>{-2.0, 0.25},
                LineEnd::Yes);
    EXPECT_EQ(screen.written, "Xlow=-2.000000,   Xhigh= 0.250000");
    EXPECT_EQ(screen.new_lines_after, std::vector<std::size_t>{33});
}

TEST(PrintUsing, WithoutLineEndTheCursorStaysBehind) {
    FakeScreen screen;
    print_using(screen, "##.######", std::array<UsingItem, 1>{150.0}, LineEnd::No);
    print_using(screen, "##.######", std::array<UsingItem, 1>{1234567.0}, LineEnd::No);
    EXPECT_EQ(screen.written, "%150.000000% 1.234567D+06");
    EXPECT_TRUE(screen.new_lines_after.empty());
}

TEST(PrintUsing, CharactersReachTheScreenAsBytes) {
    FakeScreen screen;
    print_using(screen, "\xB3 ## \xB3", std::array<UsingItem, 1>{int16(-7)}, LineEnd::Yes);
    EXPECT_EQ(screen.written, "\xB3 -7 \xB3");
    EXPECT_EQ(screen.new_lines_after, std::vector<std::size_t>{6});
}

TEST(PrintUsing, BadMaskWritesNothing) {
    FakeScreen screen;
    EXPECT_EQ(fault_of([&] { print_using(screen, "npts=", std::array<UsingItem, 1>{1.0}, LineEnd::Yes); }),
              FaultNumber::IllegalFunctionCall);
    EXPECT_TRUE(screen.written.empty());
    EXPECT_TRUE(screen.new_lines_after.empty());
}

}  // namespace
}  // namespace talwern
