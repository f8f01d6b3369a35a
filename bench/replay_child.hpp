// bench/replay_child.hpp
//
// talwern-replay as a user starts it, from process start to its end, the
// script on its standard input, its outputs thrown away: its status, its
// process time (user and system, from wait4), its wall time and its peak
// resident memory.
#pragma once
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <string_view>

extern char** environ;

namespace talwern::bench {

struct ChildRun {
    bool ran = false;
    int status = 0;
    double process_s = 0;
    double wall_s = 0;
    double peak_rss_mib = 0;
};

inline double seconds(const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6;
}

inline ChildRun run_replay_child(const char* path, std::string_view script) {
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

inline const char* replay_path() {
    if (const char* path = std::getenv("TALWERN_REPLAY")) return path;
#ifdef TALWERN_REPLAY_PATH
    return TALWERN_REPLAY_PATH;
#else
    return nullptr;
#endif
}

// Runs the script through the runner; false, with the benchmark skipped,
// when the runner is missing or does not end with status 0.
inline bool run_to_its_end(benchmark::State& state, std::string_view script, ChildRun& run) {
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

}  // namespace talwern::bench
