// src/services/ends/ends.hpp
//
// Every end of the program goes through one tail: the beeper silenced, the
// key prompt where a user sits at the console, the display returned to the
// mode it had at start. The stop command and a break unwind like a fault
// (ProgramEnd), so that their report and the tail are written at the top of
// the program run and nowhere else, and the services that raise them need
// nothing of this one.
//
// Reports go to standard output. When that is the console they appear on
// the screen at the text cursor, in whatever mode the screen is in.
#pragma once
#include <string_view>

#include "host/display.hpp"
#include "host/host_sound.hpp"
#include "host/notices.hpp"
#include "host/streams.hpp"
#include "services/faults/fault.hpp"
#include "services/numbers/numeric.hpp"

namespace talwern {

class Screen;
class Keyboard;
class TonePlayer;

class Ends {
public:
    Ends(Screen& screen, Keyboard& keyboard, TonePlayer& tones, StandardStreams& streams, HostClock& clock,
         Display& display, ProgramNotices& notices = ProgramNotices::none())
        : screen_(screen),
          keyboard_(keyboard),
          tones_(tones),
          streams_(streams),
          clock_(clock),
          display_(display),
          notices_(notices) {}

    // The report of a fault, written where reports go.
    void write_fault_report(const RunFault& fault);
    // The report of the stop command or of a break (the other ends have none).
    // A break's keys typed ahead are dropped; the cursor already stands
    // behind the line it ended.
    void write_end_report(const ProgramEnd& end);

    // The common tail, up to the exit: the exit status is 0 for every kind.
    void end_program(EndKind kind);

    // Writes report text: "\r\n" ends a row.
    void write_output(std::string_view text);

private:
    void write_located_report(std::string_view message, ProgramAddress address);

    Screen& screen_;
    Keyboard& keyboard_;
    TonePlayer& tones_;
    StandardStreams& streams_;
    HostClock& clock_;
    Display& display_;
    ProgramNotices& notices_;
};

// A start-up failure ("Out of memory"): the message between two line ends on
// standard output, before anything else of the program exists.
void write_start_failure(StandardStreams& streams, std::string_view message);

}  // namespace talwern
