// bench/fewest_iterates.hpp
//
// The fewest iterates that any exact method of plotting a sweep must
// compute: each column's orbit up to its first exact repeat, or all its
// iterates where none comes. A repeat needs no more: the points after it
// go round the cycle already computed.
#pragma once
#include <cstdint>

#include "parameters/plot_parameters.hpp"

namespace talwern::bench {

// Counted on every core the bench may use: some seconds of one core for
// the largest sweeps.
std::int64_t fewest_iterates(const PlotParameters& p);

}  // namespace talwern::bench
