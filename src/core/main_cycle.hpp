// src/core/main_cycle.hpp
//
// The program's spine: an endless loop over its two re-entry points. The full
// redraw clears the plot and draws the frame again; the status refresh shows
// the parameters, reads a command word and does what its row says. The loop
// is left only by one of the program's ends, which unwind out of it.
#pragma once
#include "core/command_table.hpp"
#include "host/notices.hpp"
#include "host/sweep_helpers.hpp"
#include "parameters/plot_parameters.hpp"
#include "services/keyboard/keyboard.hpp"
#include "services/keyboard/line_input.hpp"
#include "services/screen/screen.hpp"
#include "services/tones/tone_player.hpp"

namespace talwern {

class MainCycle {
public:
    MainCycle(Screen& screen, Keyboard& keyboard, LineInput& input, TonePlayer& tones,
              PlotParameters& parameters, ProgramNotices& notices = ProgramNotices::none(),
              SweepHelpers& helpers = SweepHelpers::none())
        : screen_(screen),
          keyboard_(keyboard),
          input_(input),
          tones_(tones),
          parameters_(parameters),
          notices_(notices),
          helpers_(helpers) {}

    [[noreturn]] void run();

    ReEntry full_redraw();
    ReEntry status_refresh();

private:
    void do_work(CommandAction action);
    void edit_integer(std::int16_t& field);

    Screen& screen_;
    Keyboard& keyboard_;
    LineInput& input_;
    TonePlayer& tones_;
    PlotParameters& parameters_;
    ProgramNotices& notices_;
    SweepHelpers& helpers_;
};

}  // namespace talwern
