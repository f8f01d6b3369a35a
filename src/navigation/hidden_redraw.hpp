// src/navigation/hidden_redraw.hpp
//
// The program's own full redraw, run on a screen of our own that nobody
// sees: whether a view can be drawn at all (the window refuses two bounds
// equal in single precision, a bound past the single range overflows), and
// how the drawn view maps a world coordinate onto a pixel. Pointing asks
// it rather than repeat the arithmetic, so a typed view lands exactly
// where the program will draw it.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>

#include "navigation/plot_bounds.hpp"
#include "services/screen/screen.hpp"

namespace talwern {

// The singles on one pixel of an axis, lowest first.
struct SingleSpan {
    float lowest = 0, highest = 0;
};

class HiddenRedraw {
public:
    HiddenRedraw();
    ~HiddenRedraw();
    HiddenRedraw(const HiddenRedraw&) = delete;
    HiddenRedraw& operator=(const HiddenRedraw&) = delete;

    // Runs the full redraw and the status refresh's step for the view:
    // false where the program would end with a fault there. On true the
    // view's window stays in force for the mappings below.
    bool draw(const PromptParameters& view);

    // The pixel column of a world x and the pixel row of a world y, as a
    // plotted point of the view last drawn lands; nothing where the
    // program would fault (an offset past the 32-bit range).
    [[nodiscard]] std::optional<std::int32_t> column(float x) const;
    [[nodiscard]] std::optional<std::int32_t> row(float y) const;

    // Every single that lands on the pixel column or row, which need not lie
    // inside the plot; nothing when no single does (the window is so narrow
    // that the singles skip pixels).
    [[nodiscard]] std::optional<SingleSpan> singles_on_column(std::int32_t column) const;
    [[nodiscard]] std::optional<SingleSpan> singles_on_row(std::int32_t row) const;

private:
    [[nodiscard]] Screen::AxisMapping columns() const;
    [[nodiscard]] Screen::AxisMapping rows() const;

    std::unique_ptr<Screen> screen_;
};

}  // namespace talwern
