// The sweep against its limit. Both walk the same 151 values of c with the
// same stepped loop and make the same 32767 iterations of each orbit; the
// bare recurrence does nothing else, the sweep also polls the keyboard once
// per iterate and plots every iterate after the 50th.
#include <benchmark/benchmark.h>

#include "headless_parts.hpp"
#include "plot/orbit_run.hpp"

namespace talwern::bench {
namespace {

const PlotParameters long_sweep = sweep_parameters(50, 32767);

std::int64_t iterations_of(const PlotParameters& p) {
    std::int64_t columns = 0;
    stepped_loop(p.xhigh, p.xlow, p.c_step, [&](double) { ++columns; });
    return columns * p.to;
}

void sweep(benchmark::State& state) {
    PlotOnScreen plot(long_sweep);
    for (auto _ : state) {
        SilentKeys keys;
        TonePlayer tones(keys.clock, plot.sound);
        run_orbits(*plot.screen, keys.keyboard, tones, long_sweep);
    }
    state.SetItemsProcessed(state.iterations() * iterations_of(long_sweep));
}

// x = x*x + c formed in extended precision and stored as a double, as the
// sweep stores it: the one dependency chain that a column cannot avoid.
double bare_recurrence(const PlotParameters& p) {
    double last = 0;
    stepped_loop(p.xhigh, p.xlow, p.c_step, [&](double c) {
        double x = 0;
        for (std::int32_t j = 1; j <= p.to; ++j) x = store_double(static_cast<Extended>(x) * x + c);
        last += x;
    });
    return last;
}

void bare(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(bare_recurrence(long_sweep));
    state.SetItemsProcessed(state.iterations() * iterations_of(long_sweep));
}

BENCHMARK(sweep)
    ->Name("sweep")
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly();
BENCHMARK(bare)
    ->Name("bare")
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly();

}  // namespace
}  // namespace talwern::bench
