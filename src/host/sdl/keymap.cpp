/*
 * Turns SDL key presses and text events into PC keys, a character code paired with a scan code.
 * KeyTranslator::key_down sorts a press through press_for and keeps two things for the text event
 * behind it: whether to drop that text, and which scan code to put on it. text_input then applies
 * both, after the text has passed the UTF-8 decoder and the code page 437 table. The calls must
 * therefore come in event order, a press before the text it makes. The free functions keep no
 * state between calls.
 */
#include "host/sdl/keymap.hpp"

#include <array>
#include <optional>

namespace talwern {

namespace {

// The PC scan codes of the US keyboard's letters, 'a' to 'z'. A Ctrl or Alt
// combination carries the scan code of its letter's key.
constexpr std::array<std::uint8_t, 26> letter_scan = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                                      49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};

// The unshifted character of a physical key on the US keyboard, or 0: the
// fallback for layouts whose key codes are not ASCII (Cyrillic, Greek), so
// that Ctrl-C is Ctrl-C wherever the C key lies.
char us_character(SDL_Scancode scancode) {
    // SDL numbers the scan codes from A to Z without gaps, so the distance from A is also the
    // distance from 'a'.
    if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z)
        return static_cast<char>('a' + (scancode - SDL_SCANCODE_A));
    if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_9)
        return static_cast<char>('1' + (scancode - SDL_SCANCODE_1));
    switch (scancode) {
        // SDL puts 0 behind 9 while ASCII has '0' before '1', so the digit range above cannot take
        // it in.
        case SDL_SCANCODE_0: return '0';
        case SDL_SCANCODE_MINUS: return '-';
        case SDL_SCANCODE_EQUALS: return '=';
        case SDL_SCANCODE_LEFTBRACKET: return '[';
        case SDL_SCANCODE_RIGHTBRACKET: return ']';
        case SDL_SCANCODE_BACKSLASH: return '\\';
        case SDL_SCANCODE_SEMICOLON: return ';';
        case SDL_SCANCODE_APOSTROPHE: return '\'';
        case SDL_SCANCODE_GRAVE: return '`';
        case SDL_SCANCODE_COMMA: return ',';
        case SDL_SCANCODE_PERIOD: return '.';
        case SDL_SCANCODE_SLASH: return '/';
        case SDL_SCANCODE_SPACE: return ' ';
        default: return 0;
    }
}

