// src/navigation/pointer_reading.hpp
//
// c and x under the pointer, read in the plot's own mapping: of all the
// decimals whose single the program would plot on the pointer's pixel
// column (or row), the shortest, as short a number as names that pixel.
// A pixel that holds 0 reads 0. The hosts show the line in their own
// places (the window's title, a line of the page), never on the
// program's screen.
#pragma once
#include <memory>
#include <optional>
#include <string>

#include "host/notices.hpp"
#include "navigation/hidden_redraw.hpp"
#include "navigation/plot_bounds.hpp"

namespace talwern {

struct PointerReading {
    std::string c, x;
    friend bool operator==(const PointerReading&, const PointerReading&) = default;
};

// The reading at a pixel of the plot as `drawn` maps it; nothing off the
// plot, or where no single lands on the pixel.
[[nodiscard]] std::optional<PointerReading> reading_at(const HiddenRedraw& drawn, PlanePoint point);

// The reading as the hosts show it: "c = -1.5, x = 0.25".
[[nodiscard]] std::string reading_line(const PointerReading& reading);

// The reading for a view, its redraw kept until the view changes.
class PointerReader {
public:
    // Nothing where the view cannot be drawn.
    [[nodiscard]] std::optional<std::string> line_at(const PromptParameters& view, PlanePoint point);

private:
    std::unique_ptr<HiddenRedraw> redraw_;
    std::optional<PromptParameters> drawn_;  // the view of redraw_, once drawn
    bool drawable_ = false;
    std::optional<PlanePoint> read_at_;  // the pixel of line_, in the view drawn
    std::optional<std::string> line_;
};

}  // namespace talwern
