#include "services/keyboard/line_editor.hpp"

#include <algorithm>

#include "services/faults/fault.hpp"
#include "services/screen/screen.hpp"
#include "services/tones/tone_player.hpp"

namespace talwern {

namespace {

constexpr int full_row_column = Screen::columns + 1;
constexpr std::size_t tab_width = 8;

// Every code that moves the cursor by itself, erases, or ends the line
// leaves insert mode; the deletions that keep the cursor's place and the
// Tab, Ins and Ctrl-T keys keep it.
bool leaves_insert_mode(EditingCode editing_code) {
    switch (editing_code) {
        case EditingCode::Enter:
        case EditingCode::EraseLine:
        case EditingCode::EraseToEnd:
        case EditingCode::Home:
        case EditingCode::End:
        case EditingCode::Left:
        case EditingCode::Right:
        case EditingCode::PreviousWord:
        case EditingCode::NextWord:
        case EditingCode::Break:
        case EditingCode::LineFeed: return true;
        default: return false;
    }
}

// The block that marks the editing position while the editor waits for a
// key: the whole cell in overwrite mode, its lower half in insert mode.
// Inverting the same pixels again removes it, whatever ends the wait.
class CursorMark {
public:
    CursorMark(Screen& screen, bool insert)
        : screen_(screen),
          row_(screen.cursor_row()),
          column_(screen.cursor_column()),
          part_(insert ? Screen::CellPart::LowerHalf : Screen::CellPart::Whole) {
        screen_.invert_cell(row_, column_, part_);
    }
    ~CursorMark() { screen_.invert_cell(row_, column_, part_); }
    CursorMark(const CursorMark&) = delete;
    CursorMark& operator=(const CursorMark&) = delete;

private:
    Screen& screen_;
    int row_;
    int column_;
    Screen::CellPart part_;
};

}  // namespace

std::optional<EditingCode> control_editing_code(std::uint8_t character) {
    const auto code = static_cast<EditingCode>(character);
    switch (code) {
        case EditingCode::Escape: return EditingCode::EraseLine;
        case EditingCode::PreviousWord:
        case EditingCode::Break:
        case EditingCode::EraseToEnd:
        case EditingCode::NextWord:
        case EditingCode::Bell:
        case EditingCode::Backspace:
        case EditingCode::Tab:
        case EditingCode::LineFeed:
        case EditingCode::Home:
        case EditingCode::FormFeed:
        case EditingCode::Enter:
        case EditingCode::End:
        case EditingCode::Insert:
        case EditingCode::FunctionKeyLine:
        case EditingCode::EraseLine:
        case EditingCode::Right:
        case EditingCode::Left:
        case EditingCode::Up:
        case EditingCode::Down: return code;
        default: return std::nullopt;
    }
}

bool is_word_character(char character) {
    return (character >= 'A' && character <= 'Z') || (character >= 'a' && character <= 'z') ||
           (character >= '0' && character <= '9');
}

Text LineEditor::edit() {
    line_.clear();
    cursor_ = 0;
    insert_ = false;
    pending_.clear();
    apply_row_full_rule();

    for (;;) {
        if (!pending_.empty() && !keyboard_.key_waiting()) type_pending();

        Keyboard::Next next;
        {
            const CursorMark mark(screen_, insert_);
            next = keyboard_.next_key(Wait::Yes);
        }
        // A waiting read finds nothing only at the end of a redirected input.
        const auto* found = std::get_if<KeyEvent>(&next);
        if (found == nullptr) raise_fault(FaultNumber::InputPastEndOfFile);
        const KeyEvent event = *found;

        if (event.kind == KeyKind::Character) {
            const auto editing = event.code < 32 ? control_editing_code(event.code) : std::nullopt;
            if (!editing) {
                if (pending_.size() == max_group) type_pending();
                pending_.push_back(static_cast<char>(event.code));
                continue;
            }
            type_pending();
            if (act(*editing)) return end_line();
            continue;
        }

        type_pending();
        switch (event.kind) {
            case KeyKind::Editing:
                if (act(event.editing_code())) return end_line();
                break;
            case KeyKind::Function:
                if (!is_plain_function_key(event)) tones_.beep();
                break;
            case KeyKind::Refused: tones_.beep(); break;
            case KeyKind::Character: break;
        }
    }
}

bool LineEditor::act(EditingCode editing_code) {
    if (leaves_insert_mode(editing_code)) insert_ = false;
    switch (editing_code) {
        case EditingCode::Enter: return true;
        case EditingCode::Backspace: backspace(); break;
        case EditingCode::Delete: delete_under_cursor(); break;
        case EditingCode::Tab: type_group(Text(tab_width - cursor_ % tab_width, ' ')); break;
        case EditingCode::EraseLine: erase_line(); break;
        case EditingCode::EraseToEnd: erase_to_end(); break;
        case EditingCode::Home: move_home(); break;
        case EditingCode::End: move_to_end(); break;
        case EditingCode::Left: step_left(); break;
        case EditingCode::Right:
            if (cursor_ < line_.size()) {
                step_right();
            } else {
                type_group(" ");
            }
            break;
        case EditingCode::PreviousWord: previous_word(); break;
        case EditingCode::NextWord: next_word(); break;
        case EditingCode::Insert: insert_ = !insert_; break;
        case EditingCode::FunctionKeyLine: toggle_function_key_line(); break;
        case EditingCode::Break: move_to_end(); raise_break();
        case EditingCode::Bell:
        case EditingCode::FormFeed:
        case EditingCode::CtrlPgDn:
        case EditingCode::Up:
        case EditingCode::Down: tones_.beep(); break;
        default: break;
    }
    return false;
}

void LineEditor::type_pending() {
    if (pending_.empty()) return;
    const Text group = std::move(pending_);
    pending_.clear();
    type_group(group);
}

void LineEditor::type_group(std::string_view group) {
    const Change change = change_at(cursor_);
    const std::size_t length = line_.size();
    const std::size_t n = group.size();
    if (insert_) {
        if (length + n > max_length) {
            tones_.beep();
            return;
        }
        line_.insert(cursor_, group);
    } else {
        // Overwriting replaces what stands from the cursor on; only the part
        // of the group that reaches past the end lengthens the line.
        const std::size_t replaced = std::min(n, length - cursor_);
        const std::size_t growth = n - replaced;
        if (growth > 0 && length + growth > max_length) {
            tones_.beep();
            return;
        }
        line_.replace(cursor_, replaced, group);
    }
    cursor_ += n;
    redraw(change);
}

void LineEditor::redraw(const Change& change) {
    step_back(change.cursor_before - change.start);
    for (std::size_t i = change.start; i < line_.size(); ++i)
        screen_.put_char(static_cast<std::uint8_t>(line_[i]));
    if (change.length_before > line_.size()) {
        const std::size_t removed = change.length_before - line_.size();
        for (std::size_t i = 0; i < removed; ++i) screen_.put_char(Screen::blank);
        step_back(removed);
    }
    const std::size_t back = line_.size() - cursor_;
    if (back == 0) {
        apply_row_full_rule();
    } else {
        step_back(back);
    }
}

// A full row moves on at once: the cell under the editing position is
// written at the start of the next row (scrolling at the bottom), so the
// cursor and its mark always stand on the cell where the next character goes.
void LineEditor::apply_row_full_rule() {
    if (screen_.cursor_column() != full_row_column) return;
    screen_.put_char(cursor_ < line_.size() ? static_cast<std::uint8_t>(line_[cursor_]) : Screen::blank);
    screen_.step_back();
}

void LineEditor::step_back(std::size_t cells) {
    for (std::size_t i = 0; i < cells; ++i) screen_.step_back();
}

void LineEditor::step_left() {
    if (cursor_ == 0) return;
    --cursor_;
    screen_.step_back();
}

void LineEditor::step_right() {
    screen_.put_char(static_cast<std::uint8_t>(line_[cursor_]));
    ++cursor_;
    apply_row_full_rule();
}

void LineEditor::move_home() {
    const Change change = change_at(cursor_);
    cursor_ = 0;
    redraw(change);
}

void LineEditor::move_to_end() {
    const Change change = change_at(cursor_);
    cursor_ = line_.size();
    redraw(change);
}

void LineEditor::backspace() {
    if (line_.empty()) return;
    if (cursor_ == 0) {
        // At the start of the line the character under the cursor goes.
        const Change change = change_at(0);
        line_.erase(0, 1);
        redraw(change);
        return;
    }
    const Change change = change_at(cursor_ - 1);
    line_.erase(cursor_ - 1, 1);
    --cursor_;
    redraw(change);
}

void LineEditor::delete_under_cursor() {
    if (cursor_ == line_.size()) return;
    const Change change = change_at(cursor_);
    line_.erase(cursor_, 1);
    redraw(change);
}

void LineEditor::erase_to_end() {
    const Change change = change_at(cursor_);
    line_.resize(cursor_);
    redraw(change);
}

void LineEditor::erase_line() {
    const Change change = change_at(0);
    line_.clear();
    cursor_ = 0;
    redraw(change);
}

void LineEditor::previous_word() {
    std::size_t target = cursor_;
    while (target > 0 && !is_word_character(line_[target - 1])) --target;
    while (target > 0 && is_word_character(line_[target - 1])) --target;
    while (cursor_ > target) step_left();
}

void LineEditor::next_word() {
    std::size_t target = cursor_;
    while (target < line_.size() && is_word_character(line_[target])) ++target;
    while (target < line_.size() && !is_word_character(line_[target])) ++target;
    while (cursor_ < target) step_right();
}

void LineEditor::toggle_function_key_line() { screen_.set_function_key_line(!screen_.function_key_line()); }

Text LineEditor::end_line() {
    // The whole line is written out once more, then the text cursor goes
    // back to the cell where Enter was pressed: the caller's line end starts
    // from that row.
    const int row = screen_.cursor_row();
    const int column = screen_.cursor_column();
    move_to_end();
    screen_.locate(static_cast<std::int16_t>(row), static_cast<std::int16_t>(column));
    return std::move(line_);
}

}  // namespace talwern
