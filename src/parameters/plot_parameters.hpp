// src/parameters/plot_parameters.hpp
//
// The seven parameters the user edits, and the three values derived from
// them. The derived values are recomputed at fixed points of the main cycle,
// never when a parameter changes: the ticks at every full redraw, the sweep
// step at every status refresh. Each is one division in the extended format,
// rounded once as it is stored, so every user of the parameters (the main
// cycle, the benchmarks) takes them from here rather than dividing again.
#pragma once
#include <cstdint>

namespace talwern {

struct PlotParameters {
    double xlow = -2.0;       // c at the left edge; the sweep's last c
    double xhigh = 0.25;      // c at the right edge; the sweep's first c
    double ylow = -4.0;       // x at the bottom edge
    double yhigh = 4.0;       // x at the top edge
    std::int16_t npts = 150;  // steps of c across the range
    std::int16_t from = 50;   // iterates 1 ... from are not plotted
    std::int16_t to = 75;     // iterates computed for each c

    double tick_dx = 0;  // (xhigh - xlow) / 40: length of the ticks on the left and right edges
    double tick_dy = 0;  // (yhigh - ylow) / 40: length of the ticks on the top and bottom edges
    double c_step = 0;   // (xlow - xhigh) / npts: the sweep's step
};

// The full redraw's: tick_dy, then tick_dx.
void compute_tick_lengths(PlotParameters& p);

// The status refresh's: c_step. An npts of 0 is a division fault.
void compute_sweep_step(PlotParameters& p);

}  // namespace talwern
