// A movie's cost per frame: the screen after the default sweep (from 50,
// to 75, 150 columns) made a frame as talwern-replay --movie makes one (the
// plane, stretched to 4:3, coloured, packed), against a PNG of the same
// picture as --screen writes it, side by side in each round; and the
// sweep that drew it, for scale.
//
//     talwern_bench --benchmark_filter=movie --details
#include <benchmark/benchmark.h>

#include <algorithm>

#include "headless_parts.hpp"
#include "host_common/picture/movie.hpp"
#include "host_common/picture/png.hpp"
#include "plot/orbit_run.hpp"
#include "sweep_figures.hpp"

namespace talwern::bench {
namespace {

void movie_frame(benchmark::State& state) {
    const PlotParameters p = sweep_parameters(50, 75);
    const Framing framing{.scale = 1, .aspect = true};
    std::vector<double> sweep_s, frame_s, png_s, ratios;
    Movie movie;
    for (auto _ : state) {
        PlotOnScreen plot(p);
        sweep_s.push_back(seconds_of([&] {
            SilentKeys keys;
            TonePlayer tones(keys.clock, plot.sound);
            run_orbits(*plot.screen, keys.keyboard, tones, p);
        }));
        frame_s.push_back(
            seconds_of([&] { movie.add(render(plane_of(*plot.screen), Palette::Amber, framing)); }));
        png_s.push_back(seconds_of([&] {
            benchmark::DoNotOptimize(png_file(render(plane_of(*plot.screen), Palette::Amber, framing)));
        }));
        ratios.push_back(frame_s.back() / png_s.back());
    }
    benchmark::DoNotOptimize(movie.file());
    state.counters["frame_ms_median"] = median(frame_s) * 1e3;
    state.counters["png_ms_median"] = median(png_s) * 1e3;
    state.counters["sweep_ms_median"] = median(sweep_s) * 1e3;
    state.counters["frame_over_png_median"] = median(ratios);
    state.counters["frame_ms_best"] = *std::min_element(frame_s.begin(), frame_s.end()) * 1e3;
}

BENCHMARK(movie_frame)->Name("movie/frame")->Iterations(20)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace talwern::bench
