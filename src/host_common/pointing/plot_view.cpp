/*
 * Takes the start values from a default-constructed PlotParameters instead of repeating them here.
 */
#include "host_common/pointing/plot_view.hpp"

#include "parameters/plot_parameters.hpp"

namespace talwern {

PromptView start_view() {
    const PlotParameters p;
    return {p.xlow, p.xhigh, p.ylow, p.yhigh, p.npts, p.from, p.to};
}

}  // namespace talwern
