// src/plot/private/worker_pool.hpp
//
// The sweep's worker threads, started when a sweep first wants them and kept
// for the next ones: starting a thread costs tens of microseconds, as much
// as a short sweep takes on many cores. Between sweeps they sleep. Each job
// runs on the cores that the thread which started it may use, as threads
// started by it would.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <sched.h>
#endif

namespace talwern {

class WorkerPool {
public:
    // The process's pool, joined at its exit.
    static WorkerPool& shared();

    WorkerPool() = default;
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Runs `job` once on each of `count` workers, starting those the pool
    // lacks, and returns at once; how many run it (fewer where no more
    // threads can be had). The job before must have been waited for.
    unsigned start(unsigned count, std::function<void()> job);
    // Waits until every worker of the job has come back from it.
    void wait();

private:
    void serve(unsigned index);

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    std::vector<std::thread> threads_;
    std::function<void()> job_;
    std::uint64_t job_number_ = 0;
    unsigned wanted_ = 0;   // workers 0 ... wanted - 1 run the job
    unsigned running_ = 0;  // of them, those not back yet
    bool stopping_ = false;
#if defined(__linux__)
    cpu_set_t cores_{};
#endif
};

}  // namespace talwern
