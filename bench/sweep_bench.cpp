// The sweep against its limit. All three walk the same 151 values of c with
// the same stepped loop and make the same 32767 iterations of each orbit:
// the bare recurrence does nothing else; the plain loop and the sweep that
// computes ahead also poll the keyboard once per iterate and plot every
// iterate after the 50th. They take turns within each round, so that a
// round's ratios compare runs made side by side, and the figures are the
// medians over the rounds: a machine that others share slows some rounds.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "headless_parts.hpp"
#include "plot/orbit_run.hpp"

namespace talwern::bench {
namespace {

const PlotParameters long_sweep = sweep_parameters(50, 32767);

std::int64_t iterations_of(const PlotParameters& p) {
    std::int64_t columns = 0;
    stepped_loop(p.xhigh, p.xlow, p.c_step, [&](double) { ++columns; });
    return columns * p.to;
}

// x = x*x + c formed in extended precision and stored as a double, as the
// sweep stores it: the one dependency chain that a column cannot avoid.
double bare_recurrence(const PlotParameters& p) {
    double last = 0;
    stepped_loop(p.xhigh, p.xlow, p.c_step, [&](double c) {
        double x = 0;
        for (std::int32_t j = 1; j <= p.to; ++j) x = store_double(static_cast<Extended>(x) * x + c);
        last += x;
    });
    return last;
}

template <class Action>
double seconds_of(Action&& action) {
    const auto start = std::chrono::steady_clock::now();
    action();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

void sweep_against_bare(benchmark::State& state) {
    PlotOnScreen plot(long_sweep);
    const auto sweep_with = [&](auto run) {
        return seconds_of([&] {
            SilentKeys keys;
            TonePlayer tones(keys.clock, plot.sound);
            run(*plot.screen, keys.keyboard, tones, long_sweep);
        });
    };
    std::vector<double> bare, plain, ahead, plain_ratio, ahead_ratio;
    for (auto _ : state) {
        bare.push_back(seconds_of([] { benchmark::DoNotOptimize(bare_recurrence(long_sweep)); }));
        plain.push_back(sweep_with(run_orbits_plainly));
        ahead.push_back(sweep_with(run_orbits));
        plain_ratio.push_back(bare.back() / plain.back());
        ahead_ratio.push_back(bare.back() / ahead.back());
    }
    const auto iterations = static_cast<double>(iterations_of(long_sweep));
    state.counters["bare_per_second"] = iterations / median(bare);
    state.counters["plain_per_second"] = iterations / median(plain);
    state.counters["sweep_per_second"] = iterations / median(ahead);
    state.counters["plain_over_bare"] = median(plain_ratio);
    state.counters["sweep_over_bare"] = median(ahead_ratio);
}

BENCHMARK(sweep_against_bare)->Name("sweep")->Iterations(15)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace talwern::bench
