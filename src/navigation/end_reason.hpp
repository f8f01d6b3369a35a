// src/navigation/end_reason.hpp
//
// Why a session ended, in one line for a host to show beside the program's
// own report: the fault's message and what in this session led to it,
// found from the notices and from the keys the program took.
#pragma once
#include <optional>
#include <string>

#include "host/key_source.hpp"
#include "host/notices.hpp"

namespace talwern {

// What a session did last, as far as its host can tell.
class SessionWatch {
public:
    void waiting_at_prompt(const PromptParameters& view);
    void entered(Activity activity);
    void left(Activity activity);
    // A key the program took, in the order it took them.
    void key_taken(PcKey key);

    // The parameters at the last prompt of the session; none before it.
    [[nodiscard]] const std::optional<PromptParameters>& last_view() const { return last_view_; }
    // Whether a key was taken since the prompt last showed.
    [[nodiscard]] bool prompt_line_touched() const { return prompt_line_touched_; }

    // The line for the end.
    [[nodiscard]] std::string explain(EndKind kind, int fault_number) const;

private:
    enum class Stage : std::uint8_t { Starting, Prompt, ValueEditor, AfterEdit, Sweep, HelpPage, Between };
    std::optional<PromptParameters> last_view_;
    Stage stage_ = Stage::Starting;
    bool prompt_line_touched_ = false;
    std::string line_;     // the line being typed, as far as its keys tell
    std::string command_;  // the last command word, folded and trimmed
    std::string answer_;   // the last answer of the value editor, trimmed
};

}  // namespace talwern
