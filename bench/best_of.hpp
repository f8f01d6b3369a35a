// bench/best_of.hpp
//
// Short benchmarks run five times and count their fastest run: on a machine
// that others share, a run is only ever slowed, never sped up, so the
// fastest says most about the code.
#pragma once
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace talwern::bench {

inline void best_of_five(benchmark::internal::Benchmark* benchmark) {
    benchmark->Repetitions(5)->ReportAggregatesOnly()->ComputeStatistics(
        "min", [](const std::vector<double>& runs) { return *std::min_element(runs.begin(), runs.end()); });
}

}  // namespace talwern::bench
