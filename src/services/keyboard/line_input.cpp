/*
 * Each read prints its prompt, runs a new line editor and then starts a new screen line, because
 * the editor leaves the cursor wherever Enter was pressed. The item read hands the line to the
 * parser and starts over while the parser returns nothing.
 */
#include "services/keyboard/line_input.hpp"

#include "services/keyboard/line_editor.hpp"
#include "services/screen/screen.hpp"

namespace talwern {

namespace {

// Before an item and after a closing quote, tabs and line feeds count as
// blanks too; only spaces are cut from the end of a plain item.
constexpr std::string_view item_blanks = " \t\n";

}  // namespace

std::optional<Text> take_item(std::string_view line) {
    const std::size_t first = line.find_first_not_of(item_blanks);
    // A blank line is one empty item, not a refusal, so Enter alone ends read_item.
    if (first == std::string_view::npos) return Text{};
    if (line[first] == '"') {
        const std::size_t closing = line.find('"', first + 1);
        if (closing == std::string_view::npos) return Text(line.substr(first + 1));
        if (line.find_first_not_of(item_blanks, closing + 1) != std::string_view::npos) return std::nullopt;
        // Commas between quotes are kept: for "a,b" the quotes are at 0 and 4, giving the 3
        // characters from index 1.
        return Text(line.substr(first + 1, closing - first - 1));
    }
    const std::size_t comma = line.find(',', first);
    if (comma != std::string_view::npos) return std::nullopt;
    const std::string_view item = line.substr(first);
    // The item starts with a non-blank, so the search always finds a character.
    return Text(item.substr(0, item.find_last_not_of(' ') + 1));
}

Text LineInput::read_line(std::string_view prompt) {
    screen_.print_text(prompt, LineEnd::No);
    Text line = LineEditor(screen_, keyboard_, tones_).edit();
    screen_.new_line();
    return line;
}

Text LineInput::read_item(std::string_view prompt) {
    for (;;) {
        screen_.print_text(prompt, LineEnd::No);
        screen_.put_char('?');
        screen_.put_char(' ');
        const Text line = LineEditor(screen_, keyboard_, tones_).edit();
        screen_.new_line();
        if (auto item = take_item(line)) return *item;
        screen_.new_line();
        screen_.print_text("Redo from start", LineEnd::No);
        screen_.new_line();
    }
}

}  // namespace talwern
