// Where the plot of a view puts a value, worked out apart from the
// program's code from how the world window maps a coordinate: each bound
// rounded to single precision and put in order, the scale W / (max - min)
// kept as a double (W = 450 columns, H = 222 rows), the coordinate's offset
// from the window's edge times the scale rounded to the nearest pixel, a
// half to the even one.
#pragma once
#include <algorithm>
#include <cmath>

#include "navigation/plot_bounds.hpp"

namespace talwern::testing {

inline int reference_column(const PlotBounds& view, double c) {
    const float a = static_cast<float>(view.xlow), b = static_cast<float>(view.xhigh);
    const long double low = std::min(a, b), high = std::max(a, b);
    const auto scale = static_cast<double>(450.0L / (high - low));
    return 50 + static_cast<int>(std::nearbyint((static_cast<float>(c) - low) * scale));
}

inline int reference_row(const PlotBounds& view, double x) {
    const float a = static_cast<float>(view.ylow), b = static_cast<float>(view.yhigh);
    const long double low = std::min(a, b), high = std::max(a, b);
    const auto scale = static_cast<double>(222.0L / (high - low));
    return static_cast<int>(std::nearbyint((high - static_cast<float>(x)) * scale));
}

}  // namespace talwern::testing
