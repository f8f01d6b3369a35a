// src/services/keyboard/line_editor.hpp
//
// The editor of one typed line, echoed at the text cursor and wrapped at
// column 80. It keeps no screen position of its own: the cells of the line
// are found by stepping the text cursor back and writing forward from where
// it stands, which is why every change redraws from the first changed
// character and then walks back to the editing position.
//
// Keys that were typed ahead are gathered into groups of up to 16
// characters and written with one redraw each; a group that would make the
// line longer than 255 characters is refused whole.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "services/keyboard/editing_code.hpp"
#include "services/keyboard/keyboard.hpp"

namespace talwern {

class Screen;
class TonePlayer;

class LineEditor {
public:
    static constexpr std::size_t max_length = 255;
    static constexpr std::size_t max_group = 16;

    LineEditor(Screen& screen, Keyboard& keyboard, TonePlayer& tones)
        : screen_(screen), keyboard_(keyboard), tones_(tones) {}

    // Edits one line from the text cursor until Enter and returns it. The
    // text cursor is left on the cell where it stood when Enter was pressed.
    Text edit();

private:
    // What the redraw after a change needs: the first index whose cell
    // changes, and the cursor and length before the change.
    struct Change {
        std::size_t start;
        std::size_t cursor_before;
        std::size_t length_before;
    };

    // Acts on one editing code; true when the line has ended.
    bool act(EditingCode code);
    void type_pending();
    void type_group(std::string_view group);
    void redraw(const Change& change);
    void apply_row_full_rule();
    void step_back(std::size_t cells);
    void step_left();
    void step_right();
    void move_home();
    void move_to_end();
    void backspace();
    void delete_under_cursor();
    void erase_to_end();
    void erase_line();
    void previous_word();
    void next_word();
    void toggle_function_key_line();
    Text end_line();
    [[nodiscard]] Change change_at(std::size_t start) const { return {start, cursor_, line_.size()}; }

    Screen& screen_;
    Keyboard& keyboard_;
    TonePlayer& tones_;

    Text line_;
    std::size_t cursor_ = 0;
    bool insert_ = false;
    Text pending_;
};

// The editing code that a typed control character (1 to 31) stands for, or
// nothing when it is typed into the line like a letter.
[[nodiscard]] std::optional<EditingCode> control_editing_code(std::uint8_t character);

// Whether a character belongs to a word for the word moves: letters and digits.
[[nodiscard]] bool is_word_character(char character);

}  // namespace talwern
