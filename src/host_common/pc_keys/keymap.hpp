// src/host_common/pc_keys/keymap.hpp
//
// From the keys of today's keyboards to the PC keys the program reads: a
// character code with the scan code of the PC key, or character 0 and the
// scan code for an extended key. One table for every host. A physical key is
// named by its USB HID usage, which is what SDL's scancodes are and what the
// browser's KeyboardEvent.code names stand for; each host only translates
// its own names and modifier bits into these.
//
// A press gives either a key of its own (Enter, the cursor keys, Ctrl and
// Alt combinations) or leaves the character to the text that the keyboard
// layout makes of it; never both, so no character arrives twice. The one
// non-obvious rule: a plain letter or digit comes only from that text, and a
// press that gives a key of its own (or nothing) drops whatever text the
// layout makes of it, so Ctrl-Minus is 31 and not "-".
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/key_source.hpp"

namespace talwern {

// The usages of the keyboard page that the PC keyboard had, and the
// modifiers. The values are the HID usage IDs.
enum class HidUsage : std::uint16_t {
    None = 0x00,
    A = 0x04,
    Z = 0x1D,
    Digit1 = 0x1E,
    Digit9 = 0x26,
    Digit0 = 0x27,
    Enter = 0x28,
    Escape = 0x29,
    Backspace = 0x2A,
    Tab = 0x2B,
    Space = 0x2C,
    Minus = 0x2D,
    Equal = 0x2E,
    BracketLeft = 0x2F,
    BracketRight = 0x30,
    Backslash = 0x31,
    NonUsHash = 0x32,
    Semicolon = 0x33,
    Quote = 0x34,
    Backquote = 0x35,
    Comma = 0x36,
    Period = 0x37,
    Slash = 0x38,
    CapsLock = 0x39,
    F1 = 0x3A,
    F10 = 0x43,
    F11 = 0x44,
    F12 = 0x45,
    PrintScreen = 0x46,
    ScrollLock = 0x47,
    Pause = 0x48,
    Insert = 0x49,
    Home = 0x4A,
    PageUp = 0x4B,
    Delete = 0x4C,
    End = 0x4D,
    PageDown = 0x4E,
    ArrowRight = 0x4F,
    ArrowLeft = 0x50,
    ArrowDown = 0x51,
    ArrowUp = 0x52,
    NumLock = 0x53,
    NumpadDivide = 0x54,
    NumpadMultiply = 0x55,
    NumpadSubtract = 0x56,
    NumpadAdd = 0x57,
    NumpadEnter = 0x58,
    Numpad1 = 0x59,
    Numpad2 = 0x5A,
    Numpad3 = 0x5B,
    Numpad4 = 0x5C,
    Numpad5 = 0x5D,
    Numpad6 = 0x5E,
    Numpad7 = 0x5F,
    Numpad8 = 0x60,
    Numpad9 = 0x61,
    Numpad0 = 0x62,
    NumpadDecimal = 0x63,
    NonUsBackslash = 0x64,
    Return = 0x9E,  // the second Enter of some keyboards
    ControlLeft = 0xE0,
    AltLeft = 0xE2,
    AltRight = 0xE6,
    MetaRight = 0xE7,
    // Not a HID usage: the mode switch that some X layouts make of AltGr.
    ModeSwitch = 0x101,
};

// The modifiers held at a press, and the NumLock state. Either Shift or Ctrl
// key counts; the two Alt keys are told apart because the right one may be
// AltGr.
struct KeyModifiers {
    bool shift = false;
    bool ctrl = false;
    bool left_alt = false;
    bool right_alt = false;
    bool num_lock = false;
};

enum class PressKind : std::uint8_t {
    Key,      // the press is this PC key; drop any text it makes
    Text,     // the character comes from the text the layout makes of it
    Nothing,  // the press gives no PC key and no character
};

struct Press {
    PressKind kind = PressKind::Nothing;
    PcKey key{};
    friend bool operator==(Press, Press) = default;
};

// What one key press (or repeat) gives. `usage` is the physical key,
// `layout_character` the character the layout puts on it unshifted (as a
// Unicode code point, 0 when it has none), `modifiers` those held at the
// press. NumLock selects the keypad's digits (through the text) or its
// cursor keys, and Shift inverts it.
[[nodiscard]] Press pc_press(HidUsage usage, char32_t layout_character, KeyModifiers modifiers);

// The PC scan code of a physical key, for the characters of the text; 0 for
// a key the PC keyboard did not have.
[[nodiscard]] std::uint8_t pc_scan_code(HidUsage usage);

// Shift, Ctrl, Alt and the locks: alone they give nothing.
[[nodiscard]] bool is_modifier(HidUsage usage);

// Whether a press with the right Alt key alone may be AltGr making a
// character of its own: the press gave an Alt key, and the text the layout
// makes of it is not the key's own character (case aside). Then the text
// wins; otherwise the right Alt key is Alt.
[[nodiscard]] bool text_is_alt_gr_character(char32_t layout_character, KeyModifiers modifiers,
                                            std::string_view text);

// Alt held while a decimal code is typed on the keypad types the character
// of that code when Alt is let go, as the PC's keyboard routine did: Alt
// with 1, 3 and 0 of the keypad gives 130, é. The code counts modulo 256,
// whether NumLock is on or not, and comes with scan code 0; a code of 0
// types nothing. Either Alt key serves, but not with Ctrl; any other key
// pressed meanwhile (a modifier aside) starts the code afresh.
class AltCode {
public:
    // A press; true when it was a digit of the code.
    bool press(HidUsage usage, KeyModifiers modifiers);
    // A release; the character when it lets go of the Alt that ends a code.
    std::optional<PcKey> release(HidUsage usage);

private:
    std::uint8_t code_ = 0;
    bool typing_ = false;
};

// Presses and the texts they make, in the order a host receives them (the
// press first, its text right after), turned into PC keys: the press
// decides whether its text counts. Releases matter for one thing, the end
// of an Alt code.
class PressTranslator {
public:
    // A press or a repeat. `following_text` is the text the press makes,
    // when the host knows it already: it lets AltGr characters through on
    // layouts that report AltGr as the right Alt key.
    std::optional<PcKey> key_down(HidUsage usage, char32_t layout_character, KeyModifiers modifiers,
                                  std::optional<std::string_view> following_text);
    // A text, in UTF-8: its characters, the first with the scan code of the
    // press that made it; nothing when that press was a key of its own.
    std::vector<PcKey> text_input(std::string_view utf8);
    // A release: the character of an Alt code when it ends one.
    std::optional<PcKey> key_up(HidUsage usage) { return alt_code_.release(usage); }
    // Whether the last press was a digit of an Alt code: a host keeps it
    // from the system, which would type a code of its own.
    [[nodiscard]] bool pressed_alt_code_digit() const { return alt_code_digit_; }

private:
    bool drop_text_ = false;
    std::uint8_t scan_ = 0;
    AltCode alt_code_;
    bool alt_code_digit_ = false;
};

// The code page 437 code of a Unicode character, or -1 when the character
// set has none. Codes 1 to 31 and 127 are not given, since on the PC they
// are control keys, not characters typed.
[[nodiscard]] int cp437_code(char32_t character);

// The code page 437 codes of a UTF-8 text, in order; characters without a
// code and malformed bytes are dropped.
[[nodiscard]] std::vector<std::uint8_t> cp437_text(std::string_view utf8);

// The character that the screen's glyph of a code page 437 code shows: the
// control codes 1 to 31 and 127 are pictures there (a smiling face, an
// arrow), and 0 is blank.
[[nodiscard]] char32_t cp437_character(std::uint8_t code);

// Screen text, one code page 437 code a byte, in UTF-8.
[[nodiscard]] std::string utf8_of_cp437(std::string_view codes);

// The Unicode character of a UTF-8 text that starts at `at`, which moves
// past it; -1 for a malformed sequence, of which only the first byte is
// passed over.
[[nodiscard]] long next_code_point(std::string_view utf8, std::size_t& at);

}  // namespace talwern
