// src/navigation/plot_bounds.hpp
//
// What navigation works with: the four bounds of the plot (what a user
// calls a view, and what the history of views holds), the
// points and boxes of the 720 x 348 pixel plane that a backend hands in,
// and the plot's rectangle on that plane. The plot's rectangle is the
// viewport of every full redraw; the world window maps xlow ... xhigh onto
// its columns and ylow ... yhigh onto its rows, each bound first rounded to
// single precision.
#pragma once
#include "host/notices.hpp"

namespace talwern {

struct PlotBounds {
    double xlow = 0, xhigh = 0, ylow = 0, yhigh = 0;
    friend bool operator==(const PlotBounds&, const PlotBounds&) = default;
};

[[nodiscard]] constexpr PlotBounds bounds_of(const PromptParameters& view) {
    return {view.xlow, view.xhigh, view.ylow, view.yhigh};
}

// The prompt's parameters with other bounds.
[[nodiscard]] constexpr PromptParameters with_bounds(PromptParameters view, const PlotBounds& bounds) {
    view.xlow = bounds.xlow;
    view.xhigh = bounds.xhigh;
    view.ylow = bounds.ylow;
    view.yhigh = bounds.yhigh;
    return view;
}

// The parameters as the program starts with them.
[[nodiscard]] PromptParameters start_parameters();

// A pixel of the plane: x from 0 at the left, y from 0 at the top.
struct PlanePoint {
    int x = 0, y = 0;
    friend bool operator==(PlanePoint, PlanePoint) = default;
};

// A rectangle of pixels, its edge pixels included.
struct PixelBox {
    int left = 0, top = 0, right = 0, bottom = 0;
    friend bool operator==(PixelBox, PixelBox) = default;

    [[nodiscard]] int width() const { return right - left + 1; }
    [[nodiscard]] int height() const { return bottom - top + 1; }
    [[nodiscard]] bool contains(PlanePoint p) const {
        return p.x >= left && p.x <= right && p.y >= top && p.y <= bottom;
    }
};

// The box between two corners, in either order.
[[nodiscard]] constexpr PixelBox box_between(PlanePoint a, PlanePoint b) {
    return {a.x < b.x ? a.x : b.x, a.y < b.y ? a.y : b.y, a.x < b.x ? b.x : a.x, a.y < b.y ? b.y : a.y};
}

// The plot's viewport: columns 50 to 500, rows 0 to 222.
inline constexpr PixelBox plot_box{50, 0, 500, 222};

}  // namespace talwern
