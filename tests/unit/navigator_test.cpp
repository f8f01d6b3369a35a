// The navigation core through whole sessions on the headless host: which
// gestures do nothing, a box during a sweep, the walk through the history,
// and the session after each kind of end.
#include "navigation/navigator.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "navigation/zoom.hpp"
#include "pointed_session.hpp"

namespace talwern {
namespace {

using testing::at_poll;
using testing::at_prompt;
using testing::PointedSession;
using testing::SessionRun;
using testing::typed;
using testing::typed_at_poll;

void drag(Navigator& navigator, PixelBox box) {
    navigator.pressed(PointerButton::Left, {box.left, box.top});
    navigator.moved({box.right, box.bottom});
    navigator.released(PointerButton::Left, {box.right, box.bottom});
}

// The parameters at the prompt that follows each sweep.
std::vector<PromptParameters> after_sweeps(const SessionRun& run) {
    std::vector<PromptParameters> views;
    std::size_t prompt = 0;
    bool swept = false;
    for (const std::string& event : run.events) {
        if (event == "sweep") swept = true;
        if (event != "prompt") continue;
        if (swept) views.push_back(run.prompts[prompt]);
        swept = false;
        ++prompt;
    }
    return views;
}

constexpr PixelBox box_a{70, 20, 100, 60};

TEST(Navigator, GesturesThatMustDoNothing) {
    Navigator navigator;
    const auto nothing = [](std::string_view what, auto gesture) {
        return [what, gesture](Navigator& n) {
            gesture(n);
            EXPECT_FALSE(n.take_keys().has_value()) << what;
        };
    };
    const auto any_gesture = [](Navigator& n) {
        drag(n, box_a);
        n.wheel(1, {200, 100});
        n.wheel(-1, {200, 100});
        n.go_home();
    };
    const SessionRun run = PointedSession(navigator).run(
        "xlow\n-1.5\n{idle}",
        {
            at_prompt(nothing("a click",
                              [](Navigator& n) {
                                  n.pressed(PointerButton::Left, {200, 100});
                                  n.released(PointerButton::Left, {200, 100});
                              })),
            at_prompt(nothing("a box 2 pixels wide",
                              [](Navigator& n) {
                                  drag(n, {60, 10, 61, 30});
                              })),
            at_prompt(nothing("a box 2 pixels high",
                              [](Navigator& n) {
                                  drag(n, {60, 10, 90, 11});
                              })),
            at_prompt(nothing("a press outside the plot",
                              [](Navigator& n) {
                                  drag(n, {600, 100, 300, 150});
                              })),
            at_prompt(nothing("a box wholly below the plot",
                              [](Navigator& n) {
                                  drag(n, {100, 230, 200, 300});
                              })),
            at_prompt(
                nothing("a drag back to where it began",
                        [](Navigator& n) {
                            n.pressed(PointerButton::Left, {100, 50});
                            n.moved({150, 80});
                            EXPECT_EQ(n.box(), (PixelBox{100, 50, 150, 80}));
                            n.moved({700, 300});
                            EXPECT_EQ(n.box(), (PixelBox{100, 50, 500, 222})) << "the box is cut to the plot";
                            n.released(PointerButton::Left, {100, 50});
                            EXPECT_FALSE(n.box().has_value());
                        })),
            at_prompt(nothing("forward with nothing ahead",
                              [](Navigator& n) {
                                  EXPECT_TRUE(n.can_go_back());
                                  EXPECT_FALSE(n.can_go_forward());
                                  n.pressed(PointerButton::Forward, {200, 100});
                              })),
            typed("xlow\n"),
            at_prompt(nothing("in the value editor", any_gesture)),
            typed("\n{idle}help\n"),
            at_poll(10, nothing("on the help page", any_gesture)),
            typed_at_poll(1, " "),
        });
    EXPECT_EQ(run.typed, (std::vector<std::string>{"xlow\n-1.5\n{idle}", "xlow\n", "\n{idle}help\n", " "}));
    EXPECT_EQ(run.outcome.fault, FaultNumber::InputPastEndOfFile);
    drag(navigator, box_a);
    EXPECT_FALSE(navigator.take_keys().has_value()) << "after the end";
}

TEST(Navigator, ABoxDuringASweepStopsItWithAKeyThatDoesNothingElse) {
    Navigator navigator;
    const PromptParameters zoomed = zoom_to_box(start_parameters(), box_a).target;
    const SessionRun run =
        PointedSession(navigator).run("go\n", {at_poll(3000, [](Navigator& n) { drag(n, box_a); })});
    ASSERT_EQ(run.typed.size(), 2u);
    EXPECT_TRUE(run.typed[1].starts_with("{Esc}{idle}xlow\n")) << run.typed[1];
    EXPECT_EQ(after_sweeps(run), (std::vector<PromptParameters>{start_parameters(), zoomed}));
    const std::size_t stopped = run.log.find("tone 60 33");
    ASSERT_NE(stopped, std::string::npos) << run.log;
    EXPECT_NE(run.log.find("tone 70 33", stopped), std::string::npos) << "the new sweep ran to its end";
}

// The sweep ended just before the key came: the key reaches the prompt,
// where Esc erases an empty line.
TEST(Navigator, TheStoppingKeyAtThePromptChangesNothing) {
    Navigator navigator;
    const KeyPlan plan = zoom_to_box(start_parameters(), box_a, PlanStart::Sweep);
    const SessionRun run = PointedSession(navigator).run("go\n", {typed(plan.keys)});
    EXPECT_EQ(after_sweeps(run), (std::vector<PromptParameters>{start_parameters(), plan.target}));
}

TEST(Navigator, TwiceAsNearAroundThePointer) {
    // The box from column 163 to 388 and row 56 to 167 of the start view:
    // c from -1.4375 ... -1.4325 on its left edge, -0.3125 ... -0.3075 on its
    // right; x from 1.964 ... 2 on its top row (2 lies on the row's edge,
    // 55.5 rows down, a half rounded to the even 56) and -2.036 ... -2 on its
    // bottom one (-2 lies 166.5 rows down, so on row 166).
    EXPECT_EQ(zoom_in_at(start_parameters(), {275, 111}).keys,
              "xlow\n-1.435\n{idle}xhigh\n-0.31\n{idle}ylow\n-2.02\n{idle}yhigh\n2\n{idle}go\n");
    EXPECT_TRUE(zoom_in_at(start_parameters(), {30, 111}).empty()) << "left of the plot";
}

// Off the middle too, the world point under the pointer stays under it:
// its column and row in the new view (the program's mapping of the
// bounds onto columns 50 to 500 and rows 0 to 222) are the pointer's, to a
// pixel, and each axis spans half as much.
TEST(Navigator, TwiceAsNearKeepsThePointUnderThePointer) {
    const PromptParameters old = start_parameters();
    for (const PlanePoint point :
         {PlanePoint{60, 10}, PlanePoint{480, 200}, PlanePoint{100, 180}, PlanePoint{420, 30}}) {
        const double c = old.xlow + (point.x - 50) * (old.xhigh - old.xlow) / 450;
        const double x = old.yhigh - point.y * (old.yhigh - old.ylow) / 222;
        const PromptParameters near = zoom_in_at(old, point).target;
        const double column = 50 + (c - near.xlow) * 450 / (near.xhigh - near.xlow);
        const double row = (near.yhigh - x) * 222 / (near.yhigh - near.ylow);
        EXPECT_NEAR(column, point.x, 1) << point.x << "," << point.y;
        EXPECT_NEAR(row, point.y, 1) << point.x << "," << point.y;
        EXPECT_NEAR((near.xhigh - near.xlow) / (old.xhigh - old.xlow), 0.5, 0.01)
            << point.x << "," << point.y;
        EXPECT_NEAR((near.yhigh - near.ylow) / (old.yhigh - old.ylow), 0.5, 0.01)
            << point.x << "," << point.y;
    }
}

TEST(Navigator, TwiceAsFarStopsCAtTheBoundedRange) {
    // Rows -111 and 333 of the start view are x = 8 and -8; columns -175
    // and 725 would be c = -2.875 and 1.375, past -2 and 0.25.
    EXPECT_EQ(zoom_out(start_parameters()).keys, "ylow\n-8\n{idle}yhigh\n8\n{idle}go\n");
    // A view that reaches past them already is widened on its other side only.
    const PromptParameters wide = with_bounds(start_parameters(), {-3, -1, -4, 4});
    // Its xhigh comes on the column of c = 0 (-0.0022 ... 0.0022), where a
    // decimal near 0 that is not 0 goes: -0.001 and 0.001 would leave the
    // sixth label undrawn, so one a digit further down.
    const KeyPlan out = zoom_out(wide);
    EXPECT_EQ(out.keys, "xhigh\n-0.0001\n{idle}ylow\n-8\n{idle}yhigh\n8\n{idle}go\n");
    for (const double shorter : {-0.001, 0.001}) {
        PromptParameters with_it = out.target;
        with_it.xhigh = shorter;
        EXPECT_FALSE(testing::every_label_written(with_it, testing::LabelAxis::C)) << shorter;
    }
    EXPECT_TRUE(testing::every_label_written(out.target, testing::LabelAxis::C));
}

TEST(Navigator, BackForwardHomeAndZoomOutWalkTheHistory) {
    Navigator navigator;
    const PromptParameters start = start_parameters();
    const PromptParameters a = zoom_to_box(start, box_a).target;
    const PromptParameters b = zoom_to_box(a, {200, 100, 300, 150}).target;
    const PromptParameters out = with_bounds(start, {-2, 0.25, -8, 8});
    const SessionRun run = PointedSession(navigator).run(
        "", {
                at_prompt([](Navigator& n) { drag(n, box_a); }),
                at_prompt([](Navigator& n) {
                    drag(n, {200, 100, 300, 150});
                }),
                at_prompt([](Navigator& n) {
                    n.pressed(PointerButton::Right, {10, 300});
                }),
                at_prompt([](Navigator& n) {
                    n.pressed(PointerButton::Back, {10, 300});
                }),
                at_prompt([](Navigator& n) {
                    EXPECT_FALSE(n.can_go_back());
                    EXPECT_TRUE(n.can_go_forward());
                    n.pressed(PointerButton::Forward, {10, 300});
                }),
                at_prompt([](Navigator& n) { n.go_home(); }),
                at_prompt([](Navigator& n) {
                    EXPECT_FALSE(n.can_go_forward()) << "home is a new view: what lay ahead is gone";
                    n.wheel(-1, {200, 100});
                }),
                at_prompt([](Navigator& n) { n.go_back(); }),
            });
    EXPECT_EQ(after_sweeps(run), (std::vector<PromptParameters>{a, b, a, start, a, start, out, start}));
    EXPECT_EQ(navigator.history(),
              (std::vector<PlotBounds>{bounds_of(start), bounds_of(a), bounds_of(start), bounds_of(out)}));
    EXPECT_EQ(navigator.history_at(), 2u);
}

// --- no gesture types a view that faults --------------------------------------------

// The row of x = 0 in the view, as the program maps its window onto rows 0 to 222.
int row_of_zero(const PromptParameters& view) {
    return static_cast<int>(std::lround(view.yhigh * 222 / (view.yhigh - view.ylow)));
}

// Full-width drags three rows tall across x = 0, each about 111 times
// thinner than the view before: after three the plot is some 2.6e-8 high
// a row and x = 2 lies 77 million rows away; a fourth would put it 8.5
// billion rows away, past the 2^31 rows the program can place, so that
// drag types nothing and says why, and the session goes on.
TEST(Navigator, NoDragTypesAViewWhoseSweepCannotPlaceItsPoints) {
    Navigator navigator;
    std::vector<std::optional<std::string>> messages;
    const auto thin_drag = [&](Navigator& n) {
        const int row = row_of_zero(*n.last_prompt());
        drag(n, {50, row - 1, 500, row + 1});
        messages.push_back(n.take_message());
    };
    const SessionRun run = PointedSession(navigator).run(
        "", {at_prompt(thin_drag), at_prompt(thin_drag), at_prompt(thin_drag), at_prompt(thin_drag)});
    EXPECT_EQ(run.outcome.fault, FaultNumber::InputPastEndOfFile) << "the input ran out, nothing faulted";
    EXPECT_EQ(after_sweeps(run).size(), 3u);
    ASSERT_EQ(messages.size(), 4u);
    EXPECT_EQ(messages[3],
              "No zoom: the orbits, between x = -2 and 2, would land too far from the plot to be placed");
    const PromptParameters last = run.prompts.back();
    EXPECT_LT(last.yhigh - last.ylow, 1e-5);
}

// Random gestures, each typed at the prompt as a backend types them: none
// of them ever ends the session, which ends only when the input runs out.
TEST(Navigator, RandomGesturesNeverEndTheSession) {
    for (const unsigned seed : {1u, 2u, 3u, 4u}) {
        std::mt19937 random(seed);
        const auto uniform = [&](int low, int high) {
            return std::uniform_int_distribution<int>(low, high)(random);
        };
        std::deque<testing::Step> steps;
        for (int i = 0; i < 40; ++i) {
            steps.push_back(at_prompt([&uniform](Navigator& n) {
                switch (uniform(0, 5)) {
                    case 0:
                    case 1: {
                        const PlanePoint a{uniform(0, 719), uniform(0, 347)};
                        const PlanePoint b{uniform(0, 719), uniform(0, 347)};
                        drag(n, box_between(a, b));
                        break;
                    }
                    case 2: {
                        // A thin one across x = 0, where the view has one.
                        const PromptParameters& view = *n.last_prompt();
                        const int row = view.ylow < 0 && view.yhigh > 0 ? row_of_zero(view) : 111;
                        drag(n, {50, row - 1, 500, row + uniform(1, 3)});
                        break;
                    }
                    case 3: n.wheel(uniform(0, 3) == 0 ? -1 : 1, {uniform(50, 500), uniform(0, 222)}); break;
                    case 4: n.go_back(); break;
                    default: uniform(0, 1) == 0 ? n.go_forward() : n.go_home(); break;
                }
                (void)n.take_message();
            }));
        }
        Navigator navigator;
        const SessionRun run = PointedSession(navigator).run("", std::move(steps));
        EXPECT_EQ(run.outcome.kind, EndKind::Fault) << "seed " << seed;
        EXPECT_EQ(run.outcome.fault, FaultNumber::InputPastEndOfFile) << "seed " << seed;
    }
}

// A user's own edits are views of the history too; the steps a gesture
// types on its way are not.
TEST(Navigator, TheStepsOfAGestureAreNoViewsOfTheirOwn) {
    Navigator navigator;
    const SessionRun run = PointedSession(navigator).run(
        "", {typed("xhigh\n-1\n{idle}"), at_prompt([](Navigator& n) { drag(n, box_a); })});
    const PromptParameters typed_view = with_bounds(start_parameters(), {-2, -1, -4, 4});
    ASSERT_EQ(navigator.history().size(), 3u);
    EXPECT_EQ(navigator.history()[1], bounds_of(typed_view));
    EXPECT_EQ(navigator.history()[2], bounds_of(zoom_to_box(typed_view, box_a).target));
}

// --- the next session ------------------------------------------------------------

struct EndCase {
    std::string_view name;
    std::string keys;  // typed at the prompt of the zoomed view (xlow -1.95) with npts 200
    EndKind kind;
    int fault;
    std::string message;
    bool kept;
};

const std::string kept = "; the view is kept for the next session";

const EndCase end_cases[] = {
    {"equal bounds", "xhigh\n-1.95\n", EndKind::Fault, 5,
     "Illegal function call: xhigh -1.95 equals xlow in single precision" + kept, true},
    {"an answer too large", "ylow\n1e400\n", EndKind::Fault, 6,
     "Overflow: the answer \"1e400\" is too large for a number" + kept, true},
    {"npts out of range", "npts\n40000\n", EndKind::Fault, 6,
     "Overflow: npts takes whole numbers from -32768 to 32767, not \"40000\"" + kept, true},
    {"a bound past the single range", "ylow\n-1e39\n", EndKind::Fault, 6,
     "Overflow: ylow \"-1e39\" lies past the plot's single-precision range" + kept, true},
    {"npts rounds to 0", "npts\n0.4\n", EndKind::Fault, 11,
     "Division by zero: npts \"0.4\" rounds to 0" + kept, true},
    // The message quotes what the program read, not the keys erased.
    {"npts rounds to 0 after a Backspace", "npts\n0.7{Backspace}4\n", EndKind::Fault, 11,
     "Division by zero: npts \"0.4\" rounds to 0" + kept, true},
    {"a type mark", "xlow\n1.5%\n", EndKind::Fault, 13,
     "Type mismatch: \"1.5%\": a % or & mark follows whole numbers only" + kept, true},
    {"the input ends", "", EndKind::Fault, 62, "Input past end of file: the piped input ran out" + kept,
     true},
    {"a break", "xl{Ctrl-C}", EndKind::Break, 0, "Ctrl-C ended the session (*Break*)" + kept, true},
    {"the stop command", "stop\n", EndKind::Stop, 0, "The stop command ended the program normally", false},
};

TEST(Navigator, AfterEachEndTheNextSessionBeginsWithTheViewLastShown) {
    for (const EndCase& end : end_cases) {
        Navigator navigator;
        std::deque<testing::Step> steps{at_prompt([](Navigator& n) {
                                            drag(n, {60, 10, 200, 100});
                                        }),
                                        typed("npts\n200\n{idle}")};
        if (!end.keys.empty()) steps.push_back(typed(end.keys));
        const SessionRun first = PointedSession(navigator).run("", std::move(steps));

        ASSERT_FALSE(first.prompts.empty()) << end.name;
        const PromptParameters last = first.prompts.back();
        EXPECT_EQ(last.npts, 200) << end.name;
        EXPECT_EQ(first.outcome.kind, end.kind) << end.name;
        EXPECT_EQ(first.outcome.fault ? static_cast<int>(*first.outcome.fault) : 0, end.fault) << end.name;
        EXPECT_EQ(navigator.take_message(), end.message) << end.name;

        const KeyPlan restore = navigator.session_started();
        const SessionRun second = PointedSession(navigator).run(restore.keys, {});
        ASSERT_FALSE(second.prompts.empty()) << end.name;
        EXPECT_EQ(second.prompts.front(), start_parameters()) << end.name << ": the program starts as ever";
        EXPECT_EQ(second.prompts.back(), end.kept ? last : start_parameters())
            << end.name << ": " << restore.keys;
        // The history outlives the session; a fresh one's start view is a
        // view of it too.
        EXPECT_EQ(navigator.history().size(), end.kept ? 2u : 3u) << end.name;
    }
}

TEST(Navigator, AFreshStartForgetsTheKeptView) {
    Navigator navigator;
    (void)PointedSession(navigator).run("", {at_prompt([](Navigator& n) { drag(n, box_a); })});
    navigator.start_fresh();
    EXPECT_TRUE(navigator.session_started().empty());
}

}  // namespace
}  // namespace talwern
