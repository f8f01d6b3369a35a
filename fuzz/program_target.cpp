// fuzz/program_target.cpp
//
// The whole program on the headless host, on any key script or any bytes of
// a redirected standard input. A run ends through one of its ends, with exit
// status 0, the report of that end on standard output, the beeper silent
// and the display back in its start mode; or it is stopped as stuck, the
// headless runner's own stop, which here comes after 20,000 fruitless polls
// instead of 2^32 so that no input takes long. All the while the text
// cursor stays on the grid, and off the full-row column whenever the line
// editor waits for a key.
//
// The edited line is the editor's own, so the same keys are then given to
// the line reads alone, one line after another, each checked to hold at
// most 255 characters.
//
// The input: one byte of options (bit 0: standard input and output are the
// console; bit 1: the display has no graphics mode; bit 2: the rest is the
// bytes of a redirected input rather than a key script), then the rest.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "backends/headless/headless_host.hpp"
#include "core/program.hpp"
#include "fuzz_check.hpp"
#include "services/keyboard/line_input.hpp"
#include "services/tones/tone_player.hpp"

namespace {

using namespace talwern;
using talwern::fuzz::require;

constexpr std::uint64_t fuzz_stuck_polls = 20'000;
constexpr std::size_t longest_line = 255;

void check_cursor(const Screen& screen, bool editor_waits) {
    const int row = screen.cursor_row();
    const int column = screen.cursor_column();
    require(row >= 1 && row <= Screen::rows, "the cursor stays in rows 1 to 25");
    require(column >= 1 && column <= Screen::columns + 1,
            "the cursor stays in columns 1 to 80, or 81 for a full row");
    require(!editor_waits || column <= Screen::columns, "a waiting read marks a cell of the grid");
}

// The keys of the run, with the cursor looked at whenever the program asks
// for one.
class WatchedKeys : public KeySource {
public:
    WatchedKeys(KeySource& keys, const Screen*& screen) : keys_(keys), screen_(screen) {}
    KeyRead take_key(Wait wait) override {
        look(wait == Wait::Yes);
        return keys_.take_key(wait);
    }
    bool key_waiting() override {
        look(false);
        return keys_.key_waiting();
    }
    void discard_keys() override {
        look(false);
        keys_.discard_keys();
    }

private:
    void look(bool wait) const {
        if (screen_ != nullptr) check_cursor(*screen_, wait);
    }
    KeySource& keys_;
    const Screen*& screen_;
};

// Whether anything still sounds: each accepted tone sounds up to its end
// period unless a silence came after it.
class WatchedSound : public ToneSink {
public:
    void tone_accepted(int, std::uint16_t, std::int64_t start_period, std::uint16_t length_periods) override {
        sounds_until_ = std::max(sounds_until_, start_period + length_periods);
    }
    void silenced() override { sounds_until_ = 0; }
    void bell() override {}
    [[nodiscard]] bool sounds_at(std::int64_t period) const { return sounds_until_ > period; }

private:
    std::int64_t sounds_until_ = 0;
};

class WatchedDisplay : public Display {
public:
    explicit WatchedDisplay(bool graphics) : graphics_(graphics) {}
    [[nodiscard]] bool graphics_available() const override { return graphics_; }
    void mode_switched(ScreenMode mode) override {
        require(!final_shown_ || mode == ScreenMode::Text80, "after the end only the start mode comes back");
        mode_ = mode;
    }
    void final_screen(const Screen& screen) override {
        require(!final_shown_, "the end is shown once");
        final_shown_ = true;
        check_cursor(screen, false);
    }
    [[nodiscard]] ScreenMode mode() const { return mode_; }
    [[nodiscard]] bool final_shown() const { return final_shown_; }

private:
    bool graphics_;
    ScreenMode mode_ = ScreenMode::Text80;
    bool final_shown_ = false;
};

// "\r\n<message> in module TALWERN  at address hhhh:hhhh\r\n"
bool located_report(std::string_view text, std::string_view message) {
    const std::string head = std::string("\r\n") + std::string(message) + " in module TALWERN  at address ";
    if (text.size() != head.size() + 11 || !text.starts_with(head) || !text.ends_with("\r\n")) return false;
    const std::string_view location = text.substr(head.size(), 9);
    for (std::size_t i = 0; i < location.size(); ++i) {
        const char c = location[i];
        const bool hex = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
        if (i == 4 ? c != ':' : !hex) return false;
    }
    return true;
}

void check_report(const ProgramOutcome& outcome, std::string_view output, bool console) {
    if (console) {
        require(output.empty(), "at the console reports go on the screen");
        return;
    }
    switch (outcome.kind) {
        case EndKind::Fault:
            require(located_report(output, fault_message(*outcome.fault)), "a fault writes its report");
            break;
        case EndKind::Stop:
            require(output.starts_with("\r\n") && located_report(output.substr(2), "STOP"),
                    "the stop command writes its report");
            break;
        case EndKind::Break: require(output == "*Break*", "a break writes *Break*"); break;
        case EndKind::EndOfInput: require(output.empty(), "the end of the input writes nothing"); break;
        case EndKind::StartFailure:
        case EndKind::HostClosed: break;
    }
}

void run_program(const KeyScript& script, bool console, bool graphics) {
    VirtualClock clock;
    ScriptedKeys scripted(script, clock, fuzz_stuck_polls);
    const Screen* screen = nullptr;
    WatchedKeys keys(scripted, screen);
    WatchedSound sound;
    std::string output;
    ReplayStreams streams(console, [&](std::string_view bytes) { output += bytes; });
    WatchedDisplay display(graphics);
    Host host{keys, clock, sound, streams, display};

    ProgramOutcome outcome;
    try {
        outcome = run_talwern(host, [&](const Program& program) { screen = &program.screen(); });
    } catch (const StuckRun&) {
        return;  // the runner's stop: the program is left where it stood
    }
    screen = nullptr;

    require(outcome.exit_status == 0, "every end exits with status 0");
    const bool known_end = outcome.kind == EndKind::Fault || outcome.kind == EndKind::Stop ||
                           outcome.kind == EndKind::Break || outcome.kind == EndKind::EndOfInput;
    require(known_end, "a headless run ends by a fault, the stop command, a break or the end of its input");
    if (outcome.kind == EndKind::Fault) {
        require(outcome.fault.has_value(), "a fault has its number");
        const auto n = static_cast<int>(*outcome.fault);
        require(n == 5 || n == 6 || n == 11 || n == 13 || n == 62,
                "only the program's own faults are reached");
    }
    check_report(outcome, output, console);
    require(display.final_shown(), "the common tail shows the last screen");
    require(display.mode() == ScreenMode::Text80, "the display ends in its start mode");
    require(!sound.sounds_at(period_at(clock.now_ns())), "the beeper is silent at the end");
}

// The line reads alone, on the same keys: each line as typed stays within
// 255 characters, and each item within its line.
void run_line_reads(const KeyScript& script) {
    VirtualClock clock;
    ScriptedKeys keys(script, clock, fuzz_stuck_polls);
    WatchedSound sound;
    WatchedDisplay display(true);
    const auto owned_screen = std::make_unique<Screen>(display);
    Screen& screen = *owned_screen;
    screen.set_mode(ScreenMode::GraphicsHerc);
    Keyboard keyboard(keys);
    TonePlayer tones(clock, sound);
    LineInput input(screen, keyboard, tones);
    try {
        for (int read = 0;; ++read) {
            if (read % 2 == 0) {
                screen.locate(21, 55);
                require(input.read_line("").size() <= longest_line, "a line holds at most 255 characters");
            } else {
                require(input.read_item("").size() <= longest_line, "an item holds at most 255 characters");
            }
            check_cursor(screen, false);
        }
    } catch (const RunFault& fault) {
        require(fault.number() == FaultNumber::InputPastEndOfFile,
                "line reads fault only at the end of the input");
    } catch (const ProgramEnd& end) {
        require(end.kind == EndKind::Break, "line reads end only by a break");
    } catch (const StuckRun&) {
        return;
    }
    check_cursor(screen, false);
}

// A byte of a redirected input as the windowed program's reader hands it
// on: a carriage return is Enter, a line feed and a NUL give nothing, any
// other byte is its character with no scan code.
KeyScript redirected_keys(std::string_view bytes) {
    KeyScript keys;
    for (const char c : bytes) {
        const auto byte = static_cast<std::uint8_t>(c);
        if (byte == '\n' || byte == 0) continue;
        keys.add_key(byte == '\r' ? PcKey{13, 28} : PcKey{byte, 0});
    }
    return keys;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return -1;
    const std::uint8_t options = data[0];
    const bool console = (options & 1) != 0;
    const bool graphics = (options & 2) == 0;
    const bool redirected = (options & 4) != 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);

    KeyScript script;
    if (redirected) {
        script = redirected_keys(bytes);
    } else {
        try {
            script = parse_key_script(bytes);
        } catch (const ScriptError&) {
            return -1;  // talwern-replay refuses it before the program starts
        }
    }
    run_program(script, console, graphics);
    run_line_reads(script);
    return 0;
}
