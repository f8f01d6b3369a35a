// The two costs around the sweep: a key poll that finds nothing, which a
// sweep makes once per iterate, and a full redraw, which every change of
// the range makes.
#include <benchmark/benchmark.h>

#include "best_of.hpp"
#include "core/main_cycle.hpp"
#include "headless_parts.hpp"
#include "services/keyboard/line_input.hpp"

namespace talwern::bench {
namespace {

void poll_key_headless(benchmark::State& state) {
    SilentKeys keys;
    for (auto _ : state) {
        const Text key = keys.keyboard.poll_key();
        benchmark::DoNotOptimize(key);
    }
}

// The main cycle's full redraw with the start values, after the first one:
// the plot is cleared and drawn again, the labels are written over
// themselves, the mode stays.
void full_redraw(benchmark::State& state) {
    SilentKeys keys;
    PlotParameters p = sweep_parameters(50, 75);
    PlotOnScreen plot(p);
    TonePlayer tones(keys.clock, plot.sound);
    LineInput input(*plot.screen, keys.keyboard, tones);
    MainCycle cycle(*plot.screen, keys.keyboard, input, tones, p);
    for (auto _ : state) benchmark::DoNotOptimize(cycle.full_redraw());
}

BENCHMARK(poll_key_headless)->Name("poll_key/headless")->Apply(best_of_five);
BENCHMARK(full_redraw)->Name("full_redraw")->Unit(benchmark::kMicrosecond)->Apply(best_of_five);

}  // namespace
}  // namespace talwern::bench
