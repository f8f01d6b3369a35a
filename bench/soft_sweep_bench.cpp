// The chaotic-largest sweep (c from -1.5 to -2, npts 32767, to 32767) with
// the software extended type and with the x87's, on one core, in turn in
// each round: the software type's speed against the x87's, the median of
// the rounds' ratios (x87 time over software time) and the ratio of the
// fastest of each.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "headless_parts.hpp"
#include "pinned.hpp"
#include "plot/orbit_run.hpp"
#include "soft_sweep.hpp"
#include "sweep_figures.hpp"

namespace talwern::bench {
namespace {

constexpr double xhigh = -1.5;
constexpr double xlow = -2.0;
constexpr int npts = 32767;
constexpr int from = 50;
constexpr int to = 32767;

void soft_sweep(benchmark::State& state) {
    const Pinned pinned(1);
    PlotParameters p = sweep_parameters(from, to, npts);
    p.xhigh = xhigh;
    p.xlow = xlow;
    compute_tick_lengths(p);
    compute_sweep_step(p);
    PlotOnScreen plot(p);
    std::vector<double> soft_to_x87, x87_times, soft_times;
    for (auto _ : state) {
        const double x87 = seconds_of([&] {
            SilentKeys keys;
            TonePlayer tones(keys.clock, plot.sound);
            run_orbits(*plot.screen, keys.keyboard, tones, p);
        });
        const double soft = soft_program_bench::sweep_seconds(xhigh, xlow, npts, from, to);
        soft_to_x87.push_back(x87 / soft);
        x87_times.push_back(x87);
        soft_times.push_back(soft);
    }
    state.counters["x87_s_median"] = median(x87_times);
    state.counters["soft_s_median"] = median(soft_times);
    state.counters["soft_x87_median"] = median(soft_to_x87);
    state.counters["soft_x87_best"] = *std::min_element(x87_times.begin(), x87_times.end()) /
                                      *std::min_element(soft_times.begin(), soft_times.end());
    state.counters["cores"] = pinned.cores();
}

BENCHMARK(soft_sweep)->Name("sweep/soft")->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace talwern::bench