// The character a printable key stands for: the layout's, when it is ASCII.
char base_character(SDL_Keycode key, SDL_Scancode scancode) {
    // Capitals fold to small letters because combination_press and the AltGr test work on small
    // ones. A Cyrillic key code such as 0x441 lies above 126, so on the physical C key it falls
    // through to us_character and gives 'c'.
    if (key >= 32 && key <= 126) {
        const auto c = static_cast<char>(key);
        return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return us_character(scancode);
}

constexpr Press key_press(std::uint8_t character, std::uint8_t scan) {
    return {PressKind::Key, {character, scan}};
}
constexpr Press nothing{PressKind::Nothing, {}};
constexpr Press text{PressKind::Text, {}};

struct Modifiers {
    bool shift, ctrl, alt;
};

// The grey cursor keys and the keypad's cursor keys: the plain scan code
// and the Ctrl one (0 where the PC key with Ctrl gave nothing). With Alt
// none of them gave a key.
struct CursorKey {
    std::uint8_t plain, with_ctrl;
};

// A grey key and its keypad twin share one entry: Home and keypad 7 both give 71, or 119 with
// Ctrl. Keypad 5 has no entry, so press_for settles it before calling.
std::optional<CursorKey> cursor_key(SDL_Scancode scancode) {
    switch (scancode) {
        case SDL_SCANCODE_HOME:
        case SDL_SCANCODE_KP_7: return CursorKey{71, 119};
        case SDL_SCANCODE_UP:
        case SDL_SCANCODE_KP_8: return CursorKey{72, 0};
        case SDL_SCANCODE_PAGEUP:
        case SDL_SCANCODE_KP_9: return CursorKey{73, 132};
        case SDL_SCANCODE_LEFT:
        case SDL_SCANCODE_KP_4: return CursorKey{75, 115};
        case SDL_SCANCODE_RIGHT:
        case SDL_SCANCODE_KP_6: return CursorKey{77, 116};
        case SDL_SCANCODE_END:
        case SDL_SCANCODE_KP_1: return CursorKey{79, 117};
        case SDL_SCANCODE_DOWN:
        case SDL_SCANCODE_KP_2: return CursorKey{80, 0};
        case SDL_SCANCODE_PAGEDOWN:
        case SDL_SCANCODE_KP_3: return CursorKey{81, 118};
        case SDL_SCANCODE_INSERT:
        case SDL_SCANCODE_KP_0: return CursorKey{82, 0};
        case SDL_SCANCODE_DELETE:
        case SDL_SCANCODE_KP_PERIOD: return CursorKey{83, 0};
        default: return std::nullopt;
    }
}

// SDL orders the keypad digits 1 to 9 and then 0, so the range holds all ten, keypad 5 included.
bool is_keypad_cursor(SDL_Scancode scancode) {
    return (scancode >= SDL_SCANCODE_KP_1 && scancode <= SDL_SCANCODE_KP_0) ||
           scancode == SDL_SCANCODE_KP_PERIOD;
}

// Alt outranks Ctrl, and Shift makes no difference. A with_ctrl of 0 has to become Nothing: passed
// on as a key, Ctrl-Up would be character 0 with scan code 0, the very pair press_for gives for
// Ctrl-Break.
Press cursor_press(CursorKey key, Modifiers mods) {
    if (mods.alt) return nothing;
    if (mods.ctrl) return key.with_ctrl != 0 ? key_press(0, key.with_ctrl) : nothing;
    return key_press(0, key.plain);
}

// F1 to F12; the BIOS looks at Alt first, then Ctrl, then Shift.
Press function_press(int number, Modifiers mods) {
    // F1 to F10 lie in runs of ten codes, so Ctrl-F3 is 94 + 2 = 96. F11 and F12 lie in pairs
    // further up, so Shift-F12 is 135 + 1 = 136. The number must be 1 to 12; below 1 the offset
    // would wrap.
    if (number <= 10) {
        const auto offset = static_cast<std::uint8_t>(number - 1);
        if (mods.alt) return key_press(0, 104 + offset);
        if (mods.ctrl) return key_press(0, 94 + offset);
        if (mods.shift) return key_press(0, 84 + offset);
        return key_press(0, 59 + offset);
    }
    const auto offset = static_cast<std::uint8_t>(number - 11);
    if (mods.alt) return key_press(0, 139 + offset);
    if (mods.ctrl) return key_press(0, 137 + offset);
    if (mods.shift) return key_press(0, 135 + offset);
    return key_press(0, 133 + offset);
}

// A printable key held with Ctrl or Alt.
Press combination_press(char c, Modifiers mods) {
    if (c == ' ') return key_press(' ', 57);
    if (c >= 'a' && c <= 'z') {
        // Alt is tested before Ctrl, so Ctrl-Alt-C gives character 0 with scan code 46, while
        // Ctrl-C gives character 3 with scan code 46.
        const std::uint8_t scan = letter_scan[static_cast<std::size_t>(c - 'a')];
        if (mods.alt) return key_press(0, scan);
        return key_press(static_cast<std::uint8_t>(c - 'a' + 1), scan);
    }
    if (mods.alt) {
        // The codes follow the top row of the keyboard: 1 to 9 give 120 to 128, and 0, minus and
        // equals carry on with 129 to 131.
        if (c >= '1' && c <= '9') return key_press(0, static_cast<std::uint8_t>(120 + (c - '1')));
        if (c == '0') return key_press(0, 129);
        if (c == '-') return key_press(0, 130);
        if (c == '=') return key_press(0, 131);
        return nothing;
    }
    // Ctrl without Alt is what remains. The characters are ASCII control codes: '[' is 91, and 91
    // - 64 = 27. Minus gives 31, the control code of the underscore on the same US key. Ctrl-2 has
    // character 0 and so arrives as an extended key.
    switch (c) {
        case '2': return key_press(0, 3);
        case '6':
        case '^': return key_press(30, 7);
        case '-': return key_press(31, 12);
        case '[': return key_press(27, 26);
        case '\\': return key_press(28, 43);
        case ']': return key_press(29, 27);
        default: return nothing;
    }
}

}  // namespace

