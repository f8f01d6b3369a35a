// The key poll on the SDL host's key queue, the keyboard buffer that the
// window's event loop fills: with nothing typed, a sweep's poll there is
// one atomic load and a branch.
#include <benchmark/benchmark.h>

#include "backends/sdl/key_queue.hpp"
#include "best_of.hpp"
#include "services/keyboard/keyboard.hpp"

namespace talwern::bench {
namespace {

void poll_key_sdl(benchmark::State& state) {
    KeyQueue queue(KeyQueue::Discard::DropsKeys);
    Keyboard keyboard(queue);
    for (auto _ : state) {
        const Text key = keyboard.poll_key();
        benchmark::DoNotOptimize(key);
    }
}

BENCHMARK(poll_key_sdl)->Name("poll_key/sdl")->Apply(best_of_five);

}  // namespace
}  // namespace talwern::bench
