#include "navigation/hidden_redraw.hpp"

#include <cstring>
#include <limits>

#include "parameters/plot_parameters.hpp"
#include "plot/plot_frame.hpp"

namespace talwern {

namespace {

// A display that always has the graphics mode and shows nothing.
class UnseenDisplay final : public Display {
public:
    [[nodiscard]] bool graphics_available() const override { return true; }
};

UnseenDisplay unseen_display;

// The singles in the order of their values, as unsigned numbers: -0 and +0
// are neighbours, and so are the largest finite single and the next.
std::uint32_t ordinal(float value) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return (bits & 0x8000'0000u) != 0 ? ~bits : bits | 0x8000'0000u;
}

float single_of(std::uint32_t ordinal) {
    const std::uint32_t bits = (ordinal & 0x8000'0000u) != 0 ? ordinal & 0x7FFF'FFFFu : ~ordinal;
    float value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Where a single lands along the axis, counted so that it grows with the
// single: a pixel, or past either end of the 32-bit range.
std::int64_t rising_position(const Screen::AxisMapping& axis, float value) {
    const std::int64_t direction = axis.scale < 0 ? -1 : 1;
    if (const std::optional<std::int32_t> pixel = axis.pixel(value)) return direction * *pixel;
    const bool above = (axis.scaled(value) > 0) == (direction > 0);
    return above ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}

std::optional<SingleSpan> singles_on(const Screen::AxisMapping& axis, std::int32_t pixel) {
    const std::int64_t target = (axis.scale < 0 ? -1 : 1) * std::int64_t{pixel};
    const std::uint32_t first = ordinal(-std::numeric_limits<float>::max());
    const std::uint32_t last = ordinal(std::numeric_limits<float>::max());
    // The first single at or past the pixel, and the first one past it.
    const auto first_reaching = [&](std::int64_t position) {
        std::uint32_t low = first, high = last + 1;
        while (low < high) {
            const std::uint32_t middle = low + (high - low) / 2;
            if (rising_position(axis, single_of(middle)) >= position) {
                high = middle;
            } else {
                low = middle + 1;
            }
        }
        return low;
    };
    const std::uint32_t lowest = first_reaching(target);
    const std::uint32_t past = first_reaching(target + 1);
    if (lowest >= past) return std::nullopt;
    return SingleSpan{single_of(lowest), single_of(past - 1)};
}

}  // namespace

HiddenRedraw::HiddenRedraw() : screen_(std::make_unique<Screen>(unseen_display)) {
    screen_->set_mode(ScreenMode::GraphicsHerc);
}

HiddenRedraw::~HiddenRedraw() = default;

bool HiddenRedraw::draw(const PromptParameters& view) {
    PlotParameters p;
    p.xlow = view.xlow;
    p.xhigh = view.xhigh;
    p.ylow = view.ylow;
    p.yhigh = view.yhigh;
    p.npts = view.npts;
    p.from = view.from;
    p.to = view.to;
    try {
        compute_tick_lengths(p);
        draw_plot_frame(*screen_, p);
        compute_sweep_step(p);
    } catch (const RunFault&) {
        return false;
    }
    return true;
}

Screen::AxisMapping HiddenRedraw::columns() const {
    const Viewport& v = screen_->viewport();
    const WorldWindow& w = screen_->window();
    return {w.x_min, w.x_scale, v.left, v.right - v.left + 1};
}

Screen::AxisMapping HiddenRedraw::rows() const {
    const Viewport& v = screen_->viewport();
    const WorldWindow& w = screen_->window();
    return {w.y_max, -w.y_scale, v.top, v.bottom - v.top + 1};
}

std::optional<std::int32_t> HiddenRedraw::column(float x) const { return columns().pixel(x); }
std::optional<std::int32_t> HiddenRedraw::row(float y) const { return rows().pixel(y); }

std::optional<SingleSpan> HiddenRedraw::singles_on_column(std::int32_t column) const {
    return singles_on(columns(), column);
}
std::optional<SingleSpan> HiddenRedraw::singles_on_row(std::int32_t row) const {
    return singles_on(rows(), row);
}

}  // namespace talwern
