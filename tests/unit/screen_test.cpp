/*
 * Checks Screen against a fake display, reading results back as characters, pixels, cursor
 * position and recorded mode switches. Tests on PlotScreen begin in the graphics mode with the
 * viewport (50, 0) to (500, 222) and a world window of -2 to 0.25 by -4 to 4; the others build a
 * bare Screen, which starts in Text80. World coordinates go through the window scale to pixels,
 * while text rows and columns count from 1 and map to cells 9 pixels wide and 14 high. Expected
 * pixels are given by hand or by formula, so a change in rounding, clipping or cell size shows up
 * as an exact difference.
 */
#include "services/screen/screen.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

#include "services/screen/glyphs.hpp"
#include "services/screen/private/test_hooks.hpp"
#include "test_support.hpp"

namespace talwern {
namespace {

using testing::FakeDisplay;
using testing::fault_of;
using testing::lit_pixels;
using testing::PlotScreen;

// --- modes and clearing ------------------------------------------------------

TEST(ScreenModes, GraphicsUnavailableFaultsAndKeepsTheTextScreen) {
    FakeDisplay display;
    display.graphics = false;
    auto screen = std::make_unique<Screen>(display);
    screen->print_text("kept", LineEnd::No);
    // The refusal must come before any state changes, so the mode, the text and the display's
    // switch log are all compared with what they were before the call.
    EXPECT_EQ(fault_of([&] { screen->set_mode(ScreenMode::GraphicsHerc); }),
              FaultNumber::IllegalFunctionCall);
    EXPECT_EQ(screen->mode(), ScreenMode::Text80);
    EXPECT_EQ(screen->text_row(1).substr(0, 4), "kept");
    EXPECT_TRUE(display.switches.empty());
}

TEST(ScreenModes, SwitchingToTheCurrentModeChangesNothing) {
    PlotScreen plot;
    Screen& s = *plot.screen;
    s.locate(18, 2);
    s.print_text("-2", LineEnd::No);
    s.plot_point(-1.0f, 0.0f);
    // Both kinds of output, text and a plotted point, are on the screen by now, so a redundant
    // switch that blanked either one would change this count.
    const auto before_pixels = lit_pixels(s);
    const auto cursor = std::pair{s.cursor_row(), s.cursor_column()};
    s.set_mode(ScreenMode::GraphicsHerc);
    EXPECT_EQ(lit_pixels(s), before_pixels);
    EXPECT_TRUE(s.pixel(250, 111));
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ((std::pair{s.cursor_row(), s.cursor_column()}), cursor);
    EXPECT_TRUE(s.viewport().set);
    EXPECT_TRUE(s.window().active);
    // The single entry is the switch into graphics made while PlotScreen was set up. A second one
    // would mean the redundant call had reached the display.
    EXPECT_EQ(plot.display.switches.size(), 1u);
}

TEST(ScreenModes, RealSwitchBlanksAndResetsGraphicsState) {
    PlotScreen plot;
    Screen& s = *plot.screen;
    s.plot_point(-1.0f, 0.0f);
    s.locate(5, 5);
    s.print_text("abc", LineEnd::No);
    s.set_mode(ScreenMode::Text80);
    EXPECT_EQ(s.text_row(5), std::string(80, ' '));
    EXPECT_EQ(s.cursor_row(), 1);
    EXPECT_EQ(s.cursor_column(), 1);
    EXPECT_FALSE(s.viewport().set);
    EXPECT_FALSE(s.window().active);
    // With no viewport set, the current point is the middle of the whole 720 by 348 screen.
    EXPECT_EQ(s.current_point(), (PixelPoint{360, 174}));
    // Going back shows that the point plotted before the first switch was dropped, not merely
    // hidden while the text mode was showing.
    s.set_mode(ScreenMode::GraphicsHerc);
    EXPECT_EQ(lit_pixels(s), 0u) << "returning to the graphics mode starts from a dark screen";
}

TEST(ScreenClear, ViewportClearErasesOnlyTheViewport) {
    PlotScreen plot;
    Screen& s = *plot.screen;
    // Three points lie one pixel outside the viewport's left, right and bottom edges; the other
    // three are two opposite corners and an inner point. The corners belong to the viewport, so an
    // off-by-one in the clear shows up on either side. The first element names the pair type that
    // the bare braces after it take.
    for (auto [x, y] : {std::pair{49, 0}, {501, 0}, {50, 223}, {50, 0}, {500, 222}, {275, 100}})
        ScreenTestHooks::set_pixel(s, x, y);
    s.locate(18, 2);
    s.print_text("-2.000000", LineEnd::No);
    s.locate(21, 55);
    s.clear();
    EXPECT_TRUE(s.pixel(49, 0));
    EXPECT_TRUE(s.pixel(501, 0));
    EXPECT_TRUE(s.pixel(50, 223));
    EXPECT_FALSE(s.pixel(50, 0));
    EXPECT_FALSE(s.pixel(500, 222));
    EXPECT_FALSE(s.pixel(275, 100));
    EXPECT_EQ(s.text_row(18).substr(1, 9), "-2.000000");
    // With a viewport set, clearing leaves the cursor where it was; without one, as in the text
    // mode test below, it goes home to row 1, column 1.
    EXPECT_EQ(s.cursor_row(), 21);
    EXPECT_EQ(s.cursor_column(), 55);
    EXPECT_TRUE(s.window().active);
    // The clear puts the current point at the viewport's centre, (50 + 500) / 2 = 275 and 222 / 2
    // = 111, and keeps the window.
    EXPECT_EQ(s.current_point(), (PixelPoint{275, 111}));
}

TEST(ScreenClear, TextClearBlanksEverythingAndHomesTheCursor) {
    FakeDisplay display;
    auto s = std::make_unique<Screen>(display);
    s->locate(25, 1);
    s->print_text("bottom", LineEnd::No);
    s->locate(3, 3);
    s->print_text("top", LineEnd::No);
    s->clear();
    for (int row = 1; row <= 25; ++row) EXPECT_EQ(s->text_row(row), std::string(80, ' ')) << row;
    EXPECT_EQ(s->cursor_row(), 1);
    EXPECT_EQ(s->cursor_column(), 1);
}

TEST(ScreenClear, FunctionKeyLineSurvivesWholeScreenClears) {
    FakeDisplay display;
    auto s = std::make_unique<Screen>(display);
    s->set_function_key_line(true);
    std::string expected(80, ' ');
    for (int key = 1; key <= 10; ++key) {
        const std::string n = std::to_string(key);
        // Each key owns 8 columns and its number starts the field: key 1 is at offset 0, key 10 at
        // offset 72. Replacing n.size() characters keeps the row at 80 even for the two-digit
        // label.
        expected.replace(static_cast<std::size_t>(8 * (key - 1)), n.size(), n);
    }
    EXPECT_EQ(s->text_row(25), expected);
    s->clear();
    EXPECT_EQ(s->text_row(25), expected);
    // A mode switch blanks the screen, so the labels have to be put back afterwards, this time as
    // pixels as well as cells.
    s->set_mode(ScreenMode::GraphicsHerc);
    EXPECT_EQ(s->text_row(25), expected);
    EXPECT_GT(lit_pixels(*s), 0u) << "the labels are drawn as glyphs";
    s->set_function_key_line(false);
    EXPECT_EQ(s->text_row(25), std::string(80, ' '));
    EXPECT_EQ(lit_pixels(*s), 0u);
}

TEST(ScreenModes, RestoreStartMode) {
    PlotScreen plot;
    Screen& s = *plot.screen;
    s.print_text("report", LineEnd::No);
    s.restore_start_mode();
    EXPECT_EQ(s.mode(), ScreenMode::Text80);
    EXPECT_EQ(s.text_row(1), std::string(80, ' '));

    // The second screen never left its start mode, so restoring must act like a switch to the
    // current mode: no blanking and no call to the display.
    FakeDisplay display;
    auto text = std::make_unique<Screen>(display);
    text->print_text("stays", LineEnd::No);
    text->restore_start_mode();
    EXPECT_EQ(text->text_row(1).substr(0, 5), "stays") << "already in the start mode: not cleared";
    EXPECT_TRUE(display.switches.empty());
}

// --- viewport, window and points ----------------------------------------------

TEST(ScreenWindow, ViewportAndWindowDrawNothing) {
    PlotScreen plot;
    EXPECT_EQ(lit_pixels(*plot.screen), 0u);
    // The scale divides the distance between edges, not the pixel count: 450 / 2.25 = 200 across
    // and 222 / 8 = 27.75 down. Both are exact in binary, so plain equality is enough.
    EXPECT_EQ(plot.screen->window().x_scale, 200.0);
    EXPECT_EQ(plot.screen->window().y_scale, 27.75);
    EXPECT_EQ(plot.screen->current_point(), (PixelPoint{275, 111}));
}

struct MapCase {
    float x, y;
    PixelPoint pixel;
};
// World y grows upwards while rows grow downwards, so the top of the window, 4, is row 0. The last
// case also needs rounding: (4 - 0.2) * 27.75 = 105.45 gives row 105.
constexpr MapCase map_cases[] = {
    {0.25f, 4.0f, {500, 0}},
    {-2.0f, -4.0f, {50, 222}},
    {-1.0f, 0.0f, {250, 111}},
    {0.0f, 0.2f, {450, 105}},
};

TEST(ScreenWindow, WorldToPixel) {
    PlotScreen plot;
    for (auto [x, y, pixel] : map_cases) {
        EXPECT_EQ(plot.screen->world_to_pixel(x, y), pixel) << x << ", " << y;
        // Converting a point is not a pure query: it also moves the current point to the result.
        EXPECT_EQ(plot.screen->current_point(), pixel);
    }
}

TEST(ScreenWindow, ReversedCornersMapTheSame) {
    PlotScreen plot;
    // The same window given from its top right corner to its bottom left. Corner order must
    // neither mirror the picture nor make a scale negative.
    plot.screen->set_window(0.25f, 4.0f, -2.0f, -4.0f);
    for (auto [x, y, pixel] : map_cases)
        EXPECT_EQ(plot.screen->world_to_pixel(x, y), pixel) << x << ", " << y;
}

TEST(ScreenWindow, HalvesRoundToEven) {
    FakeDisplay display;
    auto s = std::make_unique<Screen>(display);
    s->set_mode(ScreenMode::GraphicsHerc);
    s->set_viewport(100, 0, 200, 100);
    s->set_window(10.0f, 0.0f, 110.0f, 100.0f);  // x scale exactly 1
    // 100 + (12.5 - 10) = 102.5 goes down to 102, and 103.5 in the next line goes up to 104.
    // Rounding halves upwards would give 103 for the first.
    EXPECT_EQ(s->world_to_pixel(12.5f, 50.0f).x, 102);
    EXPECT_EQ(s->world_to_pixel(13.5f, 50.0f).x, 104);
}

TEST(ScreenWindow, Faults) {
    PlotScreen plot;
    Screen& s = *plot.screen;
    EXPECT_EQ(fault_of([&] { s.set_window(1.0f, -4.0f, 1.0f, 4.0f); }), FaultNumber::IllegalFunctionCall);
    // A rejected window does not leave the earlier one in force, which is why a valid window is
    // set again below before plotting.
    EXPECT_FALSE(s.window().active);
    EXPECT_EQ(fault_of([&] { s.set_window(-2.0f, 3.0f, 0.25f, 3.0f); }), FaultNumber::IllegalFunctionCall);
    s.set_window(-2.0f, -4.0f, 0.25f, 4.0f);
    // The scaled offset is about -2.8e13, too large for a 32-bit integer, so this faults instead
    // of counting as a point off the plot.
    EXPECT_EQ(fault_of([&] { s.plot_point(-1.0f, 1e12f); }), FaultNumber::Overflow);
    // In order: no width, no height, a negative left edge, a right edge past 719 and a bottom edge
    // past 347.
    for (auto bad : {std::array<std::int16_t, 4>{50, 0, 50, 222},
                     {50, 0, 500, 0},
                     {-1, 0, 500, 222},
                     {50, 0, 720, 222},
                     {50, 0, 500, 348}}) {
        EXPECT_EQ(fault_of([&] { s.set_viewport(bad[0], bad[1], bad[2], bad[3]); }),
                  FaultNumber::IllegalFunctionCall)
            << bad[0] << " " << bad[1] << " " << bad[2] << " " << bad[3];
    }
    // Viewport, window and drawing calls belong to the graphics mode, so each of them is refused
    // on a screen still in Text80.
    FakeDisplay display;
    auto text = std::make_unique<Screen>(display);
    EXPECT_EQ(fault_of([&] { text->set_viewport(50, 0, 500, 222); }), FaultNumber::IllegalFunctionCall);
    EXPECT_EQ(fault_of([&] { text->set_window(0, 0, 1, 1); }), FaultNumber::IllegalFunctionCall);
    EXPECT_EQ(fault_of([&] { text->plot_point(0, 0); }), FaultNumber::IllegalFunctionCall);
    EXPECT_EQ(fault_of([&] { text->draw_line(0, 0, 1, 1); }), FaultNumber::IllegalFunctionCall);
    EXPECT_EQ(fault_of([&] { text->draw_box(0, 0, 1, 1); }), FaultNumber::IllegalFunctionCall);
}

TEST(ScreenPoints, InsideLightsOutsideDoesNot) {
    PlotScreen plot;
    Screen& s = *plot.screen;
    s.plot_point(-1.0f, 0.0f);
    EXPECT_TRUE(s.pixel(250, 111));
    // Just past the right edge (pixel 501) and above the top (pixel -1).
    s.plot_point(0.255f, 0.0f);
    // (4 - 4.03) * 27.75 is about -0.83, which rounds to -1. Truncating towards zero would light
    // row 0 instead.
    s.plot_point(-1.0f, 4.03f);
    // Far outside, where a 16-bit pixel offset would have wrapped onto the plot.
    s.plot_point(-1.0f, 2361.0f);
    // This offset is about 1.94e9, which still fits in 32 bits, so the point is silently left dark
    // rather than raising Overflow.
    s.plot_point(-1.0f, -7.0e7f);
    EXPECT_EQ(lit_pixels(s), 1u);
}

// --- text ---------------------------------------------------------------------

TEST(ScreenText, LocateAcceptsTheGridOnly) {
    FakeDisplay display;
    auto s = std::make_unique<Screen>(display);
    s->locate(25, 1);
    s->locate(1, 80);
    EXPECT_EQ(s->cursor_column(), 80);
    for (auto [row, column] : {std::pair{0, 1}, {26, 1}, {1, 0}, {1, 81}, {-2, 57}, {300, 1}}) {
        EXPECT_EQ(
            fault_of([&] { s->locate(static_cast<std::int16_t>(row), static_cast<std::int16_t>(column)); }),
            FaultNumber::IllegalFunctionCall)
            << row << ", " << column;
        // The cursor was left at (1, 80), and a refused call must not move it even when one of its
        // two coordinates is valid.
        EXPECT_EQ(s->cursor_row(), 1);
        EXPECT_EQ(s->cursor_column(), 80);
    }
}

TEST(ScreenText, RowEndsAndWrapping) {
    FakeDisplay display;
    auto s = std::make_unique<Screen>(display);
    s->locate(3, 1);
    s->print_text(std::string(80, 'a'), LineEnd::Yes);
    EXPECT_EQ(s->cursor_row(), 4) << "a full row and its line end advance one row, not two";
    EXPECT_EQ(s->cursor_column(), 1);

    s->locate(5, 70);
    // 15 characters from column 70 would end at column 84, so the whole text moves to row 6
    // instead of being split, leaving the cursor at column 16.
    s->print_text("fifteen chars..", LineEnd::No);
    EXPECT_EQ(s->cursor_row(), 6);
    EXPECT_EQ(s->cursor_column(), 16);
    EXPECT_EQ(s->text_row(6).substr(0, 15), "fifteen chars..");

    s->locate(7, 66);
    s->print_text("fifteen chars..", LineEnd::No);
    EXPECT_EQ(s->cursor_row(), 7);
    // The text ends exactly in column 80, and the cursor waits at 81 with the wrap still pending.
    // The next character carries it out, which is why a full row followed by a line end advances
    // one row.
    EXPECT_EQ(s->cursor_column(), 81);
    s->put_char('z');
    EXPECT_EQ(s->cursor_row(), 8);
    EXPECT_EQ(s->cell(8, 1), 'z');

    s->locate(9, 80);
    s->print_text("ab", LineEnd::No);
    EXPECT_EQ(s->text_row(10).substr(0, 2), "ab") << "a text that does not fit starts on the next row";
    EXPECT_EQ(s->cell(9, 80), ' ');

    s->locate(11, 1);
    // No row could hold 85 characters, so the text is split: 80 on row 11 and 5 on row 12, with
    // the cursor after them at column 6.
    s->print_text(std::string(85, 'b'), LineEnd::No);
    EXPECT_EQ(s->cell(11, 1), 'b') << "a long text from column 1 gets no line end first";
    EXPECT_EQ(s->cursor_row(), 12);
    EXPECT_EQ(s->cursor_column(), 6);

    s->locate(13, 10);
    // An empty text still carries out its line end.
    s->print_text(Screen::spaces(0), LineEnd::Yes);
    EXPECT_EQ(s->cursor_row(), 14);
    EXPECT_EQ(s->cursor_column(), 1);
    EXPECT_EQ(Screen::spaces(39), std::string(39, ' '));
    EXPECT_EQ(fault_of([] { (void)Screen::spaces(-1); }), FaultNumber::IllegalFunctionCall);
}

TEST(ScreenText, ScrollingKeepsRow25) {
    // A line end on row 24 or row 25 scrolls rows 1 to 24 and leaves the cursor on row 24, so row
    // 25 never moves.
    for (int start_row : {24, 25}) {
        FakeDisplay display;
        auto s = std::make_unique<Screen>(display);
        for (int row = 1; row <= 25; ++row) {
            s->locate(static_cast<std::int16_t>(row), 1);
            s->print_text("row " + std::to_string(row), LineEnd::No);
        }
        s->locate(static_cast<std::int16_t>(start_row), 10);
        s->new_line();
        EXPECT_EQ(s->cursor_row(), 24) << start_row;
        EXPECT_EQ(s->cursor_column(), 1);
        EXPECT_EQ(s->text_row(1).substr(0, 5), "row 2");
        EXPECT_EQ(s->text_row(23).substr(0, 6), "row 24");
        EXPECT_EQ(s->text_row(24), std::string(80, ' '));
        EXPECT_EQ(s->text_row(25).substr(0, 6), "row 25");
    }
}

TEST(ScreenText, GraphicsScrollMovesPixelsWithTheCells) {
    PlotScreen plot;
    Screen& s = *plot.screen;
    ScreenTestHooks::set_pixel(s, 100, 14 + 3);       // row 2 of the text grid
    ScreenTestHooks::set_pixel(s, 100, 14 * 23 + 5);  // row 24
    ScreenTestHooks::set_pixel(s, 100, 14 * 24 + 2);  // row 25
    s.locate(24, 1);
    s.new_line();
    // Scrolling moves pixels up by one cell height: row 17 goes to 3 and row 327 to 313. The pixel
    // at row 338 belongs to text row 25 and stays put.
    EXPECT_TRUE(s.pixel(100, 3));
    EXPECT_FALSE(s.pixel(100, 17));
    EXPECT_TRUE(s.pixel(100, 14 * 22 + 5));
    EXPECT_FALSE(s.pixel(100, 14 * 23 + 5));
    EXPECT_TRUE(s.pixel(100, 14 * 24 + 2));
}

TEST(ScreenText, GraphicsCellsAreWholeGlyphs) {
    PlotScreen plot;
    Screen& s = *plot.screen;
    // Lights exactly the cells that the 39 spaces will cover, columns 40 to 78 of text row 20. A
    // space must clear its whole cell, not just leave the pixels under it alone.
    for (int y = 14 * 19; y < 14 * 20; ++y)
        for (int x = 9 * 39; x < 9 * 78; ++x) ScreenTestHooks::set_pixel(s, x, y);
    s.locate(20, 40);
    s.print_text(Screen::spaces(39), LineEnd::Yes);
    for (int y = 14 * 19; y < 14 * 20; ++y)
        for (int x = 9 * 39; x < 9 * 78; ++x) ASSERT_FALSE(s.pixel(x, y)) << x << ", " << y;
    EXPECT_EQ(s.cursor_row(), 21);

    s.locate(25, 3);
    s.put_char('A');
    // Text row 25 starts at pixel row 336 and the screen ends at 347, so only the first 12 of a
    // glyph's 14 rows are visible.
    for (int r = 0; r < 12; ++r) {
        for (int x = 0; x < 9; ++x) {
            // A glyph row is 9 bits wide with the leftmost pixel in bit 8, so x = 0 tests bit 8
            // and x = 8 tests bit 0.
            const bool glyph = ((glyph_row('A', r) >> (8 - x)) & 1u) != 0;
            EXPECT_EQ(s.pixel(18 + x, 336 + r), glyph) << "row " << r << " column " << x;
        }
    }
}

// Codes 128 to 255 are characters like the others: each fills its own cell
// with its own glyph and reads back as the byte it was written as, in both
// modes, however the compiler treats a plain char.
TEST(ScreenText, CodesFrom128UpAreTheirOwnCellsAndGlyphs) {
    std::string high;
    for (int code = 128; code <= 255; ++code) high.push_back(static_cast<char>(code));
    for (const ScreenMode mode : {ScreenMode::Text80, ScreenMode::GraphicsHerc}) {
        FakeDisplay display;
        const auto screen = std::make_unique<Screen>(display);
        Screen& s = *screen;
        s.set_mode(mode);
        s.locate(1, 1);
        // Starting in column 1 matters: a text longer than the row would otherwise begin on the
        // next row and every expected position would shift.
        s.print_text(high, LineEnd::No);  // all of row 1 and 48 cells of row 2
        EXPECT_EQ(s.text_row(1), high.substr(0, 80));
        EXPECT_EQ(s.text_row(2).substr(0, 48), high.substr(80));
        for (int i = 0; i < 128; ++i) {
            const int row = 1 + i / Screen::columns;
            const int column = 1 + i % Screen::columns;
            // The unsigned type keeps the expected code at 128 to 255; a signed char would turn
            // 128 into -128 and the comparison would fail.
            const auto code = static_cast<std::uint8_t>(128 + i);
            ASSERT_EQ(s.cell(row, column), code) << "row " << row << " column " << column;
            for (int y = 0; y < 14; ++y) {
                for (int x = 0; x < 9; ++x) {
                    const bool glyph = ((glyph_row(code, y) >> (8 - x)) & 1u) != 0;
                    ASSERT_EQ(s.shown_pixel(mode, (column - 1) * 9 + x, (row - 1) * 14 + y), glyph)
                        << "code " << int{code} << " pixel " << x << ", " << y;
                }
            }
        }
    }
}

TEST(ScreenText, CursorMarkInvertsAndRestores) {
    PlotScreen plot;
    Screen& s = *plot.screen;
    s.locate(21, 55);
    s.put_char('x');
    const auto before = lit_pixels(s);
    s.invert_cell(21, 55, Screen::CellPart::Whole);
    // Inverting a 9 by 14 cell with n lit pixels leaves 126 - n lit, and the 'x' is the only thing
    // on the screen. A second inversion must therefore restore it exactly.
    EXPECT_EQ(lit_pixels(s), before + 9 * 14 - 2 * (before));
    s.invert_cell(21, 55, Screen::CellPart::Whole);
    EXPECT_EQ(lit_pixels(s), before);
    s.invert_cell(21, 56, Screen::CellPart::LowerHalf);
    EXPECT_EQ(lit_pixels(s), before + 9 * 7);
    EXPECT_FALSE(s.pixel(9 * 55, 14 * 20 + 6));
    EXPECT_TRUE(s.pixel(9 * 55, 14 * 20 + 7));
}

TEST(ScreenText, StepBack) {
    FakeDisplay display;
    auto s = std::make_unique<Screen>(display);
    s->locate(5, 1);
    s->step_back();
    // Stepping back from column 1 goes to the last column of the row above.
    EXPECT_EQ(std::pair(s->cursor_row(), s->cursor_column()), std::pair(4, 80));
    s->locate(5, 80);
    s->put_char('x');
    // Writing in column 80 leaves the cursor at 81, so one step back lands on the character just
    // written and not on column 79.
    s->step_back();
    EXPECT_EQ(std::pair(s->cursor_row(), s->cursor_column()), std::pair(5, 80));
}

// --- lines and boxes ------------------------------------------------------------

std::set<std::pair<int, int>> lit_set(const Screen& s) {
    std::set<std::pair<int, int>> lit;
    for (int y = 0; y < Screen::height; ++y) {
        for (int x = 0; x < Screen::width; ++x)
            if (s.pixel(x, y)) lit.insert({x, y});
    }
    return lit;
}

// A window in which world and pixel coordinates agree: x as is, y = 347 - row.
struct PixelWindow {
    // Must be declared before the screen, which is built from it: members are initialised in
    // declaration order and destroyed in reverse.
    FakeDisplay display;
    std::unique_ptr<Screen> screen = std::make_unique<Screen>(display);
    PixelWindow(std::int16_t left, std::int16_t top, std::int16_t right, std::int16_t bottom) {
        screen->set_mode(ScreenMode::GraphicsHerc);
        screen->set_viewport(left, top, right, bottom);
        // Both scales come out as 1 and world y is the negated row, so row 10 is world y -10. That
        // is why the corners and line() change the sign of every y.
        screen->set_window(left, static_cast<float>(-bottom), right, static_cast<float>(-top));
    }
    void line(int x1, int y1, int x2, int y2) {
        screen->draw_line(static_cast<float>(x1), static_cast<float>(-y1), static_cast<float>(x2),
                          static_cast<float>(-y2));
    }
};

TEST(Lines, PixelsOfASegment) {
    struct Case {
        int x1, y1, x2, y2;
        std::set<std::pair<int, int>> pixels;
    };
    // The short step comes early: from (0, 0) to (8, 1) the line drops at x = 2, not halfway. The
    // second case swaps the ends of the first and must light the same pixels, so the result does
    // not depend on drawing direction.
    const Case cases[] = {
        {0, 0, 4, 1, {{0, 0}, {1, 1}, {2, 1}, {3, 1}, {4, 1}}},
        {4, 1, 0, 0, {{0, 0}, {1, 1}, {2, 1}, {3, 1}, {4, 1}}},
        {0, 0, 8, 1, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}, {7, 1}, {8, 1}}},
        {3, 0, 0, 3, {{0, 3}, {1, 2}, {2, 1}, {3, 0}}},
        {5, 2, 5, 6, {{5, 2}, {5, 3}, {5, 4}, {5, 5}, {5, 6}}},
        {7, 4, 2, 4, {{2, 4}, {3, 4}, {4, 4}, {5, 4}, {6, 4}, {7, 4}}},
    };
    for (const Case& c : cases) {
        // A new screen for each case keeps pixels of earlier segments out of the set.
        PixelWindow w(0, 0, 719, 347);
        w.line(c.x1, c.y1, c.x2, c.y2);
        EXPECT_EQ(lit_set(*w.screen), c.pixels) << c.x1 << "," << c.y1 << " - " << c.x2 << "," << c.y2;
    }
}

