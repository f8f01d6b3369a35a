/*
 * Hands one job at a time to sleeping threads, with a single mutex guarding the state they share.
 * A start publishes the job under a new number and wakes the threads; each worker the job wants
 * copies it out, runs it unlocked and then counts itself back. The last one back releases the
 * waiter.
 */
#include "plot/private/worker_pool.hpp"

#include <algorithm>
#include <system_error>

namespace talwern {

WorkerPool& WorkerPool::shared() {
    static WorkerPool pool;
    return pool;
}

WorkerPool::~WorkerPool() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& thread : threads_) thread.join();
}

unsigned WorkerPool::start(unsigned count, std::function<void()> job) {
    std::unique_lock lock(mutex_);
    while (threads_.size() < count) {
        try {
            const auto index = static_cast<unsigned>(threads_.size());
            // The new thread blocks on the mutex held here until the job is published, so its
            // `last_job` of 0 meets a number of at least 1.
            threads_.emplace_back([this, index] { serve(index); });
        } catch (const std::system_error&) {
            break;  // those there are serve
        }
    }
#if defined(__linux__)
    // An empty set marks a failed query; the workers then keep the cores they have.
    if (sched_getaffinity(0, sizeof cores_, &cores_) != 0) CPU_ZERO(&cores_);
#endif
    job_ = std::move(job);
    wanted_ = std::min(count, static_cast<unsigned>(threads_.size()));
    running_ = wanted_;
    ++job_number_;
    const unsigned started = wanted_;
    lock.unlock();
    wake_.notify_all();
    return started;
}

void WorkerPool::wait() {
    std::unique_lock lock(mutex_);
    done_.wait(lock, [this] { return running_ == 0; });
    job_ = nullptr;
}

void WorkerPool::serve(unsigned index) {
    std::uint64_t last_job = 0;
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(mutex_);
            // Comparing numbers keeps a worker from running one job twice.
            wake_.wait(lock, [&] { return stopping_ || (job_number_ != last_job && index < wanted_); });
            if (stopping_) return;
            last_job = job_number_;
            job = job_;
#if defined(__linux__)
            if (CPU_COUNT(&cores_) > 0) sched_setaffinity(0, sizeof cores_, &cores_);
#endif
        }
        job();
        const std::lock_guard lock(mutex_);
        if (--running_ == 0) done_.notify_all();
    }
}

}  // namespace talwern
