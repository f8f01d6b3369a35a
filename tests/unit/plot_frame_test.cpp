#include "plot/plot_frame.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "core/main_cycle.hpp"
#include "fake_host.hpp"

namespace talwern {
namespace {

using Pixels = std::set<std::pair<int, int>>;

// The frame and ticks for the start values, worked out by hand. The window
// maps c = -2 ... 0.25 onto columns 50 ... 500 (200 pixels per unit) and
// x = -4 ... 4 onto rows 222 ... 0 (27.75 pixels per unit); tick_dy = 0.2 and
// tick_dx = 0.05625.
Pixels start_frame() {
    Pixels p;
    for (int y = 0; y <= 222; ++y) p.insert({50, y}), p.insert({500, y});
    for (int x = 50; x <= 500; ++x) p.insert({x, 0}), p.insert({x, 222});
    // Major ticks on the bottom and top: -2, -1.55, -1.1, -0.65, -0.2 and
    // 0.2499999999999999; 0.2 long, so rows 216 (-3.8 -> 216.45) and 6
    // (3.8 -> 5.55).
    for (int x : {50, 140, 230, 320, 410, 500})
        for (int y = 0; y <= 6; ++y) p.insert({x, y}), p.insert({x, 222 - y});
    // Minor ticks every 0.225, ten of them (the eleventh value overshoots):
    // 0.1 long, rows 219 (-3.9 -> 219.225) and 3 (3.9 -> 2.775).
    for (int x = 50; x <= 455; x += 45)
        for (int y = 0; y <= 3; ++y) p.insert({x, y}), p.insert({x, 222 - y});
    // Major ticks on the left and right, every 1.6 from -4: rows 222, 178
    // (177.6), 133 (133.2), 89 (88.8), 44 (44.4), 0; 0.05625 long, so
    // columns 50 ... 61 (11.25) and 489 (438.75) ... 500.
    for (int y : {222, 178, 133, 89, 44, 0})
        for (int x = 0; x <= 11; ++x) p.insert({50 + x, y}), p.insert({500 - x, y});
    // Minor ticks every 0.8: eleven rows; half length, columns 50 ... 56
    // (5.625) and 494 (444.375) ... 500.
    for (int y : {222, 200, 178, 155, 133, 111, 89, 67, 44, 22, 0})
        for (int x = 0; x <= 6; ++x) p.insert({50 + x, y}), p.insert({500 - x, y});
    return p;
}

struct Redrawn : testing::ProgramParts {
    PlotParameters parameters;
    MainCycle cycle{*screen, keyboard, input, tones, parameters};
};

TEST(FullRedraw, FirstRedrawOfTheStartValues) {
    Redrawn r;
    EXPECT_EQ(r.cycle.full_redraw(), ReEntry::StatusRefresh);
    const Screen& s = *r.screen;
    EXPECT_EQ(s.mode(), ScreenMode::GraphicsHerc);
    EXPECT_EQ(r.parameters.tick_dy, 0.2);
    EXPECT_EQ(r.parameters.tick_dx, 0.05625);

    Pixels inside;
    for (int y = 0; y <= 222; ++y) {
        for (int x = 50; x <= 500; ++x)
            if (s.pixel(x, y)) inside.insert({x, y});
    }
    EXPECT_EQ(inside, start_frame());

    // Outside the plot, only text: every lit pixel lies in a cell that holds
    // a character.
    for (int y = 0; y < Screen::height; ++y) {
        for (int x = 0; x < Screen::width; ++x) {
            if ((x >= 50 && x <= 500 && y <= 222) || !s.pixel(x, y)) continue;
            ASSERT_NE(s.cell(y / 14 + 1, x / 9 + 1), ' ') << x << ", " << y;
        }
    }

    const std::string bottom = s.text_row(18);
    const char* labels[] = {"-2.000000", "-1.550000", "-1.100000", "-0.650000", "-0.200000", " 0.250000"};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(bottom.substr(static_cast<std::size_t>(10 * i + 1), 9), labels[i]) << "label " << i + 1;
    const char* right[] = {"-4.000000", "-2.400000", "-0.800000", " 0.800000", " 2.400000", " 4.000000"};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(s.text_row(16 - 3 * i).substr(56, 9), right[i]) << "label " << i + 1;
    EXPECT_EQ(s.cell(19, 31), 'X');
    EXPECT_EQ(s.cell(9, 67), 'Y');
    // The text cursor ends behind the "Y" row's line end.
    EXPECT_EQ(s.cursor_row(), 10);
    EXPECT_EQ(s.cursor_column(), 1);
}

TEST(FullRedraw, LaterRedrawKeepsTextAndErasesThePlot) {
    Redrawn r;
    r.cycle.full_redraw();
    r.screen->plot_point(-1.0f, 0.0f);
    r.screen->locate(23, 4);
    r.screen->print_text("status", LineEnd::No);
    r.parameters.xhigh = 0.5;
    r.cycle.full_redraw();
    EXPECT_FALSE(r.screen->pixel(250, 111)) << "the plotted point is gone";
    EXPECT_EQ(r.screen->text_row(23).substr(3, 6), "status") << "text around the plot is only overwritten";
    EXPECT_EQ(r.screen->text_row(18).substr(51, 9), " 0.500000");
    EXPECT_EQ(r.fake.display.switches.size(), 1u) << "only the first redraw switches the mode";
}

TEST(FullRedraw, FaultsOfTheWindow) {
    struct Case {
        double xlow, xhigh, ylow, yhigh;
        FaultNumber fault;
    };
    const Case cases[] = {
        {0.25, 0.25, -4, 4, FaultNumber::IllegalFunctionCall},
        {-2, 0.25, 3, 3, FaultNumber::IllegalFunctionCall},
        {1.0, 1.0 + 1e-12, -4, 4, FaultNumber::IllegalFunctionCall},  // equal as singles
        {-2, 1e39, -4, 4, FaultNumber::Overflow},                     // beyond the single range
    };
    for (const Case& c : cases) {
        Redrawn r;
        r.parameters.xlow = c.xlow;
        r.parameters.xhigh = c.xhigh;
        r.parameters.ylow = c.ylow;
        r.parameters.yhigh = c.yhigh;
        EXPECT_EQ(testing::fault_of([&] { r.cycle.full_redraw(); }), c.fault) << c.xlow << " " << c.xhigh;
    }
}

TEST(FullRedraw, ReversedRangesStillGetTicksAndLabels) {
    Redrawn r;
    r.parameters.ylow = 4;
    r.parameters.yhigh = -4;
    r.cycle.full_redraw();
    // The labels run from ylow in row 16 to yhigh in row 1, opposite to the
    // plotted values, which put the larger one, ylow, at the top.
    EXPECT_EQ(r.screen->text_row(16).substr(56, 9), " 4.000000");
    EXPECT_EQ(r.screen->text_row(1).substr(56, 9), "-4.000000");
    EXPECT_TRUE(r.screen->pixel(61, 0));
    EXPECT_TRUE(r.screen->pixel(61, 222));
}

TEST(FullRedraw, WideLabelsTakeThePercentMarker) {
    Redrawn r;
    r.parameters.xlow = 0;
    r.parameters.xhigh = 150;
    r.cycle.full_redraw();
    EXPECT_EQ(r.screen->text_row(18).substr(51, 11), "%150.000000");
}

}  // namespace
}  // namespace talwern
