// bench/headless_parts.hpp
//
// The pieces of a headless run that the benchmarks put together by hand: a
// screen in the graphics mode with the plot frame of a full redraw, and a
// keyboard on which nothing is ever typed. Its script is one {idle} pause
// that no poll can pass, so every poll runs the scripted keyboard's whole
// "nothing waiting" path, as a sweep does in talwern-replay.
#pragma once
#include <cstdint>
#include <limits>
#include <memory>

#include "backends/headless/headless_host.hpp"
#include "parameters/plot_parameters.hpp"
#include "plot/plot_frame.hpp"
#include "services/keyboard/keyboard.hpp"
#include "services/screen/screen.hpp"
#include "services/tones/tone_player.hpp"

namespace talwern::bench {

// Start values, with the given from, to and npts, and the derived values as the
// main cycle computes them.
inline PlotParameters sweep_parameters(std::int16_t from, std::int16_t to, std::int16_t npts = 150) {
    PlotParameters p;
    p.npts = npts;
    p.from = from;
    p.to = to;
    compute_tick_lengths(p);
    compute_sweep_step(p);
    return p;
}

// Keys that never come, polled as often as a benchmark likes.
struct SilentKeys {
    VirtualClock clock;
    ScriptedKeys source{parse_key_script("{idle}"), clock, std::numeric_limits<std::uint64_t>::max()};
    Keyboard keyboard{source};
};

struct PlotOnScreen {
    EventLog log;
    LoggedSound sound{log};
    HeadlessDisplay display{true, log};
    std::unique_ptr<Screen> screen = std::make_unique<Screen>(display);

    explicit PlotOnScreen(const PlotParameters& p) {
        screen->set_mode(ScreenMode::GraphicsHerc);
        draw_plot_frame(*screen, p);
    }
};

}  // namespace talwern::bench
