// src/plot/plot_frame.hpp
//
// The plot area of every full redraw: the viewport and world window that the
// sweep plots through, the frame, ticks on all four edges, and the numeric
// labels under and to the right of the plot. Ticks and labels are placed by
// stepped loops, so a range whose fifths add up to a little more than its
// end gets one tick and one label fewer on that axis.
#pragma once
#include "parameters/plot_parameters.hpp"
#include "services/screen/screen.hpp"

namespace talwern {

void draw_plot_frame(Screen& screen, const PlotParameters& parameters);

}  // namespace talwern
