// The iterate of an orbit with either extended type against the bare x87
// chain: the same 151 values of c (the start range), 32767 iterates each,
// x = x*x + c stored to double with the program's store (the x87's long
// double, and the software type) beside the chain compiled plainly. Each
// round times all three in turn; the figures are the medians and the best
// of the rounds' time ratios, iterate over chain.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "chain_limit.hpp"
#include "headless_parts.hpp"
#include "services/numbers/soft_extended.hpp"
#include "sweep_figures.hpp"

namespace talwern::bench {
namespace {

const PlotParameters iterate_parameters = sweep_parameters(50, 32767);

// The orbit as the program stores it; Format is the extended type.
template <class Format>
double stored_orbit(double c, int iterates) {
    double x = 0;
    for (int j = 0; j < iterates; ++j) x = static_cast<double>(static_cast<Format>(x) * x + c);
    return x;
}

template <class Chain>
double over_columns(const PlotParameters& p, Chain&& chain) {
    double sum = 0;
    stepped_loop(p.xhigh, p.xlow, p.c_step, [&](double c) { sum += chain(c, p.to); });
    return sum;
}

void report(benchmark::State& state, const char* name, const std::vector<double>& ratios) {
    state.counters[std::string(name) + "_median"] = median(ratios);
    state.counters[std::string(name) + "_best"] = *std::min_element(ratios.begin(), ratios.end());
}

void iterate_against_bare(benchmark::State& state) {
    const PlotParameters& p = iterate_parameters;
    std::vector<double> x87_ratios, soft_ratios;
    for (auto _ : state) {
        const double bare = seconds_of([&] { benchmark::DoNotOptimize(over_columns(p, bare_chain)); });
        const double x87 =
            seconds_of([&] { benchmark::DoNotOptimize(over_columns(p, stored_orbit<Extended>)); });
        const double soft =
            seconds_of([&] { benchmark::DoNotOptimize(over_columns(p, stored_orbit<SoftExtended>)); });
        x87_ratios.push_back(x87 / bare);
        soft_ratios.push_back(soft / bare);
    }
    report(state, "extended", x87_ratios);
    report(state, "soft", soft_ratios);
}

BENCHMARK(iterate_against_bare)->Name("iterate")->Iterations(9)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace talwern::bench
