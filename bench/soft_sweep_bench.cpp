// The heavy sweep (npts 1000, from 50, to 32767) with the software extended
// type and with the x87's, each against the bare x87 chain over the same
// values of c and iterates. The three take turns in each round; the
// figures are the medians and the best of the rounds' ratios, chain time
// over sweep time, and the software type's speed against the x87's. On
// every core the bench may use, and pinned to 2.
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

constexpr int npts = 1000;
constexpr int from = 50;
constexpr int to = 32767;

void soft_sweep(benchmark::State& state) {
    const Pinned pinned(static_cast<int>(state.range(0)));
    if (!pinned.ok()) {
        state.SkipWithError("the machine has fewer cores");
        return;
    }
    const PlotParameters p = sweep_parameters(from, to, npts);
    PlotOnScreen plot(p);
    std::vector<double> x87_ratios, soft_ratios, soft_to_x87, x87_times, soft_times;
    for (auto _ : state) {
        const double bare = seconds_of([&] { benchmark::DoNotOptimize(bare_sweep(p, 1)); });
        const double x87 = seconds_of([&] {
            SilentKeys keys;
            TonePlayer tones(keys.clock, plot.sound);
            run_orbits(*plot.screen, keys.keyboard, tones, p);
        });
        const double soft = soft_program_bench::sweep_seconds(npts, from, to);
        x87_ratios.push_back(bare / x87);
        soft_ratios.push_back(bare / soft);
        soft_to_x87.push_back(x87 / soft);
        x87_times.push_back(x87);
        soft_times.push_back(soft);
    }
    state.counters["x87_median"] = median(x87_ratios);
    state.counters["x87_best"] = *std::max_element(x87_ratios.begin(), x87_ratios.end());
    state.counters["soft_median"] = median(soft_ratios);
    state.counters["soft_best"] = *std::max_element(soft_ratios.begin(), soft_ratios.end());
    // The software type's speed against the x87's, side by side.
    state.counters["soft_x87_median"] = median(soft_to_x87);
    state.counters["soft_x87_best"] = *std::min_element(x87_times.begin(), x87_times.end()) /
                                      *std::min_element(soft_times.begin(), soft_times.end());
    state.counters["cores"] = pinned.cores();
}

BENCHMARK(soft_sweep)
    ->Name("sweep/soft")
    ->Arg(0)
    ->Arg(2)
    ->Iterations(5)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace talwern::bench
