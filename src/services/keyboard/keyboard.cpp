/*
 * Takes raw keys from the host and gives them meaning for three kinds of reader: the line editor's
 * waiting read, the sweep's poll and the key prompt. Characters pass straight through, while
 * extended keys are looked up by scan code in a table built at compile time. Each reader empties
 * the look-ahead slot before it asks the host. They differ at the end of the input: `next_key`
 * reports it, a poll throws, and the key prompt simply returns.
 */
#include "services/keyboard/keyboard.hpp"

#include <array>
#include <utility>

#include "services/faults/fault.hpp"

namespace talwern {

namespace {

// What an extended key (character code 0) becomes, by its scan code.
enum class ExtendedKind : std::uint8_t { Dropped, Editing, Function, Refused };

struct ExtendedKey {
    ExtendedKind kind = ExtendedKind::Dropped;
    EditingCode code{};  // of an Editing key
};

constexpr std::uint8_t ctrl_break_scan = 0;
constexpr std::uint8_t f11_scan = 133;
constexpr std::uint8_t f12_scan = 134;

// One entry for each 8-bit scan code, so the lookup needs no range check. Codes not set below stay
// Dropped. The editing list and the ranges do not overlap, so the order in which they are filled
// in does not matter.
constexpr std::array<ExtendedKey, 256> extended_keys = [] {
    std::array<ExtendedKey, 256> table{};
    auto set_range = [&table](int first, int last, ExtendedKind kind) {
        for (int scan = first; scan <= last; ++scan) table[static_cast<std::size_t>(scan)] = {kind, {}};
    };
    // The cursor and editing keys give the code of the control character
    // that does the same job in the line editor.
    constexpr std::pair<int, EditingCode> editing[] = {
        {ctrl_break_scan, EditingCode::Break},  // Ctrl-Break
        {115, EditingCode::PreviousWord},       // Ctrl-Left
        {117, EditingCode::EraseToEnd},         // Ctrl-End
        {116, EditingCode::NextWord},           // Ctrl-Right
        {71, EditingCode::Home},                // Home
        {119, EditingCode::FormFeed},           // Ctrl-Home
        {79, EditingCode::End},                 // End
        {82, EditingCode::Insert},              // Ins
        {118, EditingCode::CtrlPgDn},           // Ctrl-PgDn
        {77, EditingCode::Right},               // Right
        {75, EditingCode::Left},                // Left
        {72, EditingCode::Up},                  // Up
        {80, EditingCode::Down},                // Down
        {83, EditingCode::Delete},              // Del
    };
    for (auto [scan, code] : editing) table[static_cast<std::size_t>(scan)] = {ExtendedKind::Editing, code};

    set_range(59, 68, ExtendedKind::Function);  // F1 to F10
    set_range(f11_scan, f12_scan, ExtendedKind::Function);
    set_range(16, 25, ExtendedKind::Function);    // Alt-Q to Alt-P
    set_range(30, 38, ExtendedKind::Function);    // Alt-A to Alt-L
    set_range(44, 50, ExtendedKind::Function);    // Alt-Z to Alt-M
    set_range(135, 140, ExtendedKind::Function);  // Shift, Ctrl and Alt with F11 and F12

    set_range(84, 113, ExtendedKind::Refused);   // Shift, Ctrl and Alt with F1 to F10
    set_range(73, 73, ExtendedKind::Refused);    // PgUp
    set_range(81, 81, ExtendedKind::Refused);    // PgDn
    set_range(132, 132, ExtendedKind::Refused);  // Ctrl-PgUp
    set_range(15, 15, ExtendedKind::Refused);    // Shift-Tab
    set_range(120, 131, ExtendedKind::Refused);  // Alt-1 to Alt-0, Alt--, Alt-=
    set_range(114, 114, ExtendedKind::Refused);  // Ctrl-PrtSc
    set_range(3, 3, ExtendedKind::Refused);      // Ctrl-2
    return table;
}();

// The scan code is compared too, which ties the test to the key itself. A typed Ctrl-C arrives as
// a Character with code 3 and does not match.
bool is_ctrl_break(const KeyEvent& event) {
    return event.kind == KeyKind::Editing && event.editing_code() == EditingCode::Break &&
           event.scan == ctrl_break_scan;
}

}  // namespace

std::optional<KeyEvent> translate_key(PcKey key) {
    // A nonzero character decides alone, whatever the scan code: 'a' with scan 30 is a Character,
    // though 30 with character 0 is a Function key.
    if (key.character != 0) return KeyEvent{KeyKind::Character, key.character, key.scan};
    const ExtendedKey& entry = extended_keys[key.scan];
    switch (entry.kind) {
        case ExtendedKind::Editing:
            return KeyEvent{KeyKind::Editing, static_cast<std::uint8_t>(entry.code), key.scan};
        case ExtendedKind::Function: return KeyEvent{KeyKind::Function, 0, key.scan};
        case ExtendedKind::Refused: return KeyEvent{KeyKind::Refused, 0, key.scan};
        case ExtendedKind::Dropped: break;
    }
    return std::nullopt;
}

bool is_plain_function_key(KeyEvent event) {
    return event.kind == KeyKind::Function &&
           ((event.scan >= 59 && event.scan <= 68) || event.scan == f11_scan || event.scan == f12_scan);
}

// Loops only for a waiting read, when the host had no key yet or the key taken was a dropped one.
// The host's close leaves as an exception.
Keyboard::Next Keyboard::next_key(Wait wait) {
    for (;;) {
        const KeyRead read = look_ahead_ ? take_look_ahead() : source_.take_key(wait);
        if (const std::optional<Next> next = take_answer(read, wait)) return *next;
    }
}

// The slot must hold a key. It is emptied before the key is returned, so the key is handed out
// once, in the same form as an answer from the host.
KeyRead Keyboard::take_look_ahead() {
    const PcKey key = *look_ahead_;
    look_ahead_.reset();
    return {KeyStatus::Key, key};
}

std::optional<Keyboard::Next> Keyboard::take_answer(const KeyRead& read, Wait wait) {
    switch (read.status) {
        case KeyStatus::Key:
            if (const auto event = translate_key(read.key)) return Next{*event};
            break;
        case KeyStatus::None: break;
        case KeyStatus::Ended: return Next{KeyAbsence::InputEnded};
        case KeyStatus::Closed: throw ProgramEnd{EndKind::HostClosed};
    }
    // A waiting read keeps asking until a key comes; a dropped key makes a
    // read that does not wait find nothing.
    if (wait == Wait::Yes) return std::nullopt;
    return Next{KeyAbsence::NoneWaiting};
}

Text Keyboard::poll_look_ahead() { return poll_key_after(take_look_ahead()); }

Text Keyboard::poll_key_after(KeyRead read) {
    for (;;) {
        const Next next = *take_answer(read, Wait::No);
        if (const auto* absence = std::get_if<KeyAbsence>(&next)) {
            // A poll has no way to return the end of the input, since the empty text already means
            // that no key is waiting.
            if (*absence == KeyAbsence::InputEnded) throw ProgramEnd{EndKind::EndOfInput};
            return {};
        }
        const KeyEvent& event = std::get<KeyEvent>(next);
        // Ctrl-Break is taken and dropped here, so it does not stop a sweep;
        // Ctrl-C, the character 3, does.
        if (!is_ctrl_break(event)) {
            if (event.kind == KeyKind::Character) return Text(1, static_cast<char>(event.code));
            // Two characters mark a key without a character code: Up, scan 72, gives a zero byte
            // and 'H'. Editing, function and refused keys all take this form.
            return Text{'\0', static_cast<char>(event.scan)};
        }
        // Reached only after a Ctrl-Break, so a key typed behind it is still found by the same
        // poll.
        read = look_ahead_ ? take_look_ahead() : source_.take_key(Wait::No);
    }
}

Text Keyboard::poll_until_key() {
    // Sets the host's hint for the length of the wait. The destructor takes it back even when a
    // poll throws at the end of the input or the host's close.
    struct Hint {
        KeySource& source;
        explicit Hint(KeySource& s) : source(s) { source.polls_wait_for_key(true); }
        ~Hint() { source.polls_wait_for_key(false); }
        Hint(const Hint&) = delete;
        Hint& operator=(const Hint&) = delete;
    } hint(source_);
    for (;;)
        if (Text key = poll_key(); !key.empty()) return key;
}

// Takes keys from the host until one has a meaning, and parks that one untranslated in the slot.
// Meaningless keys are used up on the way. The end of the input counts as no key here and is left
// for the next read to report.
bool Keyboard::key_waiting() {
    while (!look_ahead_) {
        if (!source_.key_waiting()) return false;
        const KeyRead read = source_.take_key(Wait::No);
        switch (read.status) {
            case KeyStatus::Key:
                // Only the raw key is kept; the read that takes it from the slot translates it
                // again.
                if (translate_key(read.key)) look_ahead_ = read.key;
                break;
            case KeyStatus::None:
            case KeyStatus::Ended: return false;
            case KeyStatus::Closed: throw ProgramEnd{EndKind::HostClosed};
        }
    }
    return true;
}

void Keyboard::discard_keys() {
    look_ahead_.reset();
    source_.discard_keys();
}

void Keyboard::wait_any_key() {
    // A parked key counts as the key pressed, so the call returns without asking the host.
    if (look_ahead_) {
        look_ahead_.reset();
        return;
    }
    for (;;) {
        switch (source_.take_key(Wait::Yes).status) {
            case KeyStatus::None: continue;
            case KeyStatus::Key:
            // The key is not translated, so even one that `next_key` would drop ends the wait.
            case KeyStatus::Ended: return;
            case KeyStatus::Closed: throw ProgramEnd{EndKind::HostClosed};
        }
    }
}

// Folds only A to Z, so "Ab-9" becomes "ab-9" and character codes above 127 stay as they are.
Text lower_case(std::string_view text) {
    Text folded(text);
    for (char& c : folded)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
    return folded;
}

Text trim_left(std::string_view text) {
    const auto first = text.find_first_not_of(' ');
    // A text that is empty or all blanks has no first character to keep, and `substr` would throw
    // on npos.
    return first == std::string_view::npos ? Text{} : Text(text.substr(first));
}

Text trim_right(std::string_view text) {
    const auto last = text.find_last_not_of(' ');
    // `last` is an index, so the length is one more: in "ab  " it is 1 and two characters stay.
    // Only blanks are trimmed; a tab stays.
    return last == std::string_view::npos ? Text{} : Text(text.substr(0, last + 1));
}

}  // namespace talwern