TEST(Lines, ClippedToTheViewport) {
    PixelWindow w(50, 0, 500, 222);
    w.line(40, 10, 60, 10);
    std::set<std::pair<int, int>> expected;
    for (int x = 50; x <= 60; ++x) expected.insert({x, 10});
    EXPECT_EQ(lit_set(*w.screen), expected);

    PixelWindow far(50, 0, 500, 222);
    far.line(-5000, 100, 9000, 100);
    far.line(200, -100000, 200, 100000);
    far.line(600, 10, 700, 20);  // wholly outside
    // The horizontal line covers columns 50 to 500 and the vertical one rows 0 to 222. They share
    // the pixel (200, 100), hence the minus one.
    EXPECT_EQ(lit_set(*far.screen).size(), 451u + 223u - 1u);
}

TEST(Lines, ClippingAGentleSlopeKeepsItsPixels) {
    // Clipping moves an end onto the edge along the line, rounding the
    // crossing half away from zero: (40, 0) - (60, 2) crosses x = 50 at y = 1.
    PixelWindow w(50, 0, 500, 222);
    w.line(40, 0, 60, 2);
    std::set<std::pair<int, int>> expected;
    // From (50, 1) to (60, 2): M = 10, m = 1, step k moves floor((4k + 30) / 40).
    for (int k = 0; k <= 10; ++k) expected.insert({50 + k, 1 + (4 * k + 30) / 40});
    EXPECT_EQ(lit_set(*w.screen), expected);
}

TEST(Lines, PlotFrameBox) {
    PlotScreen plot;
    plot.screen->draw_box(-2.0f, -4.0f, 0.25f, 4.0f);
    std::set<std::pair<int, int>> expected;
    // The four corners are inserted twice, which the set absorbs.
    for (int y = 0; y <= 222; ++y) expected.insert({50, y}), expected.insert({500, y});
    for (int x = 50; x <= 500; ++x) expected.insert({x, 0}), expected.insert({x, 222});
    EXPECT_EQ(lit_set(*plot.screen), expected);
    // The current point ends at the second corner given, world (0.25, 4), which is pixel (500, 0).
    EXPECT_EQ(plot.screen->current_point(), (PixelPoint{500, 0}));
}

}  // namespace
}  // namespace talwern
