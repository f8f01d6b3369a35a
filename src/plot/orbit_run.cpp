#include "plot/orbit_run.hpp"

#include "plot/private/orbits_ahead.hpp"
#include "plot/private/plain_column.hpp"

namespace talwern {

void run_orbits(Screen& screen, Keyboard& keyboard, TonePlayer& tones, const PlotParameters& p,
                SweepHelpers& helpers) {
    // Without the plot's window there is nothing to compute ahead: every
    // point faults or lands where the plain loop puts it.
    if (screen.mode() != ScreenMode::GraphicsHerc || !screen.window().active) {
        run_orbits_plainly(screen, keyboard, tones, p);
        return;
    }
    run_orbits_ahead(screen, keyboard, tones, p, sweep_workers(p), helpers);
}

void run_orbits_plainly(Screen& screen, Keyboard& keyboard, TonePlayer& tones, const PlotParameters& p) {
    const std::int16_t from = p.from;
    const std::int16_t to = p.to;
    bool stopped = false;
    stepped_loop(
        p.xhigh, p.xlow, p.c_step,
        [&](double c) {
            stopped = !run_column_plainly(screen, keyboard, c, from, to);
            return !stopped;
        },
        NoProgress::RepeatsThePass);
    tones.tone(stopped ? 60 : 70, 1.0f);
}

}  // namespace talwern
