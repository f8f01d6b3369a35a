#include "navigation/zoom.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <limits>
#include <string>

#include "navigation/hidden_redraw.hpp"

namespace talwern {

namespace {

constexpr int smallest_box = 3;
constexpr int plot_columns = plot_box.right - plot_box.left;  // 450: the window's span W
constexpr int plot_rows = plot_box.bottom - plot_box.top;     // 222: its span H

// The decimals that round to the singles of the span: from halfway to the
// single below the lowest to halfway to the one above the highest.
struct Reach {
    double low, high, centre;
};

Reach reach_of(SingleSpan span) {
    const double lowest = span.lowest, highest = span.highest;
    const double below = std::nextafter(span.lowest, -INFINITY),
                 above = std::nextafter(span.highest, INFINITY);
    return {std::isfinite(below) ? lowest + (below - lowest) / 2 : lowest,
            std::isfinite(above) ? highest + (above - highest) / 2 : highest,
            lowest + (highest - lowest) / 2};
}

enum class Axis : bool { Columns, Rows };

// The shortest answer whose single lands on the pixel, and that `also` takes.
std::optional<Answer> answer_on(const HiddenRedraw& redraw, Axis axis, int pixel,
                                const std::function<bool(double)>& also = {}) {
    const std::optional<SingleSpan> span =
        axis == Axis::Columns ? redraw.singles_on_column(pixel) : redraw.singles_on_row(pixel);
    if (!span) return std::nullopt;
    const Reach reach = reach_of(*span);
    return shortest_answer(reach.low, reach.high, reach.centre, [&](double value) {
        const auto single = static_cast<float>(value);
        if (!std::isfinite(single)) return false;
        if ((axis == Axis::Columns ? redraw.column(single) : redraw.row(single)) != pixel) return false;
        return !also || also(value);
    });
}

// The new bounds of one axis.
struct AxisEnds {
    Answer low, high;  // the smaller and the larger value
};

// Whether the label loop of an axis, from the bound it starts at to the one
// it runs to, draws all six labels: its steps are a fifth of the span, each
// sum stored, and where the fifth sum lands past the bound the sixth label
// is not drawn and the old one stays on the screen. The program's own
// arithmetic decides.
// The bounds are finite values on pixels of a plot the program drew, so
// neither the fifth of their span nor a sum between them can overflow.
bool every_label_drawn(double from, double to) {
    const double major = store_double(divide(static_cast<Extended>(to) - from, 5));
    int labels = 0;
    for (SteppedValues values(from, to, major); values.passes() && labels < 6;) {
        ++labels;
        values.move_to(store_double(values.next_sum()));
    }
    return labels == 6;
}

// Where an axis's label loop runs to: the answer on the pixel, or on the
// nearest pixel that has one, for which every label is drawn; how many
// pixels it moved. Nothing within a few pixels.
struct LabelledEnd {
    Answer answer;
    int moved;
};
std::optional<LabelledEnd> labelled_end(const HiddenRedraw& redraw, Axis axis, int pixel, double from) {
    for (const int moved : {0, 1, -1, 2, -2, 3, -3}) {
        if (const std::optional<Answer> answer = answer_on(
                redraw, axis, pixel + moved, [from](double to) { return every_label_drawn(from, to); }))
            return LabelledEnd{*answer, moved};
    }
    return std::nullopt;
}

// Whether c may widen past the range where orbits stay bounded.
enum class CRange : std::uint8_t { AsDragged, StopAtBounded };

// The keys for the view whose bounds lie on these pixels of the plot as
// drawn now. The axes keep the way round they have: a view with xlow above
// xhigh keeps it so, and its sweep runs the same way.
KeyPlan plan_for_pixels(const PromptParameters& view, PixelBox pixels, PlanStart start, CRange c_range) {
    KeyPlan refused;
    refused.target = view;
    HiddenRedraw redraw;
    if (!redraw.draw(view)) {
        refused.refused = "the plot as it stands cannot be drawn again";
        return refused;
    }
    const std::optional<Answer> left = answer_on(redraw, Axis::Columns, pixels.left);
    const std::optional<Answer> right = answer_on(redraw, Axis::Columns, pixels.right);
    const std::optional<Answer> top = answer_on(redraw, Axis::Rows, pixels.top);
    const std::optional<Answer> bottom = answer_on(redraw, Axis::Rows, pixels.bottom);
    if (!left || !right || !top || !bottom) {
        refused.refused =
            "the bounds are single-precision numbers, and none of them lies on an edge of that box";
        return refused;
    }
    AxisEnds c{*left, *right}, x{*bottom, *top};
    bool c_low_stopped = false, c_high_stopped = false;
    if (c_range == CRange::StopAtBounded) {
        const double lowest = std::min({view.xlow, view.xhigh, bounded_c_low});
        const double highest = std::max({view.xlow, view.xhigh, bounded_c_high});
        c_low_stopped = c.low.value < lowest;
        c_high_stopped = c.high.value > highest;
        if (c_low_stopped) c.low = *exact_answer(lowest);
        if (c_high_stopped) c.high = *exact_answer(highest);
    }
    const bool c_rises = view.xlow <= view.xhigh, x_rises = view.ylow <= view.yhigh;

    // The bound each label loop runs to (xhigh, yhigh) is chosen among the
    // decimals of its pixel so that all six labels of its axis are drawn
    // again, none left over from the plot before.
    std::string note;
    const auto label_the_axis = [&](Axis axis, Answer& from, Answer& to, int pixel, bool stopped,
                                    std::string_view edge) {
        if (stopped || every_label_drawn(from.value, to.value)) return;
        const std::optional<LabelledEnd> end = labelled_end(redraw, axis, pixel, from.value);
        if (!end) return;
        to = end->answer;
        if (end->moved == 0) return;
        if (!note.empty()) note += "; ";
        note += "the " + std::string(edge) + " edge lies " + std::to_string(std::abs(end->moved)) +
                (std::abs(end->moved) == 1 ? " pixel" : " pixels") +
                " off the box, where every label is drawn";
    };
    if (c_rises) {
        label_the_axis(Axis::Columns, c.low, c.high, pixels.right, c_high_stopped, "right");
    } else {
        label_the_axis(Axis::Columns, c.high, c.low, pixels.left, c_low_stopped, "left");
    }
    if (x_rises) {
        label_the_axis(Axis::Rows, x.low, x.high, pixels.top, false, "top");
    } else {
        label_the_axis(Axis::Rows, x.high, x.low, pixels.bottom, false, "bottom");
    }

    Edits edits;
    edits[static_cast<std::size_t>(Parameter::Xlow)] = c_rises ? c.low : c.high;
    edits[static_cast<std::size_t>(Parameter::Xhigh)] = c_rises ? c.high : c.low;
    edits[static_cast<std::size_t>(Parameter::Ylow)] = x_rises ? x.low : x.high;
    edits[static_cast<std::size_t>(Parameter::Yhigh)] = x_rises ? x.high : x.low;
    KeyPlan plan = plan_edits(view, edits, start, AfterEdits::Sweep);
    if (plan.refused.empty()) plan.note = std::move(note);
    return plan;
}

}  // namespace

KeyPlan zoom_to_box(const PromptParameters& view, PixelBox box, PlanStart start) {
    const PixelBox cut{std::max(box.left, plot_box.left), std::max(box.top, plot_box.top),
                       std::min(box.right, plot_box.right), std::min(box.bottom, plot_box.bottom)};
    if (cut.width() < smallest_box || cut.height() < smallest_box) return KeyPlan{{}, view, {}, {}};
    return plan_for_pixels(view, cut, start, CRange::AsDragged);
}

KeyPlan zoom_in_at(const PromptParameters& view, PlanePoint point, PlanStart start) {
    if (!plot_box.contains(point)) return KeyPlan{{}, view, {}, {}};
    const int left = point.x - (point.x - plot_box.left) / 2;
    const int top = point.y - (point.y - plot_box.top) / 2;
    return plan_for_pixels(view, {left, top, left + plot_columns / 2, top + plot_rows / 2}, start,
                           CRange::AsDragged);
}

KeyPlan zoom_out(const PromptParameters& view, PlanStart start) {
    const PixelBox twice{plot_box.left - plot_columns / 2, plot_box.top - plot_rows / 2,
                         plot_box.right + plot_columns / 2, plot_box.bottom + plot_rows / 2};
    return plan_for_pixels(view, twice, start, CRange::StopAtBounded);
}

PixelBox with_c_bounded(const PromptParameters& view, PixelBox box) {
    HiddenRedraw redraw;
    if (!redraw.draw(view)) return box;
    // The columns of -2 and 0.25 (the plot puts the lower c on the left,
    // whichever bound it is); one past the 32-bit range lies far beyond any
    // box of a gesture.
    const std::optional<std::int32_t> left_bound = redraw.column(static_cast<float>(bounded_c_low));
    const std::optional<std::int32_t> right_bound = redraw.column(static_cast<float>(bounded_c_high));
    const std::int64_t lowest =
        left_bound ? std::min(plot_box.left, *left_bound) : std::numeric_limits<int>::min();
    const std::int64_t highest =
        right_bound ? std::max(plot_box.right, *right_bound) : std::numeric_limits<int>::max();
    std::int64_t left = box.left, right = box.right;
    if (right > highest) {
        const std::int64_t back = std::min(right - highest, std::max<std::int64_t>(0, left - lowest));
        left -= back;
        right -= back;
    }
    if (left < lowest) {
        const std::int64_t back = std::min(lowest - left, std::max<std::int64_t>(0, highest - right));
        left += back;
        right += back;
    }
    box.left = static_cast<int>(std::max(left, lowest));
    box.right = static_cast<int>(std::min(right, highest));
    return box;
}

KeyPlan zoom_to_pixels(const PromptParameters& view, PixelBox box, PlanStart start) {
    box = with_c_bounded(view, box);
    if (box == plot_box || box.width() < smallest_box || box.height() < smallest_box)
        return KeyPlan{{}, view, {}, {}};
    return plan_for_pixels(view, box, start, CRange::StopAtBounded);
}

KeyPlan pan_by(const PromptParameters& view, int dx, int dy, PlanStart start) {
    return zoom_to_pixels(
        view, {plot_box.left - dx, plot_box.top - dy, plot_box.right - dx, plot_box.bottom - dy}, start);
}

}  // namespace talwern
