// talwern-replay as a user starts it, from process start to its end: the
// default sweep script on standard input, its outputs thrown away. What
// counts is the process time of the child (user and system, from wait4) and
// its peak resident memory.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>

extern char** environ;

namespace talwern::bench {
namespace {

constexpr std::string_view default_sweep_script = "go\n{idle}";

struct ChildRun {
    bool ran = false;
    int status = 0;
    double process_s = 0;
    double peak_rss_mib = 0;
};

double seconds(const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6;
}

ChildRun run_replay_child(const char* path, std::string_view script) {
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

// The iteration time is the child's process time; its peak memory is the
// largest seen over the runs.
void replay_default_sweep(benchmark::State& state) {
    const char* path = replay_path();
    if (path == nullptr) {
        state.SkipWithError("talwern-replay was not built; set TALWERN_REPLAY to its path");
        return;
    }
    double peak = 0;
    for (auto _ : state) {
        const ChildRun run = run_replay_child(path, default_sweep_script);
        if (!run.ran || !WIFEXITED(run.status) || WEXITSTATUS(run.status) != 0) {
            state.SkipWithError("talwern-replay did not run to its end with status 0");
            return;
        }
        state.SetIterationTime(run.process_s);
        peak = std::max(peak, run.peak_rss_mib);
    }
    state.counters["peak_rss_mib"] = peak;
}

BENCHMARK(replay_default_sweep)
    ->Name("replay/default_sweep")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.2);

}  // namespace
}  // namespace talwern::bench
