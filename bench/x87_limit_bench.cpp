// The sweep held against the processor's own limit, the x87's iterate over
// independent lanes with nothing else in the loop (bench/x87_limit.cpp):
// - limit/lanes/N: that loop over N lanes on one core, N = 1 ... 32, the
//   best ns per iterate of five runs;
// - against/SWEEP/CORES: the sweep through talwern-replay as a user runs
//   it, its wall time less that of a run that only stops, against the
//   limit's time for the sweep's fewest iterates (bench/fewest_iterates.hpp)
//   on the same cores: the limit's loop run on all of them at once, side
//   by side with the sweep in every round. The
//   figures are the median of the rounds' ratios (the limit's seconds over
//   the sweep's, so 1 is the limit itself) and the ratio of the fastest of
//   each.
#include <benchmark/benchmark.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <limits>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "fewest_iterates.hpp"
#include "headless_parts.hpp"
#include "pinned.hpp"
#include "replay_child.hpp"
#include "sweep_figures.hpp"
#include "x87_limit.hpp"

namespace talwern::bench {
namespace {

// The limit's lanes on many cores: past the knee of the lanes' table the
// time per iterate stays flat, so one count well past it serves any core.
constexpr int lanes_on_cores = 24;

void limit_lanes(benchmark::State& state) {
    const Pinned pinned(1);
    const int lanes = static_cast<int>(state.range(0));
    constexpr long iterates = 1L << 24;
    const long steps = iterates / lanes;
    double best = std::numeric_limits<double>::infinity();
    for (auto _ : state) {
        const double seconds = seconds_of([&] { benchmark::DoNotOptimize(x87_lanes(lanes, steps)); });
        best = std::min(best, seconds);
    }
    state.counters["ns_per_iterate"] = best * 1e9 / static_cast<double>(steps * lanes);
}

BENCHMARK(limit_lanes)
    ->Name("limit/lanes")
    ->DenseRange(1, most_limit_lanes)
    ->Iterations(5)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// The cores this thread may run on.
std::vector<int> allowed_cores() {
    cpu_set_t set;
    std::vector<int> cores;
    if (sched_getaffinity(0, sizeof set, &set) != 0) return cores;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &set)) cores.push_back(cpu);
    return cores;
}

// The limit's loop on every allowed core at once, a thread for each,
// started together and dealing themselves its work in short pieces, as the
// sweep's workers deal themselves columns: a core that another process
// slows does less of it, rather than holding up the end. Seconds per
// iterate of them all, from the start to the last one's end.
double limit_seconds_per_iterate() {
    const auto cores = static_cast<long>(allowed_cores().size());
    constexpr long piece = 1L << 16;
    const long pieces = 64 * std::max(1L, cores);
    std::atomic<long> dealt{0};
    std::atomic<long> ready{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (long t = 0; t < cores; ++t) {
        threads.emplace_back([&] {
            ready.fetch_add(1);
            while (!go.load()) {
            }
            while (dealt.fetch_add(1) < pieces) benchmark::DoNotOptimize(x87_lanes(lanes_on_cores, piece));
        });
    }
    while (ready.load() < cores) {
    }
    const double seconds = seconds_of([&] {
        go.store(true);
        for (std::thread& thread : threads) thread.join();
    });
    return seconds / static_cast<double>(pieces * piece * lanes_on_cores);
}

struct SweepKind {
    const char* name;
    double xhigh;
    double xlow;
    std::int16_t npts;
    std::int16_t to;
};
// chaotic-largest: c from -1.5 to -2, where nearly every orbit is chaotic
// and runs all its iterates; largest: the start range; chaotic-2048: the
// first at a sixteenth of the iterates, to show the cost of each column.
constexpr SweepKind kinds[] = {{"chaotic-largest", -1.5, -2.0, 32767, 32767},
                               {"largest", 0.25, -2.0, 32767, 32767},
                               {"chaotic-2048", -1.5, -2.0, 32767, 2048}};

PlotParameters parameters_of(const SweepKind& kind) {
    PlotParameters p;
    p.xhigh = kind.xhigh;
    p.xlow = kind.xlow;
    p.npts = kind.npts;
    p.to = kind.to;
    compute_tick_lengths(p);
    compute_sweep_step(p);
    return p;
}

std::string script_of(const SweepKind& kind) {
    return "xlow\n" + std::to_string(kind.xlow) + "\nxhigh\n" + std::to_string(kind.xhigh) + "\nnpts\n" +
           std::to_string(kind.npts) + "\nto\n" + std::to_string(kind.to) + "\ngo\n{idle}";
}

std::int64_t fewest_of(const SweepKind& kind) {
    static std::map<std::string, std::int64_t> counted;
    const auto found = counted.find(kind.name);
    if (found != counted.end()) return found->second;
    return counted[kind.name] = fewest_iterates(parameters_of(kind));
}

void sweep_against_limit(benchmark::State& state) {
    const SweepKind& kind = kinds[state.range(0)];
    const std::int64_t fewest = fewest_of(kind);
    const Pinned pinned(static_cast<int>(state.range(1)));
    if (!pinned.ok()) {
        state.SkipWithError("the machine has fewer cores");
        return;
    }
    const std::string script = script_of(kind);
    Rounds rounds;
    double peak = 0;
    for (auto _ : state) {
        const double limit = limit_seconds_per_iterate() * static_cast<double>(fewest);
        ChildRun stop;
        ChildRun sweep;
        if (!run_to_its_end(state, "{idle}", stop) || !run_to_its_end(state, script, sweep)) return;
        const double seconds = sweep.wall_s - stop.wall_s;
        state.SetIterationTime(seconds);
        rounds.add(limit, seconds);
        peak = std::max(peak, sweep.peak_rss_mib);
    }
    rounds.report(state, static_cast<double>(fewest));
    state.counters["fewest_iterates"] = static_cast<double>(fewest);
    state.counters["peak_rss_mib"] = peak;
    state.counters["cores"] = pinned.cores();
}

void sweep_kinds(benchmark::internal::Benchmark* benchmark) {
    for (int kind = 0; kind < 3; ++kind)
        for (const int cores : {1, 2, 0}) benchmark->Args({kind, cores});
}

BENCHMARK(sweep_against_limit)
    ->Name("against")
    ->Apply(sweep_kinds)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace talwern::bench
