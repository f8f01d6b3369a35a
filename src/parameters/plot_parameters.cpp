/*
 * Derives tick lengths and the sweep step, widening each range to Extended before subtracting.
 */
#include "parameters/plot_parameters.hpp"

#include "services/numbers/numeric.hpp"

namespace talwern {

void compute_tick_lengths(PlotParameters& p) {
    p.tick_dy = store_double(divide(static_cast<Extended>(p.yhigh) - p.ylow, 40));
    p.tick_dx = store_double(divide(static_cast<Extended>(p.xhigh) - p.xlow, 40));
}

// By default -2.25 / 150 = -0.015: c runs downwards.
void compute_sweep_step(PlotParameters& p) {
    p.c_step = store_double(divide(static_cast<Extended>(p.xlow) - p.xhigh, p.npts));
}

}  // namespace talwern
