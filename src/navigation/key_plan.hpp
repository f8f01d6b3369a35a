// src/navigation/key_plan.hpp
//
// A gesture becomes the keys a user would type: a parameter's name and
// Enter, its new value and Enter, for each parameter that changes, and
// `go` where the gesture wants the sweep. The keys are in the key-script
// language of talwern-replay, with {idle} after each answer, so that a
// backend types each command once the program is back at its prompt.
//
// Every edit of a bound redraws the plot, and a redraw with two bounds
// equal in single precision (or one past the single range) ends the
// program; so the edits are put in an order whose every step the program
// draws, tried on the program's own redraw. Where the bounds only swap
// places, no order of the two edits will do, and a third value stands in
// between first.
#pragma once
#include <array>
#include <optional>
#include <string>

#include "host/notices.hpp"
#include "navigation/decimals.hpp"

namespace talwern {

// The orbits of 0 for c from -2 to 0.25 stay within -2 ... 2.
inline constexpr float bounded_orbit_x = 2.0f;

// The seven parameters in the order of the prompt's status lines.
enum class Parameter : std::uint8_t { Xlow, Xhigh, Ylow, Yhigh, Npts, From, To };
inline constexpr std::size_t parameter_count = 7;

// The new values, an answer for each parameter that changes.
using Edits = std::array<std::optional<Answer>, parameter_count>;

// Where the program is when the keys start.
enum class PlanStart : std::uint8_t {
    Prompt,          // at the prompt, its line empty
    PromptWithKeys,  // at the prompt, with something typed that Esc erases first
    Sweep,           // in a sweep, which a key stops; the key is taken and does nothing else
};

// What the keys do once the parameters are typed.
enum class AfterEdits : std::uint8_t {
    Wait,   // the program stays at its prompt
    Sweep,  // `go`: the sweep runs on the new parameters
};

struct KeyPlan {
    std::string keys;           // key-script text; empty: nothing to type
    PromptParameters target{};  // the parameters once the keys are typed
    std::string refused;        // why a gesture types nothing, when there is more to say than nothing
    std::string note;           // what the user should know of the keys typed, when there is something
    [[nodiscard]] bool empty() const { return keys.empty(); }
};

// The command word that edits the parameter.
[[nodiscard]] std::string_view command_word(Parameter parameter);

// The keys that take the program from `from` to the edited parameters,
// then `go` when `after` says so. Empty, with `refused` said, where no
// order of the edits keeps every redraw alive, or where the sweep would
// end the program because its points cannot be placed.
[[nodiscard]] KeyPlan plan_edits(const PromptParameters& from, const Edits& edits, PlanStart start,
                                 AfterEdits after);

// The keys from `from` to exactly `to` (answers that give each value).
[[nodiscard]] KeyPlan plan_view(const PromptParameters& from, const PromptParameters& to, PlanStart start,
                                AfterEdits after);

}  // namespace talwern
