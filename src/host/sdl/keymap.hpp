// src/host/sdl/keymap.hpp
//
// From SDL's keys to the PC keys the program reads: a character code with the
// scan code of the PC key, or character 0 and the scan code for an extended
// key. A press gives either a key of its own (Enter, the cursor keys, Ctrl
// and Alt combinations) or leaves the character to SDL's text input, which
// knows the keyboard layout; never both, so no character arrives twice.
//
// The one non-obvious rule: a plain letter or digit comes only from the text
// input, and a press that gives a key of its own (or nothing) drops whatever
// text the layout makes of it, so Ctrl-Minus is 31 and not "-".
#pragma once
#include <SDL2/SDL_keyboard.h>

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "host/key_source.hpp"

namespace talwern {

enum class PressKind : std::uint8_t {
    Key,      // the press is this PC key; drop any text it makes
    Text,     // the character comes from the text input that follows
    Nothing,  // the press gives no PC key and no character
};

struct Press {
    PressKind kind = PressKind::Nothing;
    PcKey key{};
    friend bool operator==(Press, Press) = default;
};

// What one key press (or repeat) gives. `key` is the layout's key code,
// `scancode` the physical key, `modifiers` SDL's KMOD_ bits at the press.
// Shift, Ctrl and Alt count on either side; NumLock selects the keypad's
// digits (through the text input) or its cursor keys, and Shift inverts it.
[[nodiscard]] Press press_for(SDL_Keycode key, SDL_Scancode scancode, std::uint16_t modifiers);

// The PC scan code of a physical key, for the characters of the text input;
// 0 for a key the PC keyboard did not have.
[[nodiscard]] std::uint8_t pc_scan_code(SDL_Scancode scancode);

// Whether a press with the right Alt key alone may be AltGr making a
// character of its own: the press gave an Alt key, and the text the layout
// makes of it is not the key's own character (case aside). Then the text
// wins; otherwise the right Alt key is Alt.
[[nodiscard]] bool text_is_alt_gr_character(SDL_Keycode key, std::uint16_t modifiers, std::string_view text);

// The window's key and text events in the order SDL delivers them, turned
// into PC keys. SDL sends a press first and the text the layout makes of it
// right after; the press decides whether that text counts.
class KeyTranslator {
public:
    // A press or a repeat. `following_text` is the text of the event queued
    // right behind it, when that is a text event: it lets AltGr characters
    // through on layouts that report AltGr as the right Alt key.
    std::optional<PcKey> key_down(SDL_Keycode key, SDL_Scancode scancode, std::uint16_t modifiers,
                                  std::optional<std::string_view> following_text);
    // A text event: its characters, the first with the scan code of the
    // press that made it; nothing when that press was a key of its own.
    std::vector<PcKey> text_input(std::string_view utf8);

private:
    bool drop_text_ = false;
    std::uint8_t scan_ = 0;
};

// The code page 437 code of a Unicode character, or -1 when the character
// set has none. Codes 1 to 31 and 127 are not given, since on the PC they
// are control keys, not characters typed.
[[nodiscard]] int cp437_code(char32_t character);

// The code page 437 codes of a UTF-8 text, in order; characters without a
// code and malformed bytes are dropped.
[[nodiscard]] std::vector<std::uint8_t> cp437_text(std::string_view utf8);

}  // namespace talwern
