// The heavy sweep (npts 1000, from 50, to 32767, the start range: 1001
// columns of 32767 iterates) against the bare chain over the same values
// of c and the same count of iterates. The two take turns in each round,
// so that a round's ratio compares runs made side by side; the figures are
// the median and the best of the rounds' ratios. The sweep runs on every
// core the bench may use, and pinned to 2, 4 and 8 of them.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "chain_limit.hpp"
#include "headless_parts.hpp"
#include "pinned.hpp"
#include "plot/orbit_run.hpp"
#include "plot/private/orbits_ahead.hpp"
#include "sweep_figures.hpp"

namespace talwern::bench {
namespace {

const PlotParameters heavy_sweep_parameters = sweep_parameters(50, 32767, 1000);

void heavy_sweep(benchmark::State& state) {
    const Pinned pinned(static_cast<int>(state.range(0)));
    if (!pinned.ok()) {
        state.SkipWithError("the machine has fewer cores");
        return;
    }
    const PlotParameters& p = heavy_sweep_parameters;
    PlotOnScreen plot(p);
    Rounds rounds;
    for (auto _ : state) {
        const double bare = seconds_of([&] { benchmark::DoNotOptimize(bare_sweep(p, 1)); });
        const double sweep = seconds_of([&] {
            SilentKeys keys;
            TonePlayer tones(keys.clock, plot.sound);
            run_orbits(*plot.screen, keys.keyboard, tones, p);
        });
        rounds.add(bare, sweep);
    }
    rounds.report(state, static_cast<double>(iterates_of(p)));
    state.counters["cores"] = pinned.cores();
    state.counters["workers"] = sweep_workers(p);
}

BENCHMARK(heavy_sweep)
    ->Name("sweep/heavy")
    ->Arg(0)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Iterations(9)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace talwern::bench
