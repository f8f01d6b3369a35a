/*
 * Follows a session through the host's notices and the keys taken, then turns its end into one
 * line of text. The notices move a stage and the keys build up a line; leaving the prompt or the
 * value editor saves that line as the last command or answer. explain reads the stage, the
 * command, the answer and the view of the last prompt together, so notices and keys have to arrive
 * in the order they happened. What it finds is an inference from these, since it does not see the
 * failing statement itself.
 */
#include "navigation/end_reason.hpp"

#include "core/command_table.hpp"
#include "navigation/zoom.hpp"
#include "services/numbers/parse_number.hpp"

namespace talwern {

namespace {

constexpr std::uint8_t enter = 13, backspace = 8, escape = 27, erase_line = 21;

// The line's text, blanks at either end and Enter dropped.
std::string trimmed(std::string_view text) {
    // Enter has to go before the blanks: in " 4 \n" the blank after the 4 is not at the end until
    // the newline is dropped.
    if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return std::string(text);
}

std::string folded(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// The parameter's name as the status lines and the prompt speak of it.
std::string_view edited_name(CommandAction action) {
    // The empty name for other actions doubles as "no parameter was edited", which explain tests
    // before it words an overflow.
    switch (action) {
        case CommandAction::EditXlow: return "xlow";
        case CommandAction::EditXhigh: return "xhigh";
        case CommandAction::EditYlow: return "ylow";
        case CommandAction::EditYhigh: return "yhigh";
        case CommandAction::EditNpts: return "npts";
        case CommandAction::EditTo: return "to";
        case CommandAction::EditFrom: return "from";
        default: return "";
    }
}

bool edits_a_bound(CommandAction action) {
    return action == CommandAction::EditXlow || action == CommandAction::EditXhigh ||
           action == CommandAction::EditYlow || action == CommandAction::EditYhigh;
}

// Nothing when the text makes parse_number raise a fault, so that explaining one fault cannot
// raise another.
std::optional<double> value_of(const std::string& answer) {
    try {
        return parse_number(folded(answer));
    } catch (const RunFault&) {
        return std::nullopt;
    }
}

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

}  // namespace

// Starts a fresh line but keeps the last command and answer.
void SessionWatch::waiting_at_prompt(const PromptParameters& view) {
    last_view_ = view;
    stage_ = Stage::Prompt;
    prompt_line_touched_ = false;
    line_.clear();
}

void SessionWatch::entered(Activity activity) {
    switch (activity) {
        case Activity::ValueEditor:
            stage_ = Stage::ValueEditor;
            line_.clear();
            break;
        case Activity::Sweep: stage_ = Stage::Sweep; break;
        case Activity::HelpPage: stage_ = Stage::HelpPage; break;
        // Other activities leave the stage alone; the prompt's stage is set by waiting_at_prompt,
        // which also has the view.
        default: break;
    }
}

void SessionWatch::left(Activity activity) {
    switch (activity) {
        case Activity::Prompt:
            command_ = folded(trimmed(line_));
            stage_ = Stage::Between;
            break;
        case Activity::ValueEditor:
            answer_ = trimmed(line_);
            // This stage outlasts the editor, so that a fault while the new value is stored or
            // drawn is still put down to the answer.
            stage_ = Stage::AfterEdit;
            break;
        case Activity::Sweep:
        // Once a sweep is left, an overflow gets no sweep explanation, so explain has to be asked
        // before this notice.
        case Activity::HelpPage: stage_ = Stage::Between; break;
        default: break;
    }
}

void SessionWatch::key_taken(PcKey key) {
    if (stage_ != Stage::Prompt && stage_ != Stage::ValueEditor) return;
    // Set even by a key that adds no text, such as a backspace on an empty line.
    if (stage_ == Stage::Prompt) prompt_line_touched_ = true;
    // A line asked for again ("Redo from start") starts empty.
    if (!line_.empty() && line_.back() == '\n') line_.clear();
    switch (key.character) {
        // The newline stays as the mark of a finished line: after "abc", Enter and 4, the line is
        // "4", not "abc\n4".
        case enter: line_ += '\n'; break;
        case backspace:
            if (!line_.empty()) line_.pop_back();
            break;
        case escape:
        case erase_line: line_.clear(); break;
        default:
            if (key.character >= ' ') line_ += static_cast<char>(key.character);
            break;
    }
}

std::string SessionWatch::explain(EndKind kind, int fault_number) const {
    switch (kind) {
        case EndKind::Stop: return "The stop command ended the program normally";
        case EndKind::Break: return "Ctrl-C ended the session (*Break*)";
        case EndKind::EndOfInput: return "The piped input ran out during a sweep";
        case EndKind::StartFailure: return "The program could not start: out of memory";
        // An empty line lets Navigator::ended leave its earlier message in place.
        case EndKind::HostClosed: return "";
        case EndKind::Fault: break;
    }
    const CommandRow* row = find_command(command_);
    // An unknown or empty command counts as Redraw, which has no parameter name and edits no
    // bound.
    const CommandAction action = row != nullptr ? row->action : CommandAction::Redraw;
    const std::string name(edited_name(action));
    // A fault inside the editor comes before left() has saved the answer, so the line still being
    // typed is used.
    const std::string answer = stage_ == Stage::ValueEditor ? trimmed(line_) : answer_;
    const std::optional<double> value = stage_ == Stage::AfterEdit ? value_of(answer) : std::nullopt;
    switch (fault_number) {
        case 5:
            // No view means that the fault came before the first prompt.
            if (!last_view_) return "Illegal function call: the graphics mode could not be had";
            if (stage_ == Stage::AfterEdit && edits_a_bound(action) && value) {
                const PromptParameters& v = *last_view_;
                const std::pair<std::string_view, double> partners[] = {
                    {"xhigh", v.xhigh}, {"xlow", v.xlow}, {"yhigh", v.yhigh}, {"ylow", v.ylow}};
                // Indexed by the action's own number, so the four bound actions must be numbered 0
                // to 3 in the order xlow, xhigh, ylow, yhigh.
                const auto& [partner, partner_value] = partners[static_cast<int>(action)];
                // Compared as singles because doubles that differ can still meet there: 0.25 and
                // 0.250000001 round to the same single.
                if (static_cast<float>(*value) == static_cast<float>(partner_value)) {
                    return "Illegal function call: " + name + " " + answer + " equals " +
                           std::string(partner) + " in single precision";
                }
            }
            return "Illegal function call: two bounds of the plot were equal";
        case 6:
            if (stage_ == Stage::ValueEditor)
                return "Overflow: the answer " + quoted(answer) + " is too large for a number";
            if (stage_ == Stage::AfterEdit && !name.empty() && !edits_a_bound(action)) {
                return "Overflow: " + name + " takes whole numbers from -32768 to 32767, not " +
                       quoted(answer);
            }
            if (stage_ == Stage::AfterEdit && edits_a_bound(action)) {
                return "Overflow: " + name + " " + quoted(answer) +
                       " lies past the plot's single-precision range";
            }
            if (stage_ == Stage::Sweep && last_view_) {
                const PromptParameters& v = *last_view_;
                // The bounds may be typed in either order: with xlow 0.5 and xhigh -1 the larger
                // is 0.5, so c went above 0.25.
                if (std::min(v.xlow, v.xhigh) < bounded_c_low || std::max(v.xlow, v.xhigh) > bounded_c_high)
                    return "Overflow: an orbit escaped, as they do for c below -2 or above 0.25";
                return "Overflow: an orbit fell too far outside the plot to be placed";
            }
            return "Overflow";
        case 11:
            // An answer such as 0.4 is not 0 as typed, so the text is quoted to show where the
            // zero came from.
            if (action == CommandAction::EditNpts && !answer.empty())
                return "Division by zero: npts " + quoted(answer) + " rounds to 0";
            return "Division by zero: npts is 0";
        case 13: return "Type mismatch: " + quoted(answer) + ": a % or & mark follows whole numbers only";
        case 62: return "Input past end of file: the piped input ran out";
        default: return "Fault " + std::to_string(fault_number);
    }
}

}  // namespace talwern
