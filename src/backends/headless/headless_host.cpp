#include "backends/headless/headless_host.hpp"

#include <string>

namespace talwern {

void LoggedSound::tone_accepted(int frequency_hz, std::uint16_t, std::int64_t, std::uint16_t length_periods) {
    log_.add("tone " + std::to_string(frequency_hz) + " " + std::to_string(length_periods));
}

void HeadlessDisplay::mode_switched(ScreenMode mode) {
    log_.add(mode == ScreenMode::GraphicsHerc ? "mode graphics" : "mode text");
}

std::string end_line(const ProgramOutcome& outcome) {
    std::string line{end_kind_name(outcome.kind)};
    if (outcome.kind == EndKind::Fault && outcome.fault)
        line += " " + std::to_string(static_cast<int>(*outcome.fault));
    return line;
}

ReplayResult run_replay(ReplayOptions options, const std::function<void(std::string_view)>& output) {
    EventLog log;
    VirtualClock clock;
    ScriptedKeys keys(std::move(options.script), clock);
    LoggedSound sound(log);
    ReplayStreams streams(options.console, output);
    HeadlessDisplay display(options.graphics, log);
    Host host{keys, clock, sound, streams, display};

    // A stuck run leaves the program by an exception of ours, past its
    // tail, so the screen is copied before the program is gone.
    const Screen* screen = nullptr;
    keys.on_stuck([&] {
        if (screen != nullptr) display.capture(*screen);
    });

    ReplayResult result;
    try {
        const ProgramOutcome outcome =
            run_talwern(host, [&](const Program& program) { screen = &program.screen(); });
        result.exit_status = outcome.exit_status;
        result.outcome = outcome;
        log.add("end " + end_line(outcome));
    } catch (const StuckRun& stuck) {
        result.exit_status = stuck_exit_status;
        result.stuck = stuck.what();
        log.add("end stuck");
    }
    result.screen = display.last_screen();
    result.log = log.text();
    return result;
}

}  // namespace talwern
