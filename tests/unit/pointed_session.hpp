// A session of the program on the headless host whose keys a test hands in
// as it goes, the way a backend types the keys of a gesture: the navigator
// hears the notices and the keys taken, and whenever the keys handed in
// last have all been taken (and their pauses passed), the test is asked
// for more. At a read that waits it acts at the prompt; at a sweep's poll
// it may act after so many polls.
#pragma once
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "backends/headless/headless_host.hpp"
#include "navigation/navigator.hpp"

namespace talwern::testing {

// One thing the test does, and when: at a read that waits (the prompt, the
// value editor), or at a poll (a sweep, the help page) once `after_polls`
// polls have found nothing.
// A step either types keys of its own (as a user would) or acts on the
// navigator, whose keys are then typed.
struct Step {
    std::function<void(Navigator&)> act;
    std::optional<std::uint64_t> after_polls;
    std::string keys;
};

// At the prompt.
inline Step at_prompt(std::function<void(Navigator&)> act) { return {std::move(act), std::nullopt, {}}; }
// At a poll.
inline Step at_poll(std::uint64_t polls, std::function<void(Navigator&)> act) {
    return {std::move(act), polls, {}};
}
// Keys the user types at a read that waits, or at a poll.
inline Step typed(std::string keys) { return {{}, std::nullopt, std::move(keys)}; }
inline Step typed_at_poll(std::uint64_t polls, std::string keys) { return {{}, polls, std::move(keys)}; }

struct SessionRun {
    ProgramOutcome outcome;
    std::vector<PromptParameters> prompts;  // at every prompt, in order
    std::vector<std::string> typed;         // every piece of key script handed in
    std::string log;
    ScreenSnapshot screen;
    std::string output;
    std::vector<std::string> events;  // the notices, as "sweep", "editor", "help" and "prompt"
};

// Whether the program's full redraw of the view writes all six labels of
// the axis of c (`LabelAxis::C`) or of x: on a screen of its own, blank
// before, the sixth label's place (row 18 from column 52, row 1 from
// column 57) is written. Where the label loop stops at five, the old text
// would stay there.
enum class LabelAxis : std::uint8_t { C, X };
[[nodiscard]] bool every_label_written(const PromptParameters& view, LabelAxis axis);

class PointedSession {
public:
    explicit PointedSession(Navigator& navigator) : navigator_(navigator) {}

    // Runs one session: first `opening` (the keys a backend types as the
    // session starts), then the steps; when no step is left, the input ends.
    SessionRun run(const std::string& opening, std::deque<Step> steps);

private:
    Navigator& navigator_;
};

}  // namespace talwern::testing
