// Zooming as typed keys, through the headless host: a box dragged over the
// plot becomes the bounds whose pixels are the box's edges, in the shortest
// decimals, the upper ones drawing every label again, and the program
// takes the keys and sweeps the view.
#include "navigation/zoom.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "navigation/decimals.hpp"
#include "navigation/navigator.hpp"
#include "pointed_session.hpp"
#include "reference_pixels.hpp"

namespace talwern {
namespace {

using testing::at_prompt;
using testing::every_label_written;
using testing::LabelAxis;
using testing::PointedSession;
using testing::reference_column;
using testing::reference_row;
using testing::SessionRun;

// The answers a plan types, by the word before each.
std::vector<std::pair<std::string, std::string>> answers_in(std::string_view keys) {
    std::vector<std::pair<std::string, std::string>> answers;
    for (std::size_t at = 0; at < keys.size();) {
        if (keys.substr(at).starts_with("{")) {
            at = keys.find('}', at) + 1;
            continue;
        }
        const std::size_t word_end = keys.find('\n', at);
        const std::string word(keys.substr(at, word_end - at));
        if (word == "go") break;
        const std::size_t answer_end = keys.find('\n', word_end + 1);
        answers.emplace_back(word, std::string(keys.substr(word_end + 1, answer_end - word_end - 1)));
        at = answer_end + 1;
    }
    return answers;
}

// The value's decimal digits from the first to the last that is not 0,
// and the power of ten of the last.
int last_digit_power(const std::string& text) {
    const std::size_t e = text.find('e');
    const std::string mantissa = text.substr(0, e);
    const int exponent = e == std::string::npos ? 0 : std::stoi(text.substr(e + 1));
    const std::size_t point = mantissa.find('.');
    const std::string digits =
        point == std::string::npos ? mantissa : mantissa.substr(0, point) + mantissa.substr(point + 1);
    const int fraction = point == std::string::npos ? 0 : static_cast<int>(mantissa.size() - point - 1);
    int trailing = 0;
    for (auto it = digits.rbegin(); it != digits.rend() && *it == '0'; ++it) ++trailing;
    return exponent - fraction + trailing;
}

// Whether a decimal with fewer significant digits than `text` also lands
// on the pixel: the multiples of the next power of ten on either side of
// the value, and the nearest ones on either side of 0.
bool a_shorter_decimal_lands(const std::string& text, const std::function<bool(double)>& lands) {
    const double value = std::strtod(text.c_str(), nullptr);
    const double step = std::pow(10.0, last_digit_power(text) + 1);
    for (const double other :
         {std::floor(value / step) * step, std::ceil(value / step) * step, step, -step}) {
        if (other != 0 && lands(other)) return true;
    }
    return false;
}

// --- a box to its bounds ----------------------------------------------------------

PromptParameters view_of(PlotBounds bounds) { return with_bounds(start_parameters(), bounds); }

struct BoxCase {
    std::string_view name;
    PlotBounds view;
    PixelBox box;
    PixelBox edges;  // the box cut to the plot
};

const BoxCase box_cases[] = {
    {"the start view", {-2, 0.25, -4, 4}, {70, 20, 100, 60}, {70, 20, 100, 60}},
    {"x = 0 on the top edge", {-2, 0.25, -4, 4}, {200, 111, 300, 180}, {200, 111, 300, 180}},
    {"c = 0 on the left edge", {-1, 1, -4, 4}, {275, 40, 330, 90}, {275, 40, 330, 90}},
    {"across c = 0 and x = 0", {-1, 1, -4, 4}, {250, 90, 300, 130}, {250, 90, 300, 130}},
    {"xlow above xhigh", {0.25, -2, -4, 4}, {70, 20, 100, 60}, {70, 20, 100, 60}},
    {"ylow above yhigh", {-2, 0.25, 4, -4}, {300, 120, 420, 200}, {300, 120, 420, 200}},
    {"past the plot's corner", {-2, 0.25, -4, 4}, {400, 150, 650, 300}, {400, 150, 500, 222}},
    {"a narrow window", {-1.7490001, -1.7489, -0.0001, 0.0003}, {51, 1, 499, 221}, {51, 1, 499, 221}},
    {"the smallest box", {-2, 0.25, -4, 4}, {120, 80, 122, 82}, {120, 80, 122, 82}},
};

// The bound each label loop starts at is the shortest decimal on its edge;
// the one it runs to (xhigh, yhigh) the shortest for which every label of
// its axis is drawn.
TEST(ZoomToBox, TheNewBoundsLieOnTheBoxEdgesInTheShortestDecimals) {
    for (const auto& [name, view, box, edges] : box_cases) {
        const KeyPlan plan = zoom_to_box(view_of(view), box);
        ASSERT_FALSE(plan.empty()) << name << ": " << plan.refused;
        const PlotBounds to = bounds_of(plan.target);
        // Each axis keeps its way round.
        EXPECT_EQ(to.xlow < to.xhigh, view.xlow < view.xhigh) << name;
        EXPECT_EQ(to.ylow < to.yhigh, view.ylow < view.yhigh) << name;
        EXPECT_EQ(reference_column(view, std::min(to.xlow, to.xhigh)), edges.left) << name;
        EXPECT_EQ(reference_column(view, std::max(to.xlow, to.xhigh)), edges.right) << name;
        EXPECT_EQ(reference_row(view, std::max(to.ylow, to.yhigh)), edges.top) << name;
        EXPECT_EQ(reference_row(view, std::min(to.ylow, to.yhigh)), edges.bottom) << name;
        for (const auto& [word, answer] : answers_in(plan.keys)) {
            const double value = std::strtod(answer.c_str(), nullptr);
            EXPECT_NE(value, 0) << name << ": " << word << " " << answer;
            const bool column = word == "xlow" || word == "xhigh";
            const int pixel = column ? reference_column(view, value) : reference_row(view, value);
            const bool loop_end = word == "xhigh" || word == "yhigh";
            EXPECT_FALSE(a_shorter_decimal_lands(
                answer,
                [&](double other) {
                    if ((column ? reference_column(view, other) : reference_row(view, other)) != pixel)
                        return false;
                    if (!loop_end) return true;
                    // The double the short decimal reads as.
                    char text[32];
                    std::snprintf(text, sizeof text, "%.15g", other);
                    PromptParameters shorter = plan.target;
                    (column ? shorter.xhigh : shorter.yhigh) = std::strtod(text, nullptr);
                    return every_label_written(shorter, column ? LabelAxis::C : LabelAxis::X);
                }))
                << name << ": " << word << " " << answer;
        }
        EXPECT_TRUE(every_label_written(plan.target, LabelAxis::C)) << name;
        EXPECT_TRUE(every_label_written(plan.target, LabelAxis::X)) << name;
    }
}

// Random boxes over the start view and the wheel at random points: every
// view they type draws all six labels of each axis, so none is left over
// from the plot before.
TEST(ZoomToBox, EveryLabelIsDrawnAgainAfterAGesture) {
    std::mt19937 random(7);
    const auto uniform = [&](int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(random);
    };
    for (int i = 0; i < 40; ++i) {
        const PlanePoint a{uniform(50, 500), uniform(0, 222)}, b{uniform(50, 500), uniform(0, 222)};
        const KeyPlan box = zoom_to_box(start_parameters(), box_between(a, b));
        const KeyPlan wheel = zoom_in_at(start_parameters(), a);
        for (const KeyPlan* plan : {&box, &wheel}) {
            if (plan->empty()) continue;
            EXPECT_TRUE(every_label_written(plan->target, LabelAxis::C)) << plan->keys;
            EXPECT_TRUE(every_label_written(plan->target, LabelAxis::X)) << plan->keys;
        }
    }
}

TEST(ZoomToBox, ThePixelOfZeroGivesAShortDecimalBesideIt) {
    // Row 111 of the start view holds x from about -0.018 to 0.018; of its
    // shortest decimals, -0.01 and 0.01 leave the sixth label of the new
    // view undrawn, so the top edge takes one of a digit further down.
    const KeyPlan plan = zoom_to_box(start_parameters(), {200, 111, 300, 180});
    EXPECT_NE(plan.keys.find("yhigh\n0.001\n"), std::string::npos) << plan.keys;
    for (const double shorter : {-0.01, 0.01}) {
        PromptParameters with_it = plan.target;
        with_it.yhigh = shorter;
        EXPECT_EQ(reference_row(bounds_of(start_parameters()), shorter), 111);
        EXPECT_FALSE(every_label_written(with_it, LabelAxis::X)) << shorter;
    }
}

// A box the program then draws: typed through the program's own dialogue,
// the view it shows at its prompt is the one planned, and the sweep runs.
TEST(ZoomToBox, TheProgramTakesTheKeysAndSweepsTheNewView) {
    for (const auto& [name, view, box, edges] : box_cases) {
        Navigator navigator;
        const KeyPlan expected = zoom_to_box(view_of(view), box);
        const KeyPlan setup =
            plan_view(start_parameters(), view_of(view), PlanStart::Prompt, AfterEdits::Wait);
        const SessionRun run =
            PointedSession(navigator).run(setup.keys, {at_prompt([box = box](Navigator& n) {
                                              n.pressed(PointerButton::Left, {box.left, box.top});
                                              n.moved({box.right, box.bottom});
                                              n.released(PointerButton::Left, {box.right, box.bottom});
                                          })});
        ASSERT_GE(run.prompts.size(), 2u) << name;
        EXPECT_EQ(run.prompts.back(), expected.target) << name;
        EXPECT_EQ(run.prompts.end()[-2], expected.target) << name << ": the sweep ran on the view";
        EXPECT_EQ(run.events.end()[-2], "sweep") << name;
        EXPECT_EQ(run.outcome.kind, EndKind::Fault) << name;
        EXPECT_EQ(run.outcome.fault, FaultNumber::InputPastEndOfFile)
            << name << ": the input ended, nothing else";
        EXPECT_NE(run.log.find("tone 70"), std::string::npos) << name << ": the sweep ran to its end";
    }
}

}  // namespace
}  // namespace talwern
