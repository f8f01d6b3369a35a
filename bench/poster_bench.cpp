// A poster of 4096 x 4096 over the start range with from 50 and to 32767
// against the sweep of the same columns on the 720 x 348 screen (npts
// 4096, so the same 4096 values of c and one more). The two take turns in
// each round, so that each round's ratio compares runs made side by side;
// the figures are the median and the best of the rounds. Both run on every
// core the bench may use, and pinned to 1 and 2 of them: the poster's
// columns are dealt to the sweep's pool as a sweep's are, and must scale
// with the cores as the sweep does.
//
//     talwern_bench --benchmark_filter=poster --details
#include <benchmark/benchmark.h>

#include "headless_parts.hpp"
#include "pinned.hpp"
#include "plot/orbit_run.hpp"
#include "poster/poster.hpp"
#include "sweep_figures.hpp"

namespace talwern::bench {
namespace {

void poster_against_sweep(benchmark::State& state) {
    const Pinned pinned(static_cast<int>(state.range(0)));
    if (!pinned.ok()) {
        state.SkipWithError("the machine has fewer cores");
        return;
    }
    const PlotParameters p = sweep_parameters(50, 32767, 4096);
    const PromptParameters view{p.xlow, p.xhigh, p.ylow, p.yhigh, p.npts, p.from, p.to};
    const PosterSize size{4096, 4096};
    PlotOnScreen plot(p);
    std::vector<double> sweep_s, count_s, pack_s, ratios;
    for (auto _ : state) {
        sweep_s.push_back(seconds_of([&] {
            SilentKeys keys;
            TonePlayer tones(keys.clock, plot.sound);
            run_orbits(*plot.screen, keys.keyboard, tones, p);
        }));
        std::optional<PosterCounts> counts;
        count_s.push_back(seconds_of([&] { counts.emplace(count_poster(view, size)); }));
        pack_s.push_back(seconds_of([&] {
            benchmark::DoNotOptimize(poster_png(*counts, Shade::Log, palette_colours(Palette::Amber)));
        }));
        ratios.push_back((count_s.back() + pack_s.back()) / sweep_s.back());
    }
    state.counters["sweep_s_median"] = median(sweep_s);
    state.counters["count_s_median"] = median(count_s);
    state.counters["pack_s_median"] = median(pack_s);
    state.counters["poster_over_sweep_median"] = median(ratios);
    state.counters["count_s_best"] = *std::min_element(count_s.begin(), count_s.end());
    state.counters["sweep_s_best"] = *std::min_element(sweep_s.begin(), sweep_s.end());
    state.counters["cores"] = pinned.cores();
}

BENCHMARK(poster_against_sweep)
    ->Name("poster/4096x4096")
    ->Arg(1)
    ->Arg(2)
    ->Arg(0)
    ->Iterations(5)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace talwern::bench
