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
    // The number follows only a fault that carries one, so fault 62 gives "fault 62" and other
    // ends give the bare name.
    if (outcome.kind == EndKind::Fault && outcome.fault)
        line += " " + std::to_string(static_cast<int>(*outcome.fault));
    return line;
}

namespace {

// What the session relay asks of a run without a window: the keys learn
// where the program waits for a key, and a sweep's end goes to the caller.
class HeadlessOutputs final : public SessionOutputs {
public:
    HeadlessOutputs(ScriptedKeys& keys, const std::function<void(const Screen&)>& sweep_ended)
        : keys_(keys), sweep_ended_(sweep_ended) {}
    void key_prompt_shown(bool shown) override { keys_.key_prompt_shown(shown); }
    void sweep_ended(const Screen& screen) override {
        if (sweep_ended_) sweep_ended_(screen);
    }

private:
    ScriptedKeys& keys_;
    const std::function<void(const Screen&)>& sweep_ended_;
};

}  // namespace

ReplayResult run_replay(ReplayOptions options, const std::function<void(std::string_view)>& output,
                        ProgramNotices& listener) {
    EventLog log;
    VirtualClock clock;
    ScriptedKeys keys(std::move(options.script), clock);
    LoggedSound sound(log);
    ReplayStreams streams(options.console, output);
    HeadlessDisplay display(options.graphics, log);
    HeadlessOutputs outputs(keys, options.sweep_ended);
    SessionRelay relay(outputs, listener);
    Host host{keys, clock, sound, streams, display, relay, *options.helpers};

    // A stuck run leaves the program by an exception of ours, past its
    // tail, so the screen is copied before the program is gone.
    const Screen* screen = nullptr;
    keys.on_stuck([&] {
        if (screen != nullptr) display.capture(*screen);
    });

    ReplayResult result;
    try {
        const ProgramOutcome outcome = run_talwern(host, [&](const Program& program) {
            screen = &program.screen();
            relay.attach(screen);
        });
        result.exit_status = outcome.exit_status;
        result.outcome = outcome;
        log.add("end " + end_line(outcome));
    } catch (const StuckRun& stuck) {
        result.exit_status = stuck_exit_status;
        result.stuck = stuck.what();
        log.add("end stuck");
    }
    result.last_prompt = relay.last_prompt();
    result.screen = display.last_screen();
    result.log = log.text();
    return result;
}

}  // namespace talwern
