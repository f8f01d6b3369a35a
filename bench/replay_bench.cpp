// talwern-replay as a user starts it, from process start to its end, the
// script on standard input, its outputs thrown away. What counts is the
// process time of the child (user and system, from wait4), its wall time
// and its peak resident memory: for the default sweep and the heavy one
// (the largest are held against the x87's limit in x87_limit_bench.cpp).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string_view>

#include "replay_child.hpp"

namespace talwern::bench {
namespace {

constexpr std::string_view default_sweep_script = "go\n{idle}";

// Times the script's runs by one of the child's clocks; its peak memory is
// the largest seen over the runs.
void time_replay(benchmark::State& state, std::string_view script, double ChildRun::*seconds) {
    double peak = 0;
    for (auto _ : state) {
        ChildRun run;
        if (!run_to_its_end(state, script, run)) return;
        state.SetIterationTime(run.*seconds);
        peak = std::max(peak, run.peak_rss_mib);
    }
    state.counters["peak_rss_mib"] = peak;
}

// The default sweep by the child's process time.
void replay_default_sweep(benchmark::State& state) {
    time_replay(state, default_sweep_script, &ChildRun::process_s);
}

BENCHMARK(replay_default_sweep)
    ->Name("replay/default_sweep")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.2);

// Peak memory of the heavy sweep through the runner, beside the largest's:
// about the same whatever npts and to are.
void replay_heavy_sweep(benchmark::State& state) {
    time_replay(state, "npts\n1000\nto\n32767\ngo\n{idle}", &ChildRun::wall_s);
}

BENCHMARK(replay_heavy_sweep)
    ->Name("replay/heavy_sweep")
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace talwern::bench
