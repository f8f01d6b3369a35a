/*
 * The start view is read from a default-constructed PlotParameters, with no numbers repeated here.
 */
#include "navigation/plot_bounds.hpp"

#include "parameters/plot_parameters.hpp"

namespace talwern {

PromptParameters start_parameters() {
    const PlotParameters p;
    return {p.xlow, p.xhigh, p.ylow, p.yhigh, p.npts, p.from, p.to};
}

}  // namespace talwern
