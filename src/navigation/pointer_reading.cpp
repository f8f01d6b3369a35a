/*
 * Finds the text of c and x for a plot pixel by searching back through the redraw's own mapping.
 * PointerReader draws a view when it differs from the last one, then has the pixel's column and
 * row each searched for a decimal and joins the two texts. If either search fails there is no
 * line. One view and one pixel are remembered.
 */
#include "navigation/pointer_reading.hpp"

#include <cmath>

#include "navigation/decimals.hpp"

namespace talwern {

namespace {

enum class Axis : bool { Columns, Rows };

// The shortest decimal whose single lands on the pixel; 0 where it does.
std::optional<std::string> decimal_on(const HiddenRedraw& drawn, Axis axis, int pixel) {
    const std::optional<SingleSpan> span =
        axis == Axis::Columns ? drawn.singles_on_column(pixel) : drawn.singles_on_row(pixel);
    if (!span) return std::nullopt;
    if (span->lowest <= 0 && span->highest >= 0) return "0";
    // The decimals that round to the span's singles reach halfway to the
    // single outside it on either side.
    const double lowest = span->lowest, highest = span->highest;
    const double below = std::nextafter(span->lowest, -INFINITY),
                 above = std::nextafter(span->highest, INFINITY);
    // Next to the largest finite single the neighbour is infinite, and so would be the halfway
    // point; the span's own end then serves as the limit.
    const double low = std::isfinite(below) ? lowest + (below - lowest) / 2 : lowest;
    const double high = std::isfinite(above) ? highest + (above - highest) / 2 : highest;
    const std::optional<Answer> answer =
        shortest_answer(low, high, lowest + (highest - lowest) / 2, [&](double value) {
            // A decimal right at a halfway point may round to the single outside the span, so each
            // candidate is converted and mapped again.
            const auto single = static_cast<float>(value);
            if (!std::isfinite(single)) return false;
            return (axis == Axis::Columns ? drawn.column(single) : drawn.row(single)) == pixel;
        });
    if (!answer) return std::nullopt;
    return answer->text;
}

}  // namespace

std::optional<PointerReading> reading_at(const HiddenRedraw& drawn, PlanePoint point) {
    if (!plot_box.contains(point)) return std::nullopt;
    std::optional<std::string> c = decimal_on(drawn, Axis::Columns, point.x);
    std::optional<std::string> x = decimal_on(drawn, Axis::Rows, point.y);
    if (!c || !x) return std::nullopt;
    return PointerReading{std::move(*c), std::move(*x)};
}

std::string reading_line(const PointerReading& reading) { return "c = " + reading.c + ", x = " + reading.x; }

std::optional<std::string> PointerReader::line_at(const PromptParameters& view, PlanePoint point) {
    if (!plot_box.contains(point)) return std::nullopt;
    if (drawn_ != view) {
        if (!redraw_) redraw_ = std::make_unique<HiddenRedraw>();
        drawable_ = redraw_->draw(view);
        // Set even when the draw failed, so the same view is not tried again at each call.
        drawn_ = view;
        // The same pixel stands for other values in the new view.
        read_at_.reset();
    }
    if (!drawable_) return std::nullopt;
    if (read_at_ != point) {
        const std::optional<PointerReading> reading = reading_at(*redraw_, point);
        line_ = reading ? std::optional(reading_line(*reading)) : std::nullopt;
        read_at_ = point;
    }
    return line_;
}

}  // namespace talwern
