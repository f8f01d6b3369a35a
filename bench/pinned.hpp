// bench/pinned.hpp
//
// Runs a benchmark on fewer cores than the machine has, as taskset would:
// the calling thread, and every thread it starts, may use only the first
// `cores` of the cores it was allowed. The sweep counts its workers from
// the same mask.
#pragma once
#include <sched.h>

namespace talwern::bench {

class Pinned {
public:
    // 0 keeps every core.
    explicit Pinned(int cores) {
        if (sched_getaffinity(0, sizeof saved_, &saved_) != 0) return;
        cores_ = CPU_COUNT(&saved_);
        if (cores == 0) {
            ok_ = true;
            return;
        }
        if (cores > cores_) return;
        cpu_set_t fewer;
        CPU_ZERO(&fewer);
        int taken = 0;
        for (int cpu = 0; cpu < CPU_SETSIZE && taken < cores; ++cpu) {
            if (!CPU_ISSET(cpu, &saved_)) continue;
            CPU_SET(cpu, &fewer);
            ++taken;
        }
        ok_ = sched_setaffinity(0, sizeof fewer, &fewer) == 0;
        if (ok_) {
            cores_ = cores;
            restore_ = true;
        }
    }
    ~Pinned() {
        if (restore_) sched_setaffinity(0, sizeof saved_, &saved_);
    }
    Pinned(const Pinned&) = delete;
    Pinned& operator=(const Pinned&) = delete;

    // Whether the benchmark runs on as many cores as it asked for.
    [[nodiscard]] bool ok() const { return ok_; }
    [[nodiscard]] int cores() const { return cores_; }

private:
    cpu_set_t saved_{};
    int cores_ = 0;
    bool ok_ = false;
    bool restore_ = false;
};

}  // namespace talwern::bench
