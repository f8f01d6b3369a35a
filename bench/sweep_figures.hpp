// bench/sweep_figures.hpp
//
// What the sweep benchmarks share: a timer, and rounds of side-by-side
// timings reduced to the median of the rounds' ratios and the ratio of the
// fastest runs.
#pragma once
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace talwern::bench {

template <class Action>
double seconds_of(Action&& action) {
    const auto start = std::chrono::steady_clock::now();
    action();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

inline double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// The rounds of one benchmark: the limit's time (or the peer's) and the
// sweep's.
class Rounds {
public:
    void add(double limit_s, double sweep_s) {
        limit_.push_back(limit_s);
        sweep_.push_back(sweep_s);
        ratios_.push_back(limit_s / sweep_s);
    }
    void report(benchmark::State& state, double iterates) const {
        if (ratios_.empty()) return;
        state.counters["limit_per_second"] = iterates / median(limit_);
        state.counters["sweep_per_second"] = iterates / median(sweep_);
        state.counters["sweep_s_median"] = median(sweep_);
        state.counters["sweep_s_best"] = *std::min_element(sweep_.begin(), sweep_.end());
        state.counters["ratio_median"] = median(ratios_);
        // A shared machine only ever slows a run, the limit's as much as the
        // sweep's: the best pairs the fastest of each, so that a round whose
        // limit alone was slowed cannot flatter the sweep.
        state.counters["ratio_best"] =
            *std::min_element(limit_.begin(), limit_.end()) / *std::min_element(sweep_.begin(), sweep_.end());
    }

private:
    std::vector<double> limit_, sweep_, ratios_;
};

}  // namespace talwern::bench
