// talwern-replay as a user starts it, from process start to its end, the
// script on standard input, its outputs thrown away. What counts is the
// process time of the child (user and system, from wait4), its wall time
// and its peak resident memory: for the default sweep, and for the largest
// one (npts 32767, to 32767: 32768 columns of 32767 iterates, 1.07e9 polls)
// against the bare chain over its columns.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <string_view>

#include "headless_parts.hpp"
#include "pinned.hpp"
#include "sweep_figures.hpp"

extern char** environ;

namespace talwern::bench {
namespace {

constexpr std::string_view default_sweep_script = "go\n{idle}";

struct ChildRun {
    bool ran = false;
    int status = 0;
    double process_s = 0;
    double wall_s = 0;
    double peak_rss_mib = 0;
};

double seconds(const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6;
}

ChildRun run_replay_child(const char* path, std::string_view script) {
    const auto start = std::chrono::steady_clock::now();
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_ends[0], STDIN_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipe_ends[0]);
    posix_spawn_file_actions_addclose(&actions, pipe_ends[1]);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::string program(path);
    char* argv[] = {program.data(), nullptr};
    pid_t child = 0;
    const int spawned = posix_spawn(&child, path, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipe_ends[0]);
    if (spawned == 0) {
        const ssize_t written = write(pipe_ends[1], script.data(), script.size());
        static_cast<void>(written);
    }
    close(pipe_ends[1]);
    if (spawned != 0) return {};
    ChildRun run;
    rusage usage{};
    if (wait4(child, &run.status, 0, &usage) != child) return {};
    run.ran = true;
    run.wall_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.process_s = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    run.peak_rss_mib = static_cast<double>(usage.ru_maxrss) / 1024.0;  // ru_maxrss counts KiB
    return run;
}

const char* replay_path() {
    if (const char* path = std::getenv("TALWERN_REPLAY")) return path;
#ifdef TALWERN_REPLAY_PATH
    return TALWERN_REPLAY_PATH;
#else
    return nullptr;
#endif
}

// Runs the script through the runner; false, with the benchmark skipped,
// when the runner is missing or does not end with status 0.
bool run_to_its_end(benchmark::State& state, std::string_view script, ChildRun& run) {
    const char* path = replay_path();
    if (path == nullptr) {
        state.SkipWithError("talwern-replay was not built; set TALWERN_REPLAY to its path");
        return false;
    }
    run = run_replay_child(path, script);
    if (!run.ran || !WIFEXITED(run.status) || WEXITSTATUS(run.status) != 0) {
        state.SkipWithError("talwern-replay did not run to its end with status 0");
        return false;
    }
    return true;
}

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

// The largest sweep, its wall time against the bare chain's. The bare chain
// takes some eight seconds over all 32768 columns, so each round times it
// over every 32nd column, side by side with the sweep, and counts it 32
// times: an orbit's chain takes the same time whatever its c.
constexpr std::string_view largest_sweep_script = "npts\n32767\nto\n32767\ngo\n{idle}";
constexpr std::int64_t bare_sample = 32;

void replay_largest_sweep(benchmark::State& state) {
    const Pinned pinned(static_cast<int>(state.range(0)));
    if (!pinned.ok()) {
        state.SkipWithError("the machine has fewer cores");
        return;
    }
    const PlotParameters largest = sweep_parameters(50, 32767, 32767);
    Rounds rounds;
    double peak = 0;
    for (auto _ : state) {
        const double bare =
            bare_sample * seconds_of([&] { benchmark::DoNotOptimize(bare_sweep(largest, bare_sample)); });
        ChildRun run;
        if (!run_to_its_end(state, largest_sweep_script, run)) return;
        state.SetIterationTime(run.wall_s);
        rounds.add(bare, run.wall_s);
        peak = std::max(peak, run.peak_rss_mib);
    }
    rounds.report(state, static_cast<double>(iterates_of(largest)));
    state.counters["peak_rss_mib"] = peak;
    state.counters["cores"] = pinned.cores();
}

BENCHMARK(replay_largest_sweep)
    ->Name("replay/largest_sweep")
    ->Arg(0)
    ->Arg(4)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Peak memory of the heavy sweep through the runner, beside the largest's:
// the same whatever npts and to are.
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
