// The whole sweep (polls, points, pixels) against the limit of its
// computation, bench/openmp_limit.cpp, run as a process of its own on the
// same cores: the heavy sweep (npts 1000, from 50, to 32767, the start
// ranges), the largest (npts 32767) and a chaotic one (c from -2 to -1.9,
// npts 1000), each on one core, on two and on every core the bench may use.
// The two take turns in each round, the limit's figure the fastest of a few
// runs of its loop; the figures are the median of the rounds' speed ratios
// (the limit's seconds over the sweep's) and the ratio of the fastest of
// each. Beside them the heavy sweep on two cores against
// itself on one.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "headless_parts.hpp"
#include "pinned.hpp"
#include "plot/orbit_run.hpp"
#include "sweep_figures.hpp"

extern char** environ;

namespace talwern::bench {
namespace {

// The limit runs its loop `rounds` times and reports the fastest.
struct SweepKind {
    const char* name;
    double xhigh;
    double xlow;
    std::int16_t npts;
    int rounds;
};
constexpr SweepKind kinds[] = {
    {"heavy", 0.25, -2.0, 1000, 5}, {"largest", 0.25, -2.0, 32767, 3}, {"chaotic", -1.9, -2.0, 1000, 5}};
constexpr std::int16_t from = 50;
constexpr std::int16_t to = 32767;

PlotParameters parameters_of(const SweepKind& kind) {
    PlotParameters p = sweep_parameters(from, to, kind.npts);
    p.xhigh = kind.xhigh;
    p.xlow = kind.xlow;
    compute_tick_lengths(p);
    compute_sweep_step(p);
    return p;
}

// The limit's best seconds over the sweep's values, from its own report;
// nothing when it could not be run.
std::optional<double> limit_seconds(const SweepKind& kind) {
#ifdef TALWERN_OPENMP_LIMIT_PATH
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0) return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipe_ends[0]);
    posix_spawn_file_actions_addclose(&actions, pipe_ends[1]);
    std::vector<std::string> words = {TALWERN_OPENMP_LIMIT_PATH, std::to_string(kind.xhigh),
                                      std::to_string(kind.xlow), std::to_string(kind.npts),
                                      std::to_string(to),        std::to_string(kind.rounds)};
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipe_ends[1]);
    std::string out;
    char buffer[256];
    for (ssize_t got; spawned == 0 && (got = read(pipe_ends[0], buffer, sizeof buffer)) > 0;)
        out.append(buffer, static_cast<std::size_t>(got));
    close(pipe_ends[0]);
    int status = 0;
    if (spawned != 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    double seconds = 0;
    if (std::sscanf(out.c_str(), "%lf", &seconds) != 1) return std::nullopt;
    return seconds;
#else
    static_cast<void>(kind);
    return std::nullopt;
#endif
}

double sweep_seconds(const PlotParameters& p, PlotOnScreen& plot) {
    return seconds_of([&] {
        SilentKeys keys;
        TonePlayer tones(keys.clock, plot.sound);
        run_orbits(*plot.screen, keys.keyboard, tones, p);
    });
}

void sweep_against_limit(benchmark::State& state) {
    const SweepKind& kind = kinds[state.range(0)];
    const Pinned pinned(static_cast<int>(state.range(1)));
    if (!pinned.ok()) {
        state.SkipWithError("the machine has fewer cores");
        return;
    }
    const PlotParameters p = parameters_of(kind);
    PlotOnScreen plot(p);
    Rounds rounds;
    for (auto _ : state) {
        const std::optional<double> limit = limit_seconds(kind);
        if (!limit) {
            state.SkipWithError("the OpenMP limit was not built or did not run");
            return;
        }
        rounds.add(*limit, sweep_seconds(p, plot));
    }
    rounds.report(state, static_cast<double>(iterates_of(p)));
    state.counters["cores"] = pinned.cores();
}

BENCHMARK(sweep_against_limit)
    ->Name("limit")
    ->ArgsProduct({{0, 2}, {1, 2, 0}})
    ->Iterations(9)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(sweep_against_limit)
    ->Name("limit")
    ->ArgsProduct({{1}, {1, 2, 0}})
    ->Iterations(5)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// The heavy sweep on two cores against itself on one, taking turns.
void two_cores_against_one(benchmark::State& state) {
    const PlotParameters p = parameters_of(kinds[0]);
    PlotOnScreen plot(p);
    Rounds rounds;
    for (auto _ : state) {
        double one = 0;
        double two = 0;
        {
            const Pinned pinned(1);
            one = sweep_seconds(p, plot);
        }
        const Pinned pinned(2);
        if (!pinned.ok()) {
            state.SkipWithError("the machine has fewer than two cores");
            return;
        }
        two = sweep_seconds(p, plot);
        rounds.add(one, two);
    }
    rounds.report(state, static_cast<double>(iterates_of(p)));
}

BENCHMARK(two_cores_against_one)
    ->Name("cores/heavy")
    ->Iterations(9)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace talwern::bench
