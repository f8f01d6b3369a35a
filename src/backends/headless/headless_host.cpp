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

namespace {

// The program's notices: the keys learn where the program waits for a key,
// the result keeps the prompt's last parameters, the screen goes to
// `sweep_over` as each sweep ends, and the caller's listener hears them all.
class HeadlessNotices final : public ProgramNotices {
public:
    HeadlessNotices(ScriptedKeys& keys, ProgramNotices& listener,
                    std::optional<PromptParameters>& last_prompt,
                    const std::function<void(const Screen&)>& sweep_over, const Screen* const& screen)
        : keys_(keys),
          listener_(listener),
          last_prompt_(last_prompt),
          sweep_over_(sweep_over),
          screen_(screen) {}
    void waiting_at_prompt(const PromptParameters& view) override {
        last_prompt_ = view;
        listener_.waiting_at_prompt(view);
    }
    void entered(Activity activity) override {
        if (activity == Activity::KeyPrompt) keys_.key_prompt_shown(true);
        listener_.entered(activity);
    }
    void left(Activity activity) override {
        if (activity == Activity::KeyPrompt) keys_.key_prompt_shown(false);
        if (activity == Activity::Sweep && sweep_over_ && screen_ != nullptr) sweep_over_(*screen_);
        listener_.left(activity);
    }
    void ended(EndKind kind, int fault_number) override { listener_.ended(kind, fault_number); }

private:
    ScriptedKeys& keys_;
    ProgramNotices& listener_;
    std::optional<PromptParameters>& last_prompt_;
    const std::function<void(const Screen&)>& sweep_over_;
    const Screen* const& screen_;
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
    ReplayResult result;
    const Screen* screen = nullptr;
    HeadlessNotices notices(keys, listener, result.last_prompt, options.sweep_over, screen);
    Host host{keys, clock, sound, streams, display, notices, *options.helpers};

    // A stuck run leaves the program by an exception of ours, past its
    // tail, so the screen is copied before the program is gone.
    keys.on_stuck([&] {
        if (screen != nullptr) display.capture(*screen);
    });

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