// The order of the tests matters. The keypad comes before cursor_key, which would take its digits
// for cursor keys. Enter, Tab, Backspace and Escape come before the printable keys, since their
// key codes lack SDL's scan code bit and they would end up as Text.
Press press_for(SDL_Keycode key, SDL_Scancode scancode, std::uint16_t modifiers) {
    const Modifiers mods{(modifiers & KMOD_SHIFT) != 0, (modifiers & KMOD_CTRL) != 0,
                         (modifiers & KMOD_ALT) != 0};

    if (is_keypad_cursor(scancode)) {
        // NumLock gives the digits, and Shift turns them back into cursor
        // keys (and the other way round); Ctrl always means the cursor key.
        const bool digits = ((modifiers & KMOD_NUM) != 0) != mods.shift;
        // With NumLock on and Shift held, true != true makes digits false, and keypad 7 goes on to
        // cursor_key as Home. Alt is refused first, so it gives nothing in either state.
        if (mods.alt) return nothing;
        if (digits && !mods.ctrl) return text;
        if (scancode == SDL_SCANCODE_KP_5) return nothing;
    }
    if (const auto cursor = cursor_key(scancode)) return cursor_press(*cursor, mods);
    if (scancode >= SDL_SCANCODE_F1 && scancode <= SDL_SCANCODE_F12)
        return function_press(scancode - SDL_SCANCODE_F1 + 1, mods);

    switch (scancode) {
        case SDL_SCANCODE_RETURN:
        case SDL_SCANCODE_RETURN2:
        case SDL_SCANCODE_KP_ENTER:
            if (mods.alt) return nothing;
            return mods.ctrl ? key_press(10, 28) : key_press(13, 28);
        case SDL_SCANCODE_TAB:
            if (mods.alt || mods.ctrl) return nothing;
            // Shift-Tab is an extended key, character 0 with the scan code of Tab, which lets the
            // program tell it from a plain Tab.
            return mods.shift ? key_press(0, 15) : key_press(9, 15);
        case SDL_SCANCODE_BACKSPACE:
            if (mods.alt) return nothing;
            return mods.ctrl ? key_press(127, 14) : key_press(8, 14);
        case SDL_SCANCODE_ESCAPE: return mods.alt ? nothing : key_press(27, 1);
        // Ctrl-Break: Pause with Ctrl on the later keyboards, Scroll Lock
        // with Ctrl on the first ones.
        case SDL_SCANCODE_PAUSE:
        // Ctrl-Break is a real key although both its codes are 0, so a caller must look at the
        // kind to tell it from Nothing.
        case SDL_SCANCODE_SCROLLLOCK: return (mods.ctrl && !mods.alt) ? key_press(0, 0) : nothing;
        case SDL_SCANCODE_PRINTSCREEN: return (mods.ctrl && !mods.alt) ? key_press(0, 114) : nothing;
        default: break;
    }

    // What is left is a printable key, or one that gives no PC key at all
    // (the modifiers and locks, and the keys the PC did not have).
    if ((key & SDLK_SCANCODE_MASK) != 0 && us_character(scancode) == 0) {
        // These four keypad keys have no character in their key code, yet SDL sends text for them,
        // so without Ctrl and Alt they are left to the text input.
        const bool keypad_character = scancode == SDL_SCANCODE_KP_DIVIDE ||
                                      scancode == SDL_SCANCODE_KP_MULTIPLY ||
                                      scancode == SDL_SCANCODE_KP_MINUS || scancode == SDL_SCANCODE_KP_PLUS;
        return (keypad_character && !mods.ctrl && !mods.alt) ? text : nothing;
    }
    // Shift alone is no combination: the layout has already applied it to the text that follows.
    if (!mods.ctrl && !mods.alt) return text;
    return combination_press(base_character(key, scancode), mods);
}

