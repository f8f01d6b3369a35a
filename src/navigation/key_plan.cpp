#include "navigation/key_plan.hpp"

#include <algorithm>
#include <numeric>
#include <vector>

#include "navigation/hidden_redraw.hpp"
#include "services/numbers/numeric.hpp"

namespace talwern {

namespace {

constexpr std::array<std::string_view, parameter_count> words{"xlow", "xhigh", "ylow", "yhigh",
                                                              "npts", "from",  "to"};

bool is_bound(Parameter parameter) { return parameter <= Parameter::Yhigh; }

double& bound(PromptParameters& view, Parameter parameter) {
    switch (parameter) {
        case Parameter::Xlow: return view.xlow;
        case Parameter::Xhigh: return view.xhigh;
        case Parameter::Ylow: return view.ylow;
        default: return view.yhigh;
    }
}

std::int16_t& whole(PromptParameters& view, Parameter parameter) {
    switch (parameter) {
        case Parameter::Npts: return view.npts;
        case Parameter::From: return view.from;
        default: return view.to;
    }
}

// The parameter drawn against this one on the same axis.
Parameter partner(Parameter parameter) {
    switch (parameter) {
        case Parameter::Xlow: return Parameter::Xhigh;
        case Parameter::Xhigh: return Parameter::Xlow;
        case Parameter::Ylow: return Parameter::Yhigh;
        default: return Parameter::Ylow;
    }
}

struct Edit {
    Parameter parameter;
    Answer answer;
};

// What the value editor and the integer edit store of the answer.
void apply(PromptParameters& view, const Edit& edit) {
    if (is_bound(edit.parameter)) {
        bound(view, edit.parameter) = edit.answer.value;
    } else {
        whole(view, edit.parameter) = to_int16(edit.answer.value);
    }
}

// How many of the steps draw an axis the other way round from the end.
int turned_steps(PromptParameters state, const std::vector<Edit>& edits, const PromptParameters& end) {
    int turned = 0;
    for (std::size_t i = 0; i + 1 < edits.size(); ++i) {
        apply(state, edits[i]);
        if ((state.xlow < state.xhigh) != (end.xlow < end.xhigh)) ++turned;
        if ((state.ylow < state.yhigh) != (end.ylow < end.yhigh)) ++turned;
    }
    return turned;
}

bool every_step_draws(HiddenRedraw& redraw, PromptParameters state, const std::vector<Edit>& edits) {
    return std::all_of(edits.begin(), edits.end(), [&](const Edit& edit) {
        apply(state, edit);
        return redraw.draw(state);
    });
}

// The orders of the edits, those that turn no axis round first, tried
// until one draws at every step.
std::optional<std::vector<Edit>> drawable_order(HiddenRedraw& redraw, const PromptParameters& from,
                                                const std::vector<Edit>& first,
                                                const std::vector<Edit>& edits, const PromptParameters& end) {
    std::vector<std::size_t> order(edits.size());
    std::iota(order.begin(), order.end(), 0);
    std::vector<std::pair<int, std::vector<Edit>>> orders;
    do {
        std::vector<Edit> sequence = first;
        for (const std::size_t i : order) sequence.push_back(edits[i]);
        orders.emplace_back(turned_steps(from, sequence, end), std::move(sequence));
    } while (std::next_permutation(order.begin(), order.end()));
    std::stable_sort(orders.begin(), orders.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& [turned, sequence] : orders)
        if (every_step_draws(redraw, from, sequence)) return std::move(sequence);
    return std::nullopt;
}

// A value for the parameter that stands apart, in single precision, from
// every value its axis takes on the way: the bounds trade places through it.
std::optional<Edit> go_between(const PromptParameters& from, const PromptParameters& end,
                               Parameter parameter) {
    PromptParameters a = from, b = end;
    const std::array<double, 4> values{bound(a, parameter), bound(a, partner(parameter)), bound(b, parameter),
                                       bound(b, partner(parameter))};
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    const double third = (*high - *low) / 3;
    const std::optional<Answer> answer =
        shortest_answer(*low + third, *high - third, *low + (*high - *low) / 2, [&](double value) {
            const float single = static_cast<float>(value);
            return std::none_of(values.begin(), values.end(),
                                [&](double taken) { return static_cast<float>(taken) == single; });
        });
    if (!answer) return std::nullopt;
    return Edit{parameter, *answer};
}

// Whether the sweep of the view can place every point it plots: the orbits
// of c from -2 to 0.25 stay within x = -2 ... 2, and the program ends with
// Overflow where a point's row lies past the 32-bit range, which a view a
// few billionths high puts them. The mapping is linear, so the rows of -2
// and 2 decide.
bool sweep_places_its_points(HiddenRedraw& redraw, const PromptParameters& view) {
    return redraw.draw(view) && redraw.row(-bounded_orbit_x) && redraw.row(bounded_orbit_x);
}

}  // namespace

std::string_view command_word(Parameter parameter) { return words[static_cast<std::size_t>(parameter)]; }

KeyPlan plan_edits(const PromptParameters& from, const Edits& edits, PlanStart start, AfterEdits after) {
    std::vector<Edit> bounds, wholes;
    PromptParameters end = from;
    for (std::size_t i = 0; i < parameter_count; ++i) {
        if (!edits[i]) continue;
        const Edit edit{static_cast<Parameter>(i), *edits[i]};
        PromptParameters changed = end;
        apply(changed, edit);
        if (changed == end) continue;  // the editor would keep the value as it is
        end = changed;
        (is_bound(edit.parameter) ? bounds : wholes).push_back(edit);
    }

    // A third value first, for each axis whose bounds may have to trade
    // places through one.
    std::vector<Edit> between;
    for (const Parameter first : {Parameter::Xlow, Parameter::Ylow}) {
        const bool edited = std::any_of(bounds.begin(), bounds.end(),
                                        [first](const Edit& edit) { return edit.parameter == first; });
        if (!edited) continue;
        if (const std::optional<Edit> third = go_between(from, end, first)) between.push_back(*third);
    }
    HiddenRedraw redraw;
    std::optional<std::vector<Edit>> order;
    for (std::size_t firsts = 0; firsts < (std::size_t{1} << between.size()) && !order; ++firsts) {
        std::vector<Edit> first;
        for (std::size_t i = 0; i < between.size(); ++i)
            if ((firsts >> i & 1) != 0) first.push_back(between[i]);
        order = drawable_order(redraw, from, first, bounds, end);
    }
    KeyPlan plan;
    plan.target = end;
    if (!order) {
        plan.refused = "the program cannot draw a step on the way to that view";
        return plan;
    }
    if (after == AfterEdits::Sweep && !sweep_places_its_points(redraw, end)) {
        plan.refused = "the orbits, between x = -2 and 2, would land too far from the plot to be placed";
        return plan;
    }
    order->insert(order->end(), wholes.begin(), wholes.end());
    if (order->empty() && after == AfterEdits::Wait) return plan;

    switch (start) {
        case PlanStart::Prompt: break;
        case PlanStart::PromptWithKeys: plan.keys += "{Esc}"; break;
        case PlanStart::Sweep: plan.keys += "{Esc}{idle}"; break;
    }
    for (const Edit& edit : *order) {
        plan.keys += command_word(edit.parameter);
        plan.keys += '\n';
        plan.keys += edit.answer.text;
        plan.keys += "\n{idle}";
    }
    if (after == AfterEdits::Sweep) plan.keys += "go\n";
    return plan;
}

KeyPlan plan_view(const PromptParameters& from, const PromptParameters& to, PlanStart start,
                  AfterEdits after) {
    Edits edits;
    PromptParameters source = from, target = to;
    for (std::size_t i = 0; i < parameter_count; ++i) {
        const auto parameter = static_cast<Parameter>(i);
        if (is_bound(parameter)) {
            if (bound(source, parameter) != bound(target, parameter))
                edits[i] = exact_answer(bound(target, parameter));
        } else if (whole(source, parameter) != whole(target, parameter)) {
            const std::int16_t value = whole(target, parameter);
            if (value != 0) edits[i] = Answer{std::to_string(value), static_cast<double>(value)};
        }
    }
    return plan_edits(from, edits, start, after);
}

}  // namespace talwern
