// src/services/keyboard/keyboard.hpp
//
// Keys as the program reads them. `next_key` turns each PC key into one
// KeyEvent (a character, an editing code, a function key or a refused key);
// `poll_key` is the sweep's question "was a key pressed?", asked once per
// iteration, so with nothing typed it must cost next to nothing.
//
// One key may sit in a look-ahead slot: taken from the buffer to see whether
// a key is waiting, and handed out before any key still in the buffer. Only
// a key that will be handed out goes there, so a key that is dropped never
// makes the line editor think that more typing follows.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "host/key_source.hpp"
#include "services/keyboard/editing_code.hpp"

namespace talwern {

// Texts are byte strings of 8-bit character codes.
using Text = std::string;

enum class KeyKind : std::uint8_t { Character, Editing, Function, Refused };

struct KeyEvent {
    KeyKind kind = KeyKind::Character;
    std::uint8_t code = 0;  // the character or editing code; 0 for function and refused keys
    std::uint8_t scan = 0;  // the key's scan code (0 for a plain character typed from redirected input)
    friend bool operator==(KeyEvent, KeyEvent) = default;

    // The code of an Editing event.
    [[nodiscard]] EditingCode editing_code() const { return static_cast<EditingCode>(code); }
};

// The KeyEvent of one PC key, or nothing for a key that is dropped.
[[nodiscard]] std::optional<KeyEvent> translate_key(PcKey key);

// F1 to F12 themselves, which the line editor ignores without a sound; the
// other function keys (Alt with a letter, the modified F11 and F12) beep.
[[nodiscard]] bool is_plain_function_key(KeyEvent event);

// What a read found when it found no key.
enum class KeyAbsence : std::uint8_t { NoneWaiting, InputEnded };

class Keyboard {
public:
    explicit Keyboard(KeySource& source) : source_(source) {}

    // The next translated key, or why there is none. A waiting call returns
    // a key or InputEnded; a call that does not wait may also return
    // NoneWaiting. Keys with no meaning are dropped on the way. The host's
    // close ends the program here.
    using Next = std::variant<KeyEvent, KeyAbsence>;
    Next next_key(Wait wait);

    // The empty text when no key is waiting, else the key as one character
    // or as 0 and its scan code. Ctrl-Break is dropped. At the end of a
    // redirected input the program ends here (end of input).
    //
    // The sweep asks once per iterate, nearly always in vain, so that answer
    // is inline: one call to the host and an empty text.
    Text poll_key() {
        if (look_ahead_) [[unlikely]]
            return poll_look_ahead();
        const KeyRead read = source_.take_key(Wait::No);
        if (read.status == KeyStatus::None) [[likely]]
            return {};
        return poll_key_after(read);
    }

    // poll_key for a caller that only needs to know whether it found a
    // key, as the sweep does: the key is taken all the same.
    bool poll_key_found() {
        if (look_ahead_) [[unlikely]]
            return !poll_look_ahead().empty();
        const KeyRead read = source_.take_key(Wait::No);
        if (read.status == KeyStatus::None) [[likely]]
            return false;
        return !poll_key_after(read).empty();
    }

    // Up to `count` of the sweep's polls that find nothing, made in one go
    // where the host can answer them so; how many were made. Where it stops
    // short the next poll might find something: the caller makes that one
    // with poll_key_found.
    std::uint64_t skip_empty_polls(std::uint64_t count) {
        return look_ahead_ ? 0 : source_.take_empty_polls(count);
    }

    // Polls until a poll finds a key, and returns it as poll_key does. The
    // program does nothing else meanwhile, and the host knows it, so it may
    // block instead of answering each poll at once.
    Text poll_until_key();

    // Whether a key is waiting in the slot or the buffer.
    bool key_waiting();

    // Drops the slot and every key in the buffer.
    void discard_keys();

    // Waits for one key of any kind, untranslated, as the key prompt does:
    // even a key with no meaning to the program dismisses it. Returns at
    // once at the end of a redirected input.
    void wait_any_key();

private:
    // The slot's key, which a read takes before any in the buffer.
    KeyRead take_look_ahead();
    // A poll that finds the slot's key. (The two ways into a poll stay
    // apart: merged, GCC assembles the three-byte KeyRead in memory, and a
    // poll that found nothing pays for it.)
    Text poll_look_ahead();
    // The rest of a poll that found more than nothing.
    Text poll_key_after(KeyRead read);
    // next_key's handling of one answer of the host; nothing means ask again.
    static std::optional<Next> take_answer(const KeyRead& read, Wait wait);

    KeySource& source_;
    std::optional<PcKey> look_ahead_;
};

[[nodiscard]] Text lower_case(std::string_view text);
[[nodiscard]] Text trim_left(std::string_view text);
[[nodiscard]] Text trim_right(std::string_view text);

}  // namespace talwern