std::uint8_t pc_scan_code(SDL_Scancode scancode) {
    // SDL's 0 follows 9, as on the PC keyboard, so one run covers the row: 1 gives 2, and 0 gives
    // 2 + 9 = 11.
    if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_0)
        return static_cast<std::uint8_t>(2 + (scancode - SDL_SCANCODE_1));
    if (scancode >= SDL_SCANCODE_F1 && scancode <= SDL_SCANCODE_F10)
        return static_cast<std::uint8_t>(59 + (scancode - SDL_SCANCODE_F1));
    // us_character knows punctuation too, but letter_scan holds just the 26 letters, so other
    // characters go on to the switch.
    const char letter = us_character(scancode);
    if (letter >= 'a' && letter <= 'z') return letter_scan[static_cast<std::size_t>(letter - 'a')];
    // Keypad digits typed with NumLock on get their scan code here: '7' from the keypad carries
    // 71, not the 8 of the top row.
    if (const auto cursor = cursor_key(scancode)) return cursor->plain;
    switch (scancode) {
        case SDL_SCANCODE_ESCAPE: return 1;
        case SDL_SCANCODE_MINUS: return 12;
        case SDL_SCANCODE_EQUALS: return 13;
        case SDL_SCANCODE_BACKSPACE: return 14;
        case SDL_SCANCODE_TAB: return 15;
        case SDL_SCANCODE_LEFTBRACKET: return 26;
        case SDL_SCANCODE_RIGHTBRACKET: return 27;
        case SDL_SCANCODE_RETURN:
        case SDL_SCANCODE_RETURN2:
        case SDL_SCANCODE_KP_ENTER: return 28;
        case SDL_SCANCODE_SEMICOLON: return 39;
        case SDL_SCANCODE_APOSTROPHE: return 40;
        case SDL_SCANCODE_GRAVE: return 41;
        case SDL_SCANCODE_BACKSLASH:
        case SDL_SCANCODE_NONUSHASH: return 43;
        case SDL_SCANCODE_COMMA: return 51;
        case SDL_SCANCODE_PERIOD: return 52;
        case SDL_SCANCODE_SLASH:
        case SDL_SCANCODE_KP_DIVIDE: return 53;
        case SDL_SCANCODE_KP_MULTIPLY: return 55;
        case SDL_SCANCODE_SPACE: return 57;
        case SDL_SCANCODE_KP_MINUS: return 74;
        case SDL_SCANCODE_KP_5: return 76;
        case SDL_SCANCODE_KP_PLUS: return 78;
        case SDL_SCANCODE_NONUSBACKSLASH: return 86;
        case SDL_SCANCODE_F11: return 87;
        case SDL_SCANCODE_F12: return 88;
        default: return 0;
    }
}

namespace {

// Shift, Ctrl, Alt and the locks alone give nothing and leave the
// treatment of the next text as it was.
bool is_modifier(SDL_Scancode scancode) {
    // The range from left Ctrl to right GUI covers both sides of Ctrl, Shift, Alt and GUI.
    return (scancode >= SDL_SCANCODE_LCTRL && scancode <= SDL_SCANCODE_RGUI) ||
           scancode == SDL_SCANCODE_MODE || scancode == SDL_SCANCODE_CAPSLOCK ||
           scancode == SDL_SCANCODE_NUMLOCKCLEAR || scancode == SDL_SCANCODE_SCROLLLOCK;
}

}  // namespace

// A lone modifier returns before any state changes. Every other press renews both the scan code
// and the drop flag, whatever its kind.
std::optional<PcKey> KeyTranslator::key_down(SDL_Keycode key, SDL_Scancode scancode, std::uint16_t modifiers,
                                             std::optional<std::string_view> following_text) {
    const Press press = press_for(key, scancode, modifiers);
    if (press.kind == PressKind::Nothing && is_modifier(scancode)) return std::nullopt;
    scan_ = pc_scan_code(scancode);
    // The text wins over the Alt key here. Where AltGr-Q makes '@', press_for gives character 0
    // with scan code 16, but '@' is not 'q', so no key is returned and text_input later delivers
    // 64 with scan code 16.
    if (press.kind == PressKind::Key && following_text &&
        text_is_alt_gr_character(key, modifiers, *following_text)) {
        drop_text_ = false;
        return std::nullopt;
    }
    // Nothing drops the text as well as Key does; the flag holds until the next press that is not
    // a lone modifier.
    drop_text_ = press.kind != PressKind::Text;
    if (press.kind == PressKind::Key) return press.key;
    return std::nullopt;
}

std::vector<PcKey> KeyTranslator::text_input(std::string_view utf8) {
    std::vector<PcKey> keys;
    if (drop_text_) return keys;
    // Characters without a code are gone before the loop, so the scan code goes to the first one
    // that survives. It is then cleared, also for later text events without a new press: "ab"
    // after scan code 30 gives 97 with 30 and 98 with 0.
    for (const std::uint8_t code : cp437_text(utf8)) {
        keys.push_back({code, scan_});
        scan_ = 0;
    }
    return keys;
}

bool text_is_alt_gr_character(SDL_Keycode key, std::uint16_t modifiers, std::string_view text) {
    // Left Alt held as well means a plain Alt combination, and without text there is nothing to
    // compare.
    if ((modifiers & KMOD_RALT) == 0 || (modifiers & KMOD_LALT) != 0 || text.empty()) return false;
    const auto first = static_cast<unsigned char>(text.front());
    // A lead byte of 80h or more starts a character outside ASCII, which counts as AltGr's without
    // looking at the key.
    if (first >= 0x80) return true;
    const char typed =
        (first >= 'A' && first <= 'Z') ? static_cast<char>(first - 'A' + 'a') : static_cast<char>(first);
    // The unknown scan code keeps the US fallback out of the comparison. A key code outside ASCII
    // leaves own at 0, so ASCII text then differs from it and counts as AltGr's.
    const char own = (key >= 32 && key <= 126) ? base_character(key, SDL_SCANCODE_UNKNOWN) : '\0';
    return typed != own;
}

