#include "plot/orbit_run.hpp"

namespace talwern {

void run_orbits(Screen& screen, Keyboard& keyboard, TonePlayer& tones, const PlotParameters& p) {
    const std::int16_t j_limit = p.to;
    const std::int16_t from = p.from;
    bool stopped = false;
    stepped_loop(p.xhigh, p.xlow, p.c_step, [&](double c) {
        double x = 0;
        // j counts in 32 bits so that a limit of 32767 ends the loop.
        for (std::int32_t j = 1; j <= j_limit; ++j) {
            x = store_double(static_cast<Extended>(x) * x + c);
            const bool key = !keyboard.poll_key().empty();
            if (j > from) screen.plot_point(to_single(c), to_single(x));
            if (key) {
                stopped = true;
                return false;
            }
        }
        return true;
    });
    tones.tone(stopped ? 60 : 70, 1.0f);
}

}  // namespace talwern
