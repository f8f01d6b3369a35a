// src/services/screen/private/sweep_path.hpp
//
// The sweep's short path into the Screen: plot_point taken apart, so that a
// sweep maps the iterates of many orbits ahead with the window's two axis
// mappings and later lights a column's pixels with no check but the
// viewport's rows. It is the sweep's alone; everything else draws through
// the Screen's own operations, which check mode, window and viewport.
#pragma once
#include <atomic>
#include <cstdint>

#include "services/screen/screen.hpp"

namespace talwern {

// The second half of plot_point for the points of one pixel column, given
// by their row offsets from the viewport's top: each is lit when it lies
// inside the viewport. The current point is left to the caller, who sets it
// once, to the last point.
class ColumnPlotter {
public:
    void plot(std::uint32_t row_offset) const {
        if (row_offset < rows_) {
            top_[static_cast<std::size_t>(row_offset) * Screen::width].store(1, std::memory_order_relaxed);
            screen_->changed();
        }
    }

private:
    friend struct SweepPath;
    Screen* screen_ = nullptr;
    std::atomic<std::uint8_t>* top_ = nullptr;  // the column's pixel in the viewport's top row
    std::uint32_t rows_ = 0;                    // 0 for a column outside the viewport
};

struct SweepPath {
    // world_to_pixel's two axes for the world window.
    [[nodiscard]] static Screen::AxisMapping window_columns(const Screen& screen) {
        return screen.window_columns();
    }
    [[nodiscard]] static Screen::AxisMapping window_rows(const Screen& screen) {
        return screen.window_rows();
    }

    [[nodiscard]] static ColumnPlotter column_plotter(Screen& screen, std::int32_t x) {
        ColumnPlotter plotter;
        plotter.screen_ = &screen;
        const Viewport& v = screen.viewport_;
        if (x >= v.left && x <= v.right) {
            plotter.top_ = &screen.pixels_[Screen::pixel_index(x, v.top)];
            plotter.rows_ = static_cast<std::uint32_t>(v.bottom - v.top + 1);
        }
        return plotter;
    }

    // Where the last plotted point of a column stands, as plot_point leaves it.
    static void set_current_point(Screen& screen, PixelPoint p) { screen.current_point_ = p; }
};

}  // namespace talwern
