// Compiled into the software type's copy of the program: see soft_sweep.hpp.
#include "soft_sweep.hpp"

#include <cstdint>

#include "headless_parts.hpp"
#include "plot/orbit_run.hpp"
#include "sweep_figures.hpp"

namespace soft_program_bench {

double sweep_seconds(double xhigh, double xlow, int npts, int from, int to) {
    using namespace talwern;
    // Each count must fit 16 signed bits: 32767, which soft_sweep_bench.cpp passes for npts and
    // to, is the largest that does.
    PlotParameters p = bench::sweep_parameters(static_cast<std::int16_t>(from), static_cast<std::int16_t>(to),
                                               static_cast<std::int16_t>(npts));
    p.xhigh = xhigh;
    p.xlow = xlow;
    // Called only once the caller's range is in p, so that the tick lengths and the step are
    // worked out from it.
    compute_tick_lengths(p);
    compute_sweep_step(p);
    // Made before the timer starts, so its setup is not counted, while the keys and tones made
    // inside the lambda are.
    bench::PlotOnScreen plot(p);
    return bench::seconds_of([&] {
        bench::SilentKeys keys;
        TonePlayer tones(keys.clock, plot.sound);
        run_orbits(*plot.screen, keys.keyboard, tones, p);
    });
}

}  // namespace soft_program_bench