namespace {

// Code page 437 from 80h to FFh.
constexpr std::array<char16_t, 128> cp437_upper = {
    u'Ç', u'ü', u'é', u'â', u'ä', u'à', u'å', u'ç', u'ê', u'ë', u'è', u'ï', u'î', u'ì', u'Ä', u'Å',
    u'É', u'æ', u'Æ', u'ô', u'ö', u'ò', u'û', u'ù', u'ÿ', u'Ö', u'Ü', u'¢', u'£', u'¥', u'₧', u'ƒ',
    u'á', u'í', u'ó', u'ú', u'ñ', u'Ñ', u'ª', u'º', u'¿', u'⌐', u'¬', u'½', u'¼', u'¡', u'«', u'»',
    u'░', u'▒', u'▓', u'│', u'┤', u'╡', u'╢', u'╖', u'╕', u'╣', u'║', u'╗', u'╝', u'╜', u'╛', u'┐',
    u'└', u'┴', u'┬', u'├', u'─', u'┼', u'╞', u'╟', u'╚', u'╔', u'╩', u'╦', u'╠', u'═', u'╬', u'╧',
    u'╨', u'╤', u'╥', u'╙', u'╘', u'╒', u'╓', u'╫', u'╪', u'┘', u'┌', u'█', u'▄', u'▌', u'▐', u'▀',
    u'α', u'ß', u'Γ', u'π', u'Σ', u'σ', u'µ', u'τ', u'Φ', u'Θ', u'Ω', u'δ', u'∞', u'φ', u'ε', u'∩',
    u'≡', u'±', u'≥', u'≤', u'⌠', u'⌡', u'÷', u'≈', u'°', u'∙', u'·', u'√', u'ⁿ', u'²', u'■', u'\u00A0',
};

// The next code point of a UTF-8 text, or -1 for a malformed sequence
// (its first byte is skipped).
long next_code_point(std::string_view utf8, std::size_t& at) {
    // The caller must make sure that `at` is inside the text. At least this one byte is consumed,
    // which is what lets the loop in cp437_text end.
    const auto lead = static_cast<unsigned char>(utf8[at++]);
    if (lead < 0x80) return lead;
    int extra = 0;
    long value = 0;
    if ((lead & 0xE0) == 0xC0) {
        extra = 1;
        value = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2;
        value = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3;
        value = lead & 0x07;
    } else {
        return -1;
    }
    // A broken sequence goes back to the byte behind its lead, so a good character there is not
    // lost: C3h followed by 'A' gives -1, and the next call gives 'A'.
    const std::size_t start = at;
    for (int i = 0; i < extra; ++i) {
        if (at >= utf8.size() || (static_cast<unsigned char>(utf8[at]) & 0xC0) != 0x80) {
            at = start;
            return -1;
        }
        // Six bits come in with each continuation byte: C3h A9h starts with 3, and 3 * 64 + 29h =
        // E9h, which is 'é'.
        value = (value << 6) | (static_cast<unsigned char>(utf8[at++]) & 0x3F);
    }
    // The smallest value that needs each length, indexed by the number of continuation bytes,
    // turns away overlong forms: C0h 80h decodes to 0, below 80h. Surrogates and values above
    // 10FFFFh are refused too. By now `at` is behind the whole sequence.
    constexpr long shortest[] = {0, 0x80, 0x800, 0x10000};
    if (value < shortest[extra] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return -1;
    return value;
}

}  // namespace

int cp437_code(char32_t character) {
    if (character >= 32 && character <= 126) return static_cast<int>(character);
    // The place in the table gives the code: 'é' stands at index 2 and so is 82h.
    for (std::size_t i = 0; i < cp437_upper.size(); ++i)
        if (cp437_upper[i] == character) return static_cast<int>(0x80 + i);
    return -1;
}

std::vector<std::uint8_t> cp437_text(std::string_view utf8) {
    std::vector<std::uint8_t> codes;
    std::size_t at = 0;
    while (at < utf8.size()) {
        const long point = next_code_point(utf8, at);
        if (point < 0) continue;
        const int code = cp437_code(static_cast<char32_t>(point));
        // The codes run from 32 to 255, so the narrowing loses nothing.
        if (code >= 0) codes.push_back(static_cast<std::uint8_t>(code));
    }
    return codes;
}

}  // namespace talwern
