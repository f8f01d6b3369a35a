/*
 * Checks the shapes of the screen's 256 character glyphs by measuring their pixels instead of
 * comparing them with stored pictures. Each glyph is read row by row through glyph_row, and small
 * helpers count its ink and strokes, turn a column into a mask of rows and find where the shape
 * starts and ends. The tests go from rules for the whole set, such as cell width and distinct
 * shapes, to letters, code page characters, symbols and box pieces. Many compare one glyph with
 * another, such as a plain letter or a straight line, so the references have to be right as well.
 */
#include "services/screen/glyphs.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <map>
#include <string_view>

namespace talwern {
namespace {

using Glyph = std::array<std::uint16_t, glyph_height>;

// A row holds nine pixels with the leftmost in the highest bit, so column n, counted from 0, is
// first_column >> n: the eighth column is 0x100 >> 7 = 0x002.
constexpr std::uint16_t all_columns = 0x1FF;
constexpr std::uint16_t first_column = 0x100;
constexpr std::uint16_t eighth_column = 0x002;
constexpr std::uint16_t ninth_column = 0x001;
constexpr int last_row = glyph_height - 1;

Glyph glyph_of(int code) {
    Glyph glyph{};
    for (int row = 0; row < glyph_height; ++row) glyph[row] = glyph_row(static_cast<std::uint8_t>(code), row);
    return glyph;
}

int ink(std::uint16_t pixels) { return std::popcount(pixels); }

int ink(const Glyph& glyph) {
    int lit = 0;
    for (auto pixels : glyph) lit += ink(pixels);
    return lit;
}

// Separate strokes in a row: lit pixels whose left neighbour is dark.
int strokes(std::uint16_t pixels) {
    // One end of each run of lit bits survives, so the count is the number of runs: 0b110011000
    // keeps bits 7 and 3 and gives 2.
    return std::popcount(static_cast<std::uint16_t>(pixels & ~(pixels << 1) & all_columns));
}

// The rows in which one column is lit, as a mask with bit n for row n.
std::uint16_t column_of(const Glyph& glyph, std::uint16_t column) {
    // One bit per row means that a cell may have at most sixteen rows.
    std::uint16_t rows = 0;
    for (int row = 0; row < glyph_height; ++row) {
        if (glyph[row] & column) rows |= static_cast<std::uint16_t>(1U << row);
    }
    return rows;
}

// A blank glyph gives glyph_height, one past the last row.
int first_lit_row(const Glyph& glyph) {
    return static_cast<int>(std::find_if(glyph.begin(), glyph.end(), [](auto p) { return p != 0; }) -
                            glyph.begin());
}

// Searches from the bottom, so a lit bottom row is at distance 0 and gives last_row. A blank glyph
// gives -1.
int last_lit_row(const Glyph& glyph) {
    return last_row -
           static_cast<int>(std::find_if(glyph.rbegin(), glyph.rend(), [](auto p) { return p != 0; }) -
                            glyph.rbegin());
}

bool is_blank(const Glyph& glyph) { return ink(glyph) == 0; }

// The first seven columns of a row read from right to left.
std::uint16_t mirrored_in_seven_columns(std::uint16_t pixels) {
    std::uint16_t mirrored = 0;
    // Column 0 changes places with column 6 and column 3 stays, so 0x180, the two leftmost pixels,
    // becomes 0x00C. The eighth and ninth columns are dropped, so a caller that cares about them
    // has to check them separately.
    for (int column = 0; column < 7; ++column) {
        if (pixels & (first_column >> column))
            mirrored |= static_cast<std::uint16_t>(first_column >> (6 - column));
    }
    return mirrored;
}

TEST(GlyphRows, NoRowIsWiderThanTheCell) {
    for (int code = 0; code < 256; ++code) {
        for (int row = 0; row < glyph_height; ++row) {
            EXPECT_LE(glyph_row(static_cast<std::uint8_t>(code), row), all_columns) << code << " row " << row;
        }
    }
}

TEST(GlyphRows, BlankCodesAreBlank) {
    for (int code : {0, 32, 255}) EXPECT_TRUE(is_blank(glyph_of(code))) << code;
}

TEST(GlyphRows, EveryOtherCodeHasInk) {
    for (int code = 1; code <= 254; ++code) {
        if (code == 32) continue;
        EXPECT_FALSE(is_blank(glyph_of(code))) << code;
    }
}

// A font's Unicode table may hand one glyph to several characters (an arrow
// for the filled triangle, a single line for the double one); every code of
// ours must show its own shape.
TEST(GlyphRows, NoTwoCodesShareAGlyph) {
    // The whole glyph is the key, and emplace keeps the entry already there, so on a clash the
    // iterator names the earlier code with the same shape. Codes 0, 32 and 255 stay out because
    // they are all blank and would clash.
    std::map<Glyph, int> first_code_with;
    for (int code = 1; code <= 254; ++code) {
        if (code == 32) continue;
        const auto [where, added] = first_code_with.emplace(glyph_of(code), code);
        EXPECT_TRUE(added) << code << " looks like " << where->second;
    }
}

TEST(GlyphRows, FullBlockFillsTheCell) {
    // Code 219 lies in the line drawing range, so its ninth column is lit too and the row is full
    // at nine pixels, not eight.
    for (int row = 0; row < glyph_height; ++row) EXPECT_EQ(glyph_row(219, row), all_columns) << row;
}

TEST(NinthColumn, RepeatsTheEighthOnlyForLineDrawingCodes) {
    for (int code = 0; code < 256; ++code) {
        // The range is 192 to 223. Box pieces 179 to 191 fall outside it and keep a dark ninth
        // column, which agrees with box_cases, where none of them has a line to the right.
        const bool line_drawing = code >= 0xC0 && code <= 0xDF;
        for (int row = 0; row < glyph_height; ++row) {
            const auto pixels = glyph_row(static_cast<std::uint8_t>(code), row);
            const bool eighth = (pixels & eighth_column) != 0;
            EXPECT_EQ((pixels & ninth_column) != 0, line_drawing && eighth) << code << " row " << row;
        }
    }
}

TEST(NinthColumn, HorizontalLineReachesTheNextCell) {
    const auto line = glyph_of(196);
    // Without this check two empty masks would satisfy the comparison below.
    EXPECT_NE(column_of(line, ninth_column), 0);
    EXPECT_EQ(column_of(line, ninth_column), column_of(line, eighth_column));
}

TEST(NinthColumn, DarkBesideGlyphsThatTouchTheirEighthColumn) {
    // The smiling face, the pilcrow and the shades all reach the eighth
    // column; the letter H does not, and stays dark in the ninth as well.
    for (int code : {1, 20, 176, 177, 178}) {
        const auto glyph = glyph_of(code);
        EXPECT_NE(column_of(glyph, eighth_column), 0) << code;
        EXPECT_EQ(column_of(glyph, ninth_column), 0) << code;
    }
    EXPECT_EQ(column_of(glyph_of('H'), ninth_column), 0);
}

TEST(Letters, AreDistinctAndNotBlank) {
    constexpr std::string_view letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    for (char letter : letters) EXPECT_FALSE(is_blank(glyph_of(letter))) << letter;
    for (std::size_t i = 0; i < letters.size(); ++i) {
        // Starting at i + 1 compares each pair once and never a letter with itself.
        for (std::size_t j = i + 1; j < letters.size(); ++j) {
            EXPECT_NE(glyph_of(letters[i]), glyph_of(letters[j])) << letters[i] << " and " << letters[j];
        }
    }
}

TEST(Letters, ShareTheirLinesInTheCell) {
    // Capitals stand on one baseline under one cap height; the small letters
    // share the baseline under a lower x-height; descenders go below it.
    const auto capital = glyph_of('H');
    const auto small = glyph_of('x');
    const int baseline = last_lit_row(capital);
    // Rows count downwards, so a smaller number is higher in the cell.
    EXPECT_LT(first_lit_row(capital), first_lit_row(small));
    EXPECT_EQ(last_lit_row(small), baseline);
    // At least one row has to remain under the baseline for the descenders checked at the end.
    EXPECT_LT(baseline, last_row);
    for (char letter : std::string_view{"ABCDEFHIKLMNOPRSTUVWXYZ"}) {
        EXPECT_EQ(first_lit_row(glyph_of(letter)), first_lit_row(capital)) << letter;
        EXPECT_EQ(last_lit_row(glyph_of(letter)), baseline) << letter;
    }
    // Letters that rise above the x-height, such as b, d and t, are not in this list, since their
    // first lit row would differ from that of x.
    for (char letter : std::string_view{"acemnorsuvwxz"}) {
        EXPECT_EQ(first_lit_row(glyph_of(letter)), first_lit_row(small)) << letter;
        EXPECT_EQ(last_lit_row(glyph_of(letter)), baseline) << letter;
    }
    for (char letter : std::string_view{"gjpqy"})
        EXPECT_GT(last_lit_row(glyph_of(letter)), baseline) << letter;
}

struct AccentCase {
    int code;
    char base;
};
// Only small letters with their mark above belong here: the test wants every row from the x-height
// down to equal the base letter, which a mark below would break.
constexpr AccentCase accent_cases[] = {
    {129, 'u'}, {130, 'e'}, {131, 'a'}, {132, 'a'}, {133, 'a'}, {134, 'a'}, {136, 'e'}, {137, 'e'},
    {138, 'e'}, {139, 'i'}, {140, 'i'}, {141, 'i'}, {147, 'o'}, {148, 'o'}, {149, 'o'}, {150, 'u'},
    {151, 'u'}, {160, 'a'}, {161, 'i'}, {162, 'o'}, {163, 'u'}, {164, 'n'},
};

TEST(CodePage, AccentedLettersAreTheirBaseLetterWithAMarkAbove) {
    const int x_height_row = first_lit_row(glyph_of('x'));
    for (auto [code, base] : accent_cases) {
        const auto accented = glyph_of(code);
        const auto plain = glyph_of(base);
        for (int row = x_height_row; row < glyph_height; ++row) {
            EXPECT_EQ(accented[row], plain[row]) << code << " row " << row;
        }
        // Only the rows above the x-height are compared here. For the base i those rows hold its
        // dot, so the accent has to look different from the dot and not merely be present.
        const bool mark_differs =
            !std::equal(accented.begin(), accented.begin() + x_height_row, plain.begin());
        EXPECT_TRUE(mark_differs) << code;
    }
}

TEST(CodePage, SigmaHasBarsAboveAndBelowAndAPointBetween) {
    const auto sigma = glyph_of(228);
    const int top = first_lit_row(sigma);
    const int bottom = last_lit_row(sigma);
    EXPECT_GE(ink(sigma[top]), 6);
    EXPECT_GE(ink(sigma[bottom]), 6);
    // One stroke in every row between the bars means a single line running down from the upper bar
    // to the lower one.
    for (int row = top + 1; row < bottom; ++row) EXPECT_EQ(strokes(sigma[row]), 1) << row;
    // That line starts at the left edge just under the upper bar and has left the edge by the
    // middle row, which makes the point. With bars on rows 3 and 10 the middle would be row 6.
    EXPECT_NE(sigma[top + 1] & first_column, 0);
    EXPECT_EQ(sigma[(top + bottom) / 2] & first_column, 0);
}

TEST(CodePage, ShadesAreAQuarterAHalfAndThreeQuartersLit) {
    // Eight columns are counted, not nine, because the ninth stays dark for the shades. For a
    // height h the targets are 2h, 4h and 6h pixels, each within 4.
    constexpr int font_pixels = 8 * glyph_height;
    const int light = ink(glyph_of(176));
    const int medium = ink(glyph_of(177));
    const int dark = ink(glyph_of(178));
    EXPECT_NEAR(light, font_pixels / 4, 4);
    EXPECT_NEAR(medium, font_pixels / 2, 4);
    EXPECT_NEAR(dark, font_pixels * 3 / 4, 4);
    for (int code : {176, 177, 178}) {
        for (int row = 0; row < glyph_height; ++row) {
            EXPECT_NE(glyph_row(static_cast<std::uint8_t>(code), row), 0) << code << " row " << row;
        }
    }
}

TEST(CodePage, FractionsSpanTheCell) {
    // The numerator stands in the top rows and the denominator in the bottom
    // ones; an angle quote or a letter in their place would not reach both.
    for (int code : {171, 172}) {
        const auto fraction = glyph_of(code);
        // Two rows of slack at either end allow for a small margin in the cell.
        EXPECT_LE(first_lit_row(fraction), 2) << code;
        EXPECT_GE(last_lit_row(fraction), last_row - 2) << code;
    }
}

TEST(CodePage, SuperscriptsStayInTheUpperHalf) {
    for (int code : {252, 253}) {
        const auto superscript = glyph_of(code);
        EXPECT_LT(last_lit_row(superscript), glyph_height / 2) << code;
        EXPECT_LT(first_lit_row(superscript), first_lit_row(glyph_of('x'))) << code;
    }
}

TEST(ControlSymbols, FacesAreOutlinedAndFilled) {
    EXPECT_FALSE(is_blank(glyph_of(1)));
    // The two faces are told apart by ink alone: the filled one has to light more pixels than the
    // outlined one.
    EXPECT_GT(ink(glyph_of(2)), ink(glyph_of(1)));
}

TEST(ControlSymbols, TrianglesWidenTowardsTheirBase) {
    const auto up = glyph_of(30);
    const auto down = glyph_of(31);
    for (int row = first_lit_row(up); row < last_lit_row(up); ++row) {
        // Neighbouring rows may be equally wide, so a triangle can grow in steps. The strict
        // comparison of the first and last rows after the loop then rules out a plain rectangle.
        EXPECT_LE(ink(up[row]), ink(up[row + 1])) << row;
    }
    EXPECT_LT(ink(up[first_lit_row(up)]), ink(up[last_lit_row(up)]));
    for (int row = first_lit_row(down); row < last_lit_row(down); ++row) {
        EXPECT_GE(ink(down[row]), ink(down[row + 1])) << row;
    }
    EXPECT_GT(ink(down[first_lit_row(down)]), ink(down[last_lit_row(down)]));
}

TEST(ControlSymbols, LeftTriangleMirrorsTheRightOne) {
    // Both stand in the first seven columns, as the VGA glyphs do; the right
    // one rests on the left edge of the cell on every row it covers.
    const auto right = glyph_of(16);
    const auto left = glyph_of(17);
    for (int row = 0; row < glyph_height; ++row) {
        // This has to hold for the mirror check to mean anything, as mirroring drops these two
        // columns.
        EXPECT_EQ(right[row] & (eighth_column | ninth_column), 0) << row;
        EXPECT_EQ(left[row], mirrored_in_seven_columns(right[row])) << row;
        // An equivalence, so that blank rows pass while a lit row has to reach the left edge.
        EXPECT_EQ((right[row] & first_column) != 0, right[row] != 0) << row;
    }
}

TEST(BoxDrawing, StraightLines) {
    const auto single_vertical = glyph_of(179);
    const auto double_vertical = glyph_of(186);
    for (int row = 0; row < glyph_height; ++row) {
        // Equality with row 0 means the line runs unbroken from top to bottom, and lets row 0
        // stand for every row in the stroke counts below.
        EXPECT_EQ(single_vertical[row], single_vertical[0]) << row;
        EXPECT_EQ(double_vertical[row], double_vertical[0]) << row;
    }
    EXPECT_EQ(strokes(single_vertical[0]), 1);
    EXPECT_EQ(strokes(double_vertical[0]), 2);

    const auto single_horizontal = glyph_of(196);
    const auto double_horizontal = glyph_of(205);
    int single_rows = 0;
    for (auto pixels : single_horizontal) {
        if (pixels != 0) {
            EXPECT_EQ(pixels, all_columns);
            ++single_rows;
        }
    }
    EXPECT_TRUE(single_rows == 1 || single_rows == 2) << single_rows;
    for (auto pixels : double_horizontal) EXPECT_TRUE(pixels == 0 || pixels == all_columns) << pixels;
    // Every row is either dark or fully lit, so one column shows them all; two strokes down it
    // mean two lines with a dark gap between.
    EXPECT_EQ(strokes(column_of(double_horizontal, first_column)), 2);
}

enum class Line { None, Single, Double };

// The kind of line that leaves the cell on each side. The table and the structured binding in the
// test both rely on this order of fields.
struct BoxCase {
    int code;
    Line up, down, left, right;
};
constexpr Line o = Line::None, s = Line::Single, d = Line::Double;
// Covers 179 to 218 without a gap. For example, {198, s, s, o, d} is a single vertical line with a
// double arm to the right and nothing to the left.
constexpr BoxCase box_cases[] = {
    {179, s, s, o, o}, {180, s, s, s, o}, {181, s, s, d, o}, {182, d, d, s, o}, {183, o, d, s, o},
    {184, o, s, d, o}, {185, d, d, d, o}, {186, d, d, o, o}, {187, o, d, d, o}, {188, d, o, d, o},
    {189, d, o, s, o}, {190, s, o, d, o}, {191, o, s, s, o}, {192, s, o, o, s}, {193, s, o, s, s},
    {194, o, s, s, s}, {195, s, s, o, s}, {196, o, o, s, s}, {197, s, s, s, s}, {198, s, s, o, d},
    {199, d, d, o, s}, {200, d, o, o, d}, {201, o, d, o, d}, {202, d, o, d, d}, {203, o, d, d, d},
    {204, d, d, o, d}, {205, o, o, d, d}, {206, d, d, d, d}, {207, s, o, d, d}, {208, d, o, s, s},
    {209, o, s, d, d}, {210, o, d, s, s}, {211, d, o, o, s}, {212, s, o, o, d}, {213, o, s, o, d},
    {214, o, d, o, s}, {215, d, d, s, s}, {216, s, s, d, d}, {217, s, o, s, o}, {218, o, s, o, s},
};

// Every piece of a box meets its neighbours where the straight lines do: at
// the top and bottom rows like the vertical lines, at the first and ninth
// columns like the horizontal ones.
TEST(BoxDrawing, PiecesJoinTheStraightLines) {
    // Gives the complete row expected at an edge, so a side without a line has to be entirely dark
    // there. The return type is spelled out because the branches return an int and a
    // std::uint16_t, which deduction would not accept.
    const auto vertical_edge = [](Line line, int row) -> std::uint16_t {
        if (line == Line::None) return 0;
        return glyph_of(line == Line::Single ? 179 : 186)[row];
    };
    // The same for a side edge, as a mask of the rows lit in that column, so a horizontal arm has
    // to meet its neighbour at exactly the same height.
    const auto horizontal_edge = [](Line line, std::uint16_t column) -> std::uint16_t {
        if (line == Line::None) return 0;
        return column_of(glyph_of(line == Line::Single ? 196 : 205), column);
    };
    for (auto [code, up, down, left, right] : box_cases) {
        const auto piece = glyph_of(code);
        // For code 217, single up and left, the top row has to equal that of 179, the bottom row
        // and ninth column have to be dark, and the first column has to match that of 196.
        EXPECT_EQ(piece[0], vertical_edge(up, 0)) << code << " top";
        EXPECT_EQ(piece[last_row], vertical_edge(down, last_row)) << code << " bottom";
        EXPECT_EQ(column_of(piece, first_column), horizontal_edge(left, first_column)) << code << " left";
        EXPECT_EQ(column_of(piece, ninth_column), horizontal_edge(right, ninth_column)) << code << " right";
    }
}

}  // namespace
}  // namespace talwern
