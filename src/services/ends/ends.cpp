/*
 * Writes the closing reports and carries out the last steps of a run. Reports are built as text
 * with "\r\n" line ends and pass through one writer, which either hands them unchanged to a
 * redirected output or draws them on the screen. The tail then works in a fixed order: silence,
 * prompt, final picture, start mode.
 */
#include "services/ends/ends.hpp"

#include <cstdio>

#include "services/keyboard/keyboard.hpp"
#include "services/screen/screen.hpp"
#include "services/tones/tone_player.hpp"

namespace talwern {

namespace {

constexpr std::string_view line_end = "\r\n";
// A fixed 8-character field: the name and one blank.
constexpr std::string_view module_name = "TALWERN ";

}  // namespace

void Ends::write_output(std::string_view text) {
    if (!streams_.output_is_console()) {
        streams_.write_output(text);
        return;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Only the pair ends a row: the extra step here and the loop's own skip both characters. A
        // lone "\r" or "\n" is drawn as a character.
        if (text.compare(i, line_end.size(), line_end) == 0) {
            screen_.new_line();
            ++i;
        } else {
            screen_.put_char(static_cast<std::uint8_t>(text[i]));
        }
    }
}

void Ends::write_located_report(std::string_view message, ProgramAddress address) {
    char location[16];
    // Two 16-bit numbers in hex need nine characters and the terminating zero, as in "1A2B:0150".
    std::snprintf(location, sizeof location, "%04X:%04X", address.segment, address.offset);
    std::string report{line_end};
    report += message;
    report += " in ";
    report += "module ";
    report += module_name;
    report += " at address ";
    report += location;
    report += line_end;
    write_output(report);
}

void Ends::write_fault_report(const RunFault& fault) {
    write_located_report(fault.message(), fault.address());
}

void Ends::write_end_report(const ProgramEnd& end) {
    switch (end.kind) {
        case EndKind::Stop:
            // The report opens with a line end of its own, so a stop moves down two rows before
            // its text.
            write_output(line_end);
            write_located_report("STOP", end.address);
            break;
        case EndKind::Break:
            keyboard_.discard_keys();
            write_output("*Break*");
            break;
        case EndKind::Fault:
        case EndKind::EndOfInput:
        case EndKind::StartFailure:
        case EndKind::HostClosed: break;
    }
}

void Ends::end_program(EndKind kind) {
    tones_.silence();
    const bool prompts = kind == EndKind::Fault || kind == EndKind::Stop || kind == EndKind::Break;
    if (prompts && streams_.input_is_console() && streams_.output_is_console()) {
        write_output(line_end);
        write_output("Hit any key to return to system");
        // The keys are discarded after the pause, so one typed before or during it cannot dismiss
        // the prompt unseen.
        clock_.key_prompt_pause();
        keyboard_.discard_keys();
        notices_.entered(Activity::KeyPrompt);
        try {
            keyboard_.wait_any_key();
        } catch (const ProgramEnd&) {
            // The host closing during the prompt only cuts the wait short.
        }
        notices_.left(Activity::KeyPrompt);
        write_output(line_end);
    }
    // The display gets the final screen before the mode change below.
    display_.final_screen(screen_);
    screen_.restore_start_mode();
}

void write_start_failure(StandardStreams& streams, std::string_view message) {
    std::string report{line_end};
    report += message;
    report += line_end;
    streams.write_output(report);
}

}  // namespace talwern
