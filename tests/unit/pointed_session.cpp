/*
 * Runs the whole program in-process with keys that are produced only when it asks for them. Each
 * read goes through the key source; once its current script is used up, it calls back into the
 * session, which takes the next step and returns that step's own keys or those the navigator has
 * planned. Notices travel the other way, through a listener that records them in the result and
 * passes them to the same navigator, so a step acts on what the program last reported. A separate
 * helper draws one plot frame on a blank screen to see whether the last label appears.
 */
#include "pointed_session.hpp"

#include <gtest/gtest.h>

#include <memory>

#include "parameters/plot_parameters.hpp"
#include "plot/plot_frame.hpp"
#include "test_support.hpp"

namespace talwern::testing {

namespace {

class Listener final : public ProgramNotices {
public:
    Listener(Navigator& navigator, SessionRun& run) : navigator_(navigator), run_(run) {}
    void waiting_at_prompt(const PromptParameters& view) override {
        // Recorded before forwarding, so the result holds each prompt in the order the program
        // reached it.
        run_.prompts.push_back(view);
        run_.events.emplace_back("prompt");
        navigator_.waiting_at_prompt(view);
    }
    void entered(Activity activity) override {
        if (activity == Activity::Sweep) run_.events.emplace_back("sweep");
        if (activity == Activity::ValueEditor) run_.events.emplace_back("editor");
        if (activity == Activity::HelpPage) run_.events.emplace_back("help");
        navigator_.entered(activity);
    }
    void left(Activity activity) override { navigator_.left(activity); }
    void ended(EndKind kind, int fault_number) override { navigator_.ended(kind, fault_number); }

private:
    Navigator& navigator_;
    SessionRun& run_;
};

// The keyboard: the pieces of script handed in, one after the other.
class HandedKeys final : public KeySource {
public:
    using Source = std::function<std::optional<std::string>(Wait)>;
    HandedKeys(VirtualClock& clock, Navigator& navigator, Source source)
        : clock_(clock), navigator_(navigator), source_(std::move(source)) {}

    // Only an ended script leads to the source; any other status, such as a poll that finds
    // nothing, goes straight back to the program. A new script replaces the old one and the loop
    // reads from it at once.
    KeyRead take_key(Wait wait) override {
        for (;;) {
            if (keys_) {
                const KeyRead read = keys_->take_key(wait);
                if (read.status == KeyStatus::Key) navigator_.key_taken(read.key);
                if (read.status != KeyStatus::Ended) return read;
            }
            const std::optional<std::string> more = source_(wait);
            if (!more) return {KeyStatus::Ended, {}};
            // An empty piece means no key yet to a poll, but a waiting read would have nothing to
            // wait for, so it ends the input.
            if (more->empty()) return {wait == Wait::No ? KeyStatus::None : KeyStatus::Ended, {}};
            keys_ = std::make_unique<ScriptedKeys>(parse_key_script(*more), clock_);
        }
    }
    bool key_waiting() override { return keys_ && keys_->key_waiting(); }
    void discard_keys() override {
        if (keys_) keys_->discard_keys();
    }

private:
    VirtualClock& clock_;
    Navigator& navigator_;
    Source source_;
    std::unique_ptr<ScriptedKeys> keys_;
};

}  // namespace

SessionRun PointedSession::run(const std::string& opening, std::deque<Step> steps) {
    SessionRun run;
    bool opened = opening.empty();
    std::uint64_t polls = 0;
    const auto hand_in = [&](Wait wait) -> std::optional<std::string> {
        if (!opened) {
            opened = true;
            run.typed.push_back(opening);
            return opening;
        }
        // Everything handed in so far has been taken.
        navigator_.keys_typed();
        if (wait == Wait::No) {
            if (steps.empty() || !steps.front().after_polls) return std::string();
            // With `after_polls` 2, the first and second polls find nothing and the third takes
            // the step.
            if (++polls <= *steps.front().after_polls) return std::string();
        }
        while (!steps.empty()) {
            if (wait == Wait::Yes && steps.front().after_polls) {
                ADD_FAILURE() << "the program waits for a key where a step was meant for a poll";
                return std::nullopt;
            }
            Step step = std::move(steps.front());
            steps.pop_front();
            // The next step counts its polls from zero.
            polls = 0;
            if (!step.keys.empty()) {
                run.typed.push_back(step.keys);
                return step.keys;
            }
            step.act(navigator_);
            if (std::optional<KeyPlan> plan = navigator_.take_keys()) {
                run.typed.push_back(plan->keys);
                return plan->keys;
            }
            // An act that planned no keys uses up this poll; a waiting read goes on to the next
            // step instead.
            if (wait == Wait::No) return std::string();
        }
        return std::nullopt;
    };

    EventLog log;
    VirtualClock clock;
    HandedKeys keys(clock, navigator_, hand_in);
    LoggedSound sound(log);
    ReplayStreams streams(false, [&](std::string_view bytes) { run.output += bytes; });
    HeadlessDisplay display(true, log);
    Listener listener(navigator_, run);
    Host host{keys, clock, sound, streams, display, listener};
    run.outcome = run_talwern(host);
    run.log = log.text();
    run.screen = display.last_screen();
    return run;
}

bool every_label_written(const PromptParameters& view, LabelAxis axis) {
    FakeDisplay display;
    const auto screen = std::make_unique<Screen>(display);
    screen->set_mode(ScreenMode::GraphicsHerc);
    PlotParameters p;
    p.xlow = view.xlow;
    p.xhigh = view.xhigh;
    p.ylow = view.ylow;
    p.yhigh = view.yhigh;
    // The frame is drawn from the tick lengths in `p`, so they are computed once the bounds are
    // set.
    compute_tick_lengths(p);
    draw_plot_frame(*screen, p);
    const std::string row = screen->text_row(axis == LabelAxis::C ? 18 : 1);
    return row.substr(axis == LabelAxis::C ? 51 : 56, 9) != std::string(9, ' ');
}

}  // namespace talwern::testing
