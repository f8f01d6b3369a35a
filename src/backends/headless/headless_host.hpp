// src/backends/headless/headless_host.hpp
//
// The program on a machine without a keyboard, a screen or a beeper: keys
// from a key script, time on a virtual clock, the display in memory and the
// beeper and mode switches written to an event log. One call runs the whole
// program and hands back what a run leaves: the last screen, the log, the
// exit status. talwern-replay is its command-line face.
#pragma once
#include <functional>
#include <string>
#include <string_view>

#include "backends/headless/snapshot.hpp"
#include "core/program.hpp"
#include "host/host.hpp"
#include "host_common/key_script/script.hpp"
#include "host_common/key_script/scripted_keys.hpp"
#include "host_common/key_script/virtual_clock.hpp"
#include "host_common/picture/movie.hpp"
#include "host_common/session/session_relay.hpp"

namespace talwern {

// One line per event, in the order they happened.
class EventLog {
public:
    void add(std::string_view line) {
        text_ += line;
        text_ += '\n';
    }
    [[nodiscard]] const std::string& text() const { return text_; }

private:
    std::string text_;
};

class LoggedSound : public ToneSink {
public:
    explicit LoggedSound(EventLog& log) : log_(log) {}
    void tone_accepted(int frequency_hz, std::uint16_t divisor, std::int64_t start_period,
                       std::uint16_t length_periods) override;
    void silenced() override { log_.add("silence"); }
    void bell() override { log_.add("bell"); }

private:
    EventLog& log_;
};

class ReplayStreams : public StandardStreams {
public:
    ReplayStreams(bool console, std::function<void(std::string_view)> output)
        : console_(console), output_(std::move(output)) {}
    [[nodiscard]] bool input_is_console() const override { return console_; }
    [[nodiscard]] bool output_is_console() const override { return console_; }
    void write_output(std::string_view bytes) override { output_(bytes); }

private:
    bool console_;
    std::function<void(std::string_view)> output_;
};

class HeadlessDisplay : public Display {
public:
    HeadlessDisplay(bool graphics, EventLog& log) : graphics_(graphics), log_(log) {}
    [[nodiscard]] bool graphics_available() const override { return graphics_; }
    void mode_switched(ScreenMode mode) override;
    void final_screen(const Screen& screen) override { capture(screen); }

    // Copies the screen as it stands now.
    void capture(const Screen& screen) { last_ = take_snapshot(screen); }
    [[nodiscard]] const ScreenSnapshot& last_screen() const { return last_; }

private:
    bool graphics_;
    EventLog& log_;
    ScreenSnapshot last_;
};

struct ReplayOptions {
    KeyScript script;
    bool console = false;  // standard input and output count as the console
    bool graphics = true;  // the display can give the graphics mode
    // Helpers for the sweep where the program can start no threads.
    SweepHelpers* helpers = &SweepHelpers::none();
    // Hears the screen each time a sweep ends (run to its end or stopped by
    // a key), on the program's thread: the frames of a movie of the run.
    // See SessionOutputs::sweep_ended.
    std::function<void(const Screen&)> sweep_ended;
};

struct ReplayResult {
    int exit_status = 0;                    // the program's own, or 3 for a stuck run
    std::optional<ProgramOutcome> outcome;  // absent for a stuck run
    std::string stuck;                      // why a stuck run was stopped
    ScreenSnapshot screen;
    std::string log;
    // The parameters the program last showed its prompt with; none when it
    // never showed it.
    std::optional<PromptParameters> last_prompt;
    // The movie's frames, made as the sweeps ended (talwern-replay's).
    Movie movie;
};

inline constexpr int stuck_exit_status = 3;

// Runs the program once; `output` receives what it writes to standard
// output, and `listener` hears the program's notices.
[[nodiscard]] ReplayResult run_replay(ReplayOptions options,
                                      const std::function<void(std::string_view)>& output,
                                      ProgramNotices& listener = ProgramNotices::none());

// The log's last line for an end: "fault 62", "stop", "end-of-input", ...
[[nodiscard]] std::string end_line(const ProgramOutcome& outcome);

}  // namespace talwern
