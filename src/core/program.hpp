// src/core/program.hpp
//
// One run of the program on a host: the parameters take their start values,
// the main cycle runs, and whichever end comes unwinds to here, where the
// report is written and the common tail carries out the rest.
#pragma once
#include <functional>
#include <memory>
#include <optional>

#include "host/host.hpp"
#include "parameters/plot_parameters.hpp"
#include "services/ends/ends.hpp"
#include "services/keyboard/keyboard.hpp"
#include "services/keyboard/line_input.hpp"
#include "services/screen/screen.hpp"
#include "services/tones/tone_player.hpp"

namespace talwern {

// The program's services on a host, wired together as the program runs
// them: the screen the host presents, the keyboard over the host's keys,
// the tone player on its clock, the ends and the line input. A test of one
// stage drives them as the program would.
struct ProgramServices {
    explicit ProgramServices(Host& host);

    std::unique_ptr<Screen> screen;  // large; kept off the stack of whoever holds the services
    Keyboard keyboard;
    TonePlayer tones;
    Ends ends;
    LineInput input;
};

struct ProgramOutcome {
    int exit_status = 0;
    EndKind kind = EndKind::Stop;
    std::optional<FaultNumber> fault;  // with kind Fault
};

class Program {
public:
    explicit Program(Host& host);

    ProgramOutcome run();

    // The screen a host presents; it lives as long as the program.
    [[nodiscard]] const Screen& screen() const { return *services_.screen; }

private:
    ProgramServices services_;
    PlotParameters parameters_;
    ProgramNotices& notices_;
    SweepHelpers& helpers_;
};

// Runs the program on the host; a start that fails for want of memory is
// reported as such and is one of the program's ends too.
// `started` learns of the program before it runs, so that a host can present its screen.
ProgramOutcome run_talwern(Host& host, const std::function<void(const Program&)>& started = {});

}  // namespace talwern
