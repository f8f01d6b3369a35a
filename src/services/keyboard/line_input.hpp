// src/services/keyboard/line_input.hpp
//
// The program's two line reads. Both run the line editor at the text cursor:
// up to 255 characters, overwrite or insert, wrapped at column 80, ended by
// Enter. `read_item` also asks with "? " and insists on exactly one item,
// saying "Redo from start" until it gets one.
#pragma once
#include <optional>
#include <string_view>

#include "services/keyboard/keyboard.hpp"

namespace talwern {

class Screen;
class TonePlayer;

class LineInput {
public:
    LineInput(Screen& screen, Keyboard& keyboard, TonePlayer& tones)
        : screen_(screen), keyboard_(keyboard), tones_(tones) {}

    // The edited line as typed, 0 to 255 characters.
    Text read_line(std::string_view prompt);
    // The one item of the edited line.
    Text read_item(std::string_view prompt);

private:
    Screen& screen_;
    Keyboard& keyboard_;
    TonePlayer& tones_;
};

// The one item of a line that read_item takes: a quoted text (up to the
// next quote or the end of the line, followed by nothing but blanks) or a
// plain text up to the end of the line, without its trailing spaces.
// Nothing when the line holds more than one item.
[[nodiscard]] std::optional<Text> take_item(std::string_view line);

}  // namespace talwern
