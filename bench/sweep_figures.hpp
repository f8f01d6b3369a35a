// bench/sweep_figures.hpp
//
// What the sweep benchmarks share: the bare chain over a sweep's columns,
// and rounds of side-by-side timings reduced to the median of the rounds'
// ratios and the ratio of the fastest runs.
#pragma once
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <vector>

#include "chain_limit.hpp"
#include "parameters/plot_parameters.hpp"
#include "services/numbers/numeric.hpp"

namespace talwern::bench {

template <class Action>
double seconds_of(Action&& action) {
    const auto start = std::chrono::steady_clock::now();
    action();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

inline std::int64_t columns_of(const PlotParameters& p) {
    std::int64_t columns = 0;
    stepped_loop(p.xhigh, p.xlow, p.c_step, [&](double) { ++columns; });
    return columns;
}

inline std::int64_t iterates_of(const PlotParameters& p) { return columns_of(p) * p.to; }

// The bare chain over every `every`-th column of the sweep.
inline double bare_sweep(const PlotParameters& p, std::int64_t every) {
    double sum = 0;
    std::int64_t column = 0;
    stepped_loop(p.xhigh, p.xlow, p.c_step, [&](double c) {
        if (column++ % every == 0) sum += bare_chain(c, p.to);
    });
    return sum;
}

inline double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// The rounds of one benchmark: the bare chain's time and the sweep's.
class Rounds {
public:
    void add(double bare_s, double sweep_s) {
        bare_.push_back(bare_s);
        sweep_.push_back(sweep_s);
        ratios_.push_back(bare_s / sweep_s);
    }
    void report(benchmark::State& state, double iterates) const {
        if (ratios_.empty()) return;
        state.counters["bare_per_second"] = iterates / median(bare_);
        state.counters["sweep_per_second"] = iterates / median(sweep_);
        state.counters["sweep_s_median"] = median(sweep_);
        state.counters["sweep_s_best"] = *std::min_element(sweep_.begin(), sweep_.end());
        state.counters["ratio_median"] = median(ratios_);
        // A shared machine only ever slows a run, the chain's as much as the
        // sweep's: the best pairs the fastest of each, so that a round whose
        // chain alone was slowed cannot flatter the sweep.
        state.counters["ratio_best"] =
            *std::min_element(bare_.begin(), bare_.end()) / *std::min_element(sweep_.begin(), sweep_.end());
    }

private:
    std::vector<double> bare_, sweep_, ratios_;
};

}  // namespace talwern::bench
