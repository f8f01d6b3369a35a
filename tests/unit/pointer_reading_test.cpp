// What the pointer reads and what dragging and pinching the picture type:
// c and x at a pixel as the shortest decimals that land on it, the
// picture moved by whole pixels, and the box two fingers make.
#include "navigation/pointer_reading.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>

#include "navigation/navigator.hpp"
#include "navigation/zoom.hpp"
#include "pointed_session.hpp"
#include "reference_pixels.hpp"

namespace talwern {
namespace {

using testing::at_prompt;
using testing::PointedSession;
using testing::reference_column;
using testing::reference_row;
using testing::SessionRun;

PromptParameters view_of(PlotBounds bounds) { return with_bounds(start_parameters(), bounds); }

// The pixels of the plot of `view` on which the bounds `to` lie.
PixelBox edges_in(const PlotBounds& view, const PlotBounds& to) {
    return {reference_column(view, std::min(to.xlow, to.xhigh)),
            reference_row(view, std::max(to.ylow, to.yhigh)),
            reference_column(view, std::max(to.xlow, to.xhigh)),
            reference_row(view, std::min(to.ylow, to.yhigh))};
}

std::string edges_text(PixelBox box) {
    return std::to_string(box.left) + ", " + std::to_string(box.top) + " to " + std::to_string(box.right) +
           ", " + std::to_string(box.bottom);
}

// Each axis keeps its way round, and the bounds lie on the edges.
void expect_on_edges(const PlotBounds& view, const PlotBounds& to, PixelBox edges, std::string_view what) {
    EXPECT_EQ(to.xlow < to.xhigh, view.xlow < view.xhigh) << what;
    EXPECT_EQ(to.ylow < to.yhigh, view.ylow < view.yhigh) << what;
    EXPECT_EQ(edges_text(edges_in(view, to)), edges_text(edges)) << what;
}

// --- the reading -------------------------------------------------------------------
//
// Worked out by hand from the plot's mapping: column 50 + (c - cmin) * 450 /
// (cmax - cmin), row (xmax - x) * 222 / (xmax - xmin), each rounded to the
// nearest pixel, so a pixel holds the values within half a pixel of its
// centre. The start view (c -2 ... 0.25, x -4 ... 4) has 200 columns and
// 27.75 rows to the unit: column 151 holds c from -1.4975 to -1.4925, where
// no decimal of two places lands (-1.50 is column 150, -1.49 column 152)
// and -1.495 is the middle; row 1 holds x from 3.9459 to 3.9820, where 3.96
// is nearest the middle of the three-digit ones.
struct ReadingCase {
    std::string_view name;
    PlotBounds view;
    PlanePoint point;
    std::string_view c, x;
};

const ReadingCase reading_cases[] = {
    {"the top left corner", {-2, 0.25, -4, 4}, {50, 0}, "-2", "4"},
    {"the bottom right corner", {-2, 0.25, -4, 4}, {500, 222}, "0.25", "-4"},
    {"one pixel in", {-2, 0.25, -4, 4}, {151, 1}, "-1.495", "3.96"},
    {"the pixels of 0", {-2, 0.25, -4, 4}, {450, 111}, "0", "0"},
    {"beside the pixel of 0", {-2, 0.25, -4, 4}, {449, 110}, "-0.005", "0.04"},
    {"the middle column", {-2, 0.25, -4, 4}, {275, 111}, "-0.875", "0"},
    // 900 columns and 100 rows to the unit: half a pixel is 0.00056 and 0.005.
    {"a view zoomed in", {-1.5, -1, -1.11, 1.11}, {140, 61}, "-1.4", "0.5"},
    // xlow above xhigh: the plot still puts the lower c on the left.
    {"the bounds the other way round", {0.25, -2, 4, -4}, {150, 0}, "-1.5", "4"},
};

TEST(PointerReading, TheShortestDecimalsThatLandOnThePixel) {
    for (const auto& [name, view, point, c, x] : reading_cases) {
        HiddenRedraw drawn;
        ASSERT_TRUE(drawn.draw(view_of(view))) << name;
        const std::optional<PointerReading> reading = reading_at(drawn, point);
        ASSERT_TRUE(reading.has_value()) << name;
        EXPECT_EQ(reading->c, c) << name;
        EXPECT_EQ(reading->x, x) << name;
    }
}

TEST(PointerReading, TheNavigatorReadsOnThePlotAtThePromptOnly) {
    Navigator navigator;
    EXPECT_FALSE(navigator.reading_at({151, 1})) << "before the first prompt";
    navigator.waiting_at_prompt(start_parameters());
    EXPECT_EQ(navigator.reading_at({151, 1}), "c = -1.495, x = 3.96");
    for (const PlanePoint off : {PlanePoint{49, 100}, PlanePoint{501, 100}, PlanePoint{200, 223}})
        EXPECT_FALSE(navigator.reading_at(off)) << "off the plot at " << off.x << ", " << off.y;
    navigator.entered(Activity::Sweep);
    EXPECT_EQ(navigator.reading_at({150, 0}), "c = -1.5, x = 4") << "the sweep draws the same view";
    navigator.left(Activity::Sweep);
    navigator.entered(Activity::HelpPage);
    EXPECT_FALSE(navigator.reading_at({151, 1})) << "the help page hides the plot";
    navigator.left(Activity::HelpPage);
    // A new view at the prompt reads in its own mapping.
    navigator.waiting_at_prompt(view_of({-1.5, -1, -1.11, 1.11}));
    EXPECT_EQ(navigator.reading_at({140, 61}), "c = -1.4, x = 0.5");
    navigator.ended(EndKind::Stop, 0);
    EXPECT_FALSE(navigator.reading_at({140, 61})) << "once the session has ended";
}

// --- the picture dragged -------------------------------------------------------------

struct PanCase {
    std::string_view name;
    PlotBounds view;
    int dx, dy;
    PixelBox edges;  // where the new bounds lie in the plot as it was
};

// The picture dragged right and down shows what lay left of and above the
// plot: the new bounds lie on the plot's edges moved the other way. c
// -0.8 ... 0.1 has 500 columns to the unit, and 0.25 lies on column
// 50 + 1.05 * 500 = 575: dragged 100 columns left, the view would reach
// past 0.25, where every orbit escapes, so it stops 75 columns on.
const PanCase pan_cases[] = {
    {"right", {-1.5, -1, -1.11, 1.11}, 90, 0, {-40, 0, 410, 222}},
    {"down", {-1.5, -1, -1.11, 1.11}, 0, 50, {50, -50, 500, 172}},
    {"left and up", {-1.5, -1, -1.11, 1.11}, -45, -20, {95, 20, 545, 242}},
    {"the bounds the other way round", {-1, -1.5, 1.11, -1.11}, 90, 50, {-40, -50, 410, 172}},
    {"up to c = 0.25", {-0.8, 0.1, -1.11, 1.11}, -100, 0, {125, 0, 575, 222}},
};

TEST(Pan, ThePictureMovesByWholePixels) {
    for (const auto& [name, view, dx, dy, edges] : pan_cases) {
        const KeyPlan plan = pan_by(view_of(view), dx, dy);
        ASSERT_FALSE(plan.empty()) << name << ": " << plan.refused;
        expect_on_edges(view, bounds_of(plan.target), edges, name);
        EXPECT_LE(std::max(plan.target.xlow, plan.target.xhigh), 0.25) << name;
        EXPECT_TRUE(plan.keys.ends_with("{idle}go\n")) << name << ": " << plan.keys;
    }
    // By hand, the lower bounds of the first: c 0.1 lower, the shortest
    // decimal of column -40.
    EXPECT_TRUE(pan_by(view_of({-1.5, -1, -1.11, 1.11}), 90, 0).keys.starts_with("xlow\n-1.6\n"));
}

TEST(Pan, NothingPastTheBoundedRangeOfC) {
    // The start view spans all of -2 ... 0.25: sideways there is nothing
    // more to see, and up and down the picture still moves.
    EXPECT_TRUE(pan_by(start_parameters(), 60, 0).empty());
    EXPECT_TRUE(pan_by(start_parameters(), -60, 0).empty());
    const KeyPlan down = pan_by(start_parameters(), 30, 222);
    ASSERT_FALSE(down.empty()) << down.refused;
    expect_on_edges({-2, 0.25, -4, 4}, bounds_of(down.target), {50, -222, 500, 0}, "down");
    EXPECT_EQ(down.target.xlow, -2);
    EXPECT_EQ(down.target.xhigh, 0.25);
    // The box drawn while dragging is the view the drag will type: none
    // where it types nothing, stopped at 0.25 where it stops.
    Navigator start;
    start.waiting_at_prompt(start_parameters());
    start.pressed(PointerButton::Middle, {200, 100});
    start.moved({260, 100});
    EXPECT_FALSE(start.box());
    Navigator near_the_end;
    near_the_end.waiting_at_prompt(view_of({-0.8, 0.1, -1.11, 1.11}));
    near_the_end.pressed(PointerButton::Middle, {300, 100});
    near_the_end.moved({200, 100});
    EXPECT_EQ(near_the_end.box(), (PixelBox{125, 0, 575, 222}));
}

TEST(Pan, AMiddleDragTypesThePanWhenLetGo) {
    const PromptParameters view = view_of({-1.5, -1, -1.11, 1.11});
    Navigator navigator;
    navigator.waiting_at_prompt(view);
    navigator.pressed(PointerButton::Middle, {200, 100});
    navigator.moved({250, 120});
    EXPECT_FALSE(navigator.take_keys()) << "nothing is typed while the picture is dragged";
    // The box shows the part of the picture that the plot will show.
    EXPECT_EQ(navigator.box(), (PixelBox{0, 0, 450, 202}));
    navigator.moved({290, 150});
    navigator.released(PointerButton::Middle, {290, 150});
    EXPECT_FALSE(navigator.box());
    const std::optional<KeyPlan> keys = navigator.take_keys();
    ASSERT_TRUE(keys.has_value());
    expect_on_edges(bounds_of(view), bounds_of(keys->target), {-40, -50, 410, 172}, keys->keys);
    // Let go where it was pressed, it types nothing.
    Navigator still;
    still.waiting_at_prompt(view);
    still.pressed(PointerButton::Middle, {200, 100});
    still.released(PointerButton::Middle, {200, 100});
    EXPECT_FALSE(still.take_keys());
}

// Through the program's own dialogue the pan lands on the view planned,
// and the sweep runs there.
TEST(Pan, TheProgramTakesTheKeysAndSweepsTheNewView) {
    const PromptParameters view = view_of({-1.5, -1, -1.11, 1.11});
    Navigator navigator;
    const KeyPlan setup = plan_view(start_parameters(), view, PlanStart::Prompt, AfterEdits::Wait);
    const SessionRun run = PointedSession(navigator).run(setup.keys, {at_prompt([](Navigator& n) {
                                                             n.pressed(PointerButton::Middle, {200, 100});
                                                             n.moved({290, 150});
                                                             n.released(PointerButton::Middle, {290, 150});
                                                         })});
    ASSERT_GE(run.prompts.size(), 2u);
    expect_on_edges(bounds_of(view), bounds_of(run.prompts.back()), {-40, -50, 410, 172}, "the pan typed");
    EXPECT_EQ(run.events.end()[-2], "sweep");
    EXPECT_NE(run.log.find("tone 70"), std::string::npos) << "the sweep ran to its end";
}

// --- two fingers -------------------------------------------------------------------------

// The plot is 450 columns and 222 rows from edge to edge. Fingers spread
// twice as far make a box half that size, 225 x 111, placed so the pixel
// under their middle stays there: around (276, 112), its left edge
// 276 - 226 / 2 = 163 and its top 112 - 112 / 2 = 56.
TEST(Fingers, ASpreadZoomsByItsFactorToWholePixels) {
    Navigator navigator;
    navigator.waiting_at_prompt(start_parameters());
    navigator.fingers({276, 112}, {276, 112}, 1.5);
    navigator.fingers({276, 112}, {276, 112}, 2);
    const PixelBox half{163, 56, 388, 167};
    EXPECT_EQ(navigator.box(), half) << "the box is drawn while pinching";
    EXPECT_FALSE(navigator.take_keys());
    navigator.fingers_lifted();
    EXPECT_FALSE(navigator.box());
    const std::optional<KeyPlan> keys = navigator.take_keys();
    ASSERT_TRUE(keys.has_value());
    EXPECT_EQ(keys->keys, zoom_to_box(start_parameters(), half).keys);
}

TEST(Fingers, DrawnTogetherTheyZoomOutAndDraggedTheyPan) {
    const PromptParameters view = view_of({-1.5, -1, -1.11, 1.11});
    // Half as far apart: a box twice the plot's size around the middle.
    Navigator out;
    out.waiting_at_prompt(view);
    out.fingers({275, 111}, {275, 111}, 0.5);
    out.fingers_lifted();
    const std::optional<KeyPlan> wider = out.take_keys();
    ASSERT_TRUE(wider.has_value());
    // 900 columns wide and 444 rows high around (275, 111): from column
    // 275 - 450 and row 111 - 222.
    expect_on_edges(bounds_of(view), bounds_of(wider->target), {-175, -111, 725, 333}, wider->keys);
    // The same spread, their middle moved 90 columns and 50 rows: a pan.
    Navigator moved;
    moved.waiting_at_prompt(view);
    moved.fingers({200, 100}, {290, 150}, 1);
    EXPECT_EQ(moved.box(), (PixelBox{0, 0, 410, 172}));
    moved.fingers_lifted();
    const std::optional<KeyPlan> panned = moved.take_keys();
    ASSERT_TRUE(panned.has_value());
    expect_on_edges(bounds_of(view), bounds_of(panned->target), {-40, -50, 410, 172}, panned->keys);
    // Fingers that come back to where they began type nothing.
    Navigator back;
    back.waiting_at_prompt(view);
    back.fingers({200, 100}, {250, 120}, 1.4);
    back.fingers({200, 100}, {200, 100}, 1);
    back.fingers_lifted();
    EXPECT_FALSE(back.take_keys());
}

}  // namespace
}  // namespace talwern
