// Any view from any view as typed keys: the edits come in an order whose
// every step the program draws, bounds that trade places go through a
// third value, and a value already there is not typed again.
#include "navigation/key_plan.hpp"

#include <gtest/gtest.h>

#include <string_view>

#include "navigation/navigator.hpp"
#include "pointed_session.hpp"

namespace talwern {
namespace {

using testing::PointedSession;
using testing::SessionRun;
using testing::typed;

// Both views of a case start from start_parameters(), so they differ in their four bounds and in
// nothing else a plan might have to type.
PromptParameters view_of(PlotBounds bounds) { return with_bounds(start_parameters(), bounds); }

struct ViewCase {
    std::string_view name;
    PlotBounds from, to;
};

// A 2.00000001 rounds to 2 in single precision, so typing it as the new xlow while xhigh is still
// 2 leaves two equal bounds. Comparing the doubles alone would miss that.
const ViewCase view_cases[] = {
    {"left of the old xlow", {1, 2, -4, 4}, {-3, -2, -4, 4}},
    {"right of the old xhigh", {1, 2, -4, 4}, {3, 4, -4, 4}},
    {"the new xhigh is the old xlow", {1, 2, -4, 4}, {0.5, 1, -4, 4}},
    {"the new xlow is the old xhigh", {1, 2, -4, 4}, {2, 3, -4, 4}},
    {"the bounds trade places", {1, 2, -4, 4}, {2, 1, -4, 4}},
    {"across 0", {-1, 1, -4, 4}, {-0.5, 3, -4, 4}},
    {"the new xlow is the old xhigh in single precision", {1, 2, -4, 4}, {2.00000001, 3, -4, 4}},
    {"the new ylow is the old yhigh in single precision", {-2, 0.25, 1, 2}, {-2, 0.25, 2.00000001, 3}},
    {"both axes trade places", {1, 2, 3, 4}, {2, 1, 4, 3}},
    {"below the old ylow, and the bounds of x trade places", {1, 2, 3, 4}, {2, 1, -5, -4}},
    {"digits that take 17 to type",
     {-2.2581826010739108, 0.30000000000000004, -4, 4},
     {-1.1, 7.2578687028039734e-8, -4, 6.0048539319780466e-29}},
};

TEST(PlanView, EveryStepOnTheWayIsOneTheProgramDraws) {
    for (const auto& [name, from, to] : view_cases) {
        Navigator navigator;
        // A new session stands at the start parameters, so this first plan brings it to `from`;
        // the plan under test is then typed from the view it was made for.
        const KeyPlan setup =
            plan_view(start_parameters(), view_of(from), PlanStart::Prompt, AfterEdits::Wait);
        const KeyPlan plan = plan_view(view_of(from), view_of(to), PlanStart::Prompt, AfterEdits::Wait);
        ASSERT_FALSE(plan.empty()) << name << ": " << plan.refused;
        const SessionRun run = PointedSession(navigator).run(setup.keys, {typed(plan.keys)});
        ASSERT_FALSE(run.prompts.empty()) << name;
        EXPECT_EQ(bounds_of(run.prompts.back()), to) << name << ": " << plan.keys;
        // Running out of keys at the prompt is the expected end. A step with equal bounds would
        // end the run earlier, with a different fault.
        EXPECT_EQ(run.outcome.fault, FaultNumber::InputPastEndOfFile) << name << ": " << run.output;
    }
}

TEST(PlanView, BoundsThatTradePlacesGoThroughAThirdValue) {
    const KeyPlan plan =
        plan_view(view_of({1, 2, -4, 4}), view_of({2, 1, -4, 4}), PlanStart::Prompt, AfterEdits::Sweep);
    // Typing xlow 2 first would meet xhigh 2, and xhigh 1 would meet xlow 1. With 1.5 between
    // them, x goes (1, 2), (1.5, 2), (1.5, 1), (2, 1), and no step has equal bounds.
    EXPECT_EQ(plan.keys, "xlow\n1.5\n{idle}xhigh\n1\n{idle}xlow\n2\n{idle}go\n");
}

TEST(PlanView, AValueAlreadyThereIsNotTypedAgain) {
    const KeyPlan plan = plan_view(view_of({-2, 0.25, -4, 4}), view_of({-2, 0.25, -8, 4}), PlanStart::Prompt,
                                   AfterEdits::Sweep);
    // Only ylow differs, and neither -4 nor -8 meets yhigh 4, so one edit is enough and no third
    // value is needed.
    EXPECT_EQ(plan.keys, "ylow\n-8\n{idle}go\n");
}

}  // namespace
}  // namespace talwern
