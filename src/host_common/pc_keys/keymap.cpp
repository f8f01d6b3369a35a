#include "host_common/pc_keys/keymap.hpp"

#include <array>
#include <optional>

namespace talwern {

namespace {

constexpr int id(HidUsage usage) { return static_cast<int>(usage); }

bool in_range(HidUsage usage, HidUsage first, HidUsage last) {
    return id(usage) >= id(first) && id(usage) <= id(last);
}

// The PC scan codes of the US keyboard's letters, 'a' to 'z'. A Ctrl or Alt
// combination carries the scan code of its letter's key.
constexpr std::array<std::uint8_t, 26> letter_scan = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                                      49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};

// The unshifted character of a physical key on the US keyboard, or 0: the
// fallback for layouts whose characters are not ASCII (Cyrillic, Greek), so
// that Ctrl-C is Ctrl-C wherever the C key lies.
char us_character(HidUsage usage) {
    if (in_range(usage, HidUsage::A, HidUsage::Z))
        return static_cast<char>('a' + (id(usage) - id(HidUsage::A)));
    if (in_range(usage, HidUsage::Digit1, HidUsage::Digit9))
        return static_cast<char>('1' + (id(usage) - id(HidUsage::Digit1)));
    switch (usage) {
        case HidUsage::Digit0: return '0';
        case HidUsage::Minus: return '-';
        case HidUsage::Equal: return '=';
        case HidUsage::BracketLeft: return '[';
        case HidUsage::BracketRight: return ']';
        case HidUsage::Backslash: return '\\';
        case HidUsage::Semicolon: return ';';
        case HidUsage::Quote: return '\'';
        case HidUsage::Backquote: return '`';
        case HidUsage::Comma: return ',';
        case HidUsage::Period: return '.';
        case HidUsage::Slash: return '/';
        case HidUsage::Space: return ' ';
        default: return 0;
    }
}

// The character a printable key stands for: the layout's, when it is ASCII.
char base_character(char32_t layout_character, HidUsage usage) {
    if (layout_character >= 32 && layout_character <= 126) {
        const auto c = static_cast<char>(layout_character);
        return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return us_character(usage);
}

constexpr Press key_press(std::uint8_t character, std::uint8_t scan) {
    return {PressKind::Key, {character, scan}};
}
constexpr Press nothing{PressKind::Nothing, {}};
constexpr Press text{PressKind::Text, {}};

// The grey cursor keys and the keypad's cursor keys: the plain scan code
// and the Ctrl one (0 where the PC key with Ctrl gave nothing). With Alt
// none of them gave a key.
struct CursorKey {
    std::uint8_t plain, with_ctrl;
};

std::optional<CursorKey> cursor_key(HidUsage usage) {
    switch (usage) {
        case HidUsage::Home:
        case HidUsage::Numpad7: return CursorKey{71, 119};
        case HidUsage::ArrowUp:
        case HidUsage::Numpad8: return CursorKey{72, 0};
        case HidUsage::PageUp:
        case HidUsage::Numpad9: return CursorKey{73, 132};
        case HidUsage::ArrowLeft:
        case HidUsage::Numpad4: return CursorKey{75, 115};
        case HidUsage::ArrowRight:
        case HidUsage::Numpad6: return CursorKey{77, 116};
        case HidUsage::End:
        case HidUsage::Numpad1: return CursorKey{79, 117};
        case HidUsage::ArrowDown:
        case HidUsage::Numpad2: return CursorKey{80, 0};
        case HidUsage::PageDown:
        case HidUsage::Numpad3: return CursorKey{81, 118};
        case HidUsage::Insert:
        case HidUsage::Numpad0: return CursorKey{82, 0};
        case HidUsage::Delete:
        case HidUsage::NumpadDecimal: return CursorKey{83, 0};
        default: return std::nullopt;
    }
}

bool is_keypad_cursor(HidUsage usage) {
    return in_range(usage, HidUsage::Numpad1, HidUsage::Numpad0) || usage == HidUsage::NumpadDecimal;
}

// The digit of a keypad key, whatever NumLock makes of it otherwise.
std::optional<int> keypad_digit(HidUsage usage) {
    if (usage == HidUsage::Numpad0) return 0;
    if (in_range(usage, HidUsage::Numpad1, HidUsage::Numpad9)) return id(usage) - id(HidUsage::Numpad1) + 1;
    return std::nullopt;
}

struct Held {
    bool shift, ctrl, alt;
};

Press cursor_press(CursorKey key, Held held) {
    if (held.alt) return nothing;
    if (held.ctrl) return key.with_ctrl != 0 ? key_press(0, key.with_ctrl) : nothing;
    return key_press(0, key.plain);
}

// F1 to F12; the BIOS looks at Alt first, then Ctrl, then Shift.
Press function_press(int number, Held held) {
    if (number <= 10) {
        const auto offset = static_cast<std::uint8_t>(number - 1);
        if (held.alt) return key_press(0, 104 + offset);
        if (held.ctrl) return key_press(0, 94 + offset);
        if (held.shift) return key_press(0, 84 + offset);
        return key_press(0, 59 + offset);
    }
    const auto offset = static_cast<std::uint8_t>(number - 11);
    if (held.alt) return key_press(0, 139 + offset);
    if (held.ctrl) return key_press(0, 137 + offset);
    if (held.shift) return key_press(0, 135 + offset);
    return key_press(0, 133 + offset);
}

// A printable key held with Ctrl or Alt.
Press combination_press(char c, Held held) {
    if (c == ' ') return key_press(' ', 57);
    if (c >= 'a' && c <= 'z') {
        const std::uint8_t scan = letter_scan[static_cast<std::size_t>(c - 'a')];
        if (held.alt) return key_press(0, scan);
        return key_press(static_cast<std::uint8_t>(c - 'a' + 1), scan);
    }
    if (held.alt) {
        if (c >= '1' && c <= '9') return key_press(0, static_cast<std::uint8_t>(120 + (c - '1')));
        if (c == '0') return key_press(0, 129);
        if (c == '-') return key_press(0, 130);
        if (c == '=') return key_press(0, 131);
        return nothing;
    }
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

Press pc_press(HidUsage usage, char32_t layout_character, KeyModifiers modifiers) {
    const Held held{modifiers.shift, modifiers.ctrl, modifiers.left_alt || modifiers.right_alt};

    if (is_keypad_cursor(usage)) {
        // NumLock gives the digits, and Shift turns them back into cursor
        // keys (and the other way round); Ctrl always means the cursor key.
        const bool digits = modifiers.num_lock != held.shift;
        if (held.alt) return nothing;
        if (digits && !held.ctrl) return text;
        if (usage == HidUsage::Numpad5) return nothing;
    }
    if (const auto cursor = cursor_key(usage)) return cursor_press(*cursor, held);
    if (in_range(usage, HidUsage::F1, HidUsage::F12))
        return function_press(id(usage) - id(HidUsage::F1) + 1, held);

    switch (usage) {
        case HidUsage::Enter:
        case HidUsage::Return:
        case HidUsage::NumpadEnter:
            if (held.alt) return nothing;
            return held.ctrl ? key_press(10, 28) : key_press(13, 28);
        case HidUsage::Tab:
            if (held.alt || held.ctrl) return nothing;
            return held.shift ? key_press(0, 15) : key_press(9, 15);
        case HidUsage::Backspace:
            if (held.alt) return nothing;
            return held.ctrl ? key_press(127, 14) : key_press(8, 14);
        case HidUsage::Escape: return held.alt ? nothing : key_press(27, 1);
        // Ctrl-Break: Pause with Ctrl on the later keyboards, Scroll Lock
        // with Ctrl on the first ones.
        case HidUsage::Pause:
        case HidUsage::ScrollLock: return (held.ctrl && !held.alt) ? key_press(0, 0) : nothing;
        case HidUsage::PrintScreen: return (held.ctrl && !held.alt) ? key_press(0, 114) : nothing;
        default: break;
    }

    // What is left is a printable key, or one that gives no PC key at all
    // (the modifiers and locks, and the keys the PC did not have).
    if (layout_character == 0 && us_character(usage) == 0) {
        const bool keypad_character = usage == HidUsage::NumpadDivide || usage == HidUsage::NumpadMultiply ||
                                      usage == HidUsage::NumpadSubtract || usage == HidUsage::NumpadAdd;
        return (keypad_character && !held.ctrl && !held.alt) ? text : nothing;
    }
    if (!held.ctrl && !held.alt) return text;
    return combination_press(base_character(layout_character, usage), held);
}

std::uint8_t pc_scan_code(HidUsage usage) {
    if (in_range(usage, HidUsage::Digit1, HidUsage::Digit0))
        return static_cast<std::uint8_t>(2 + (id(usage) - id(HidUsage::Digit1)));
    if (in_range(usage, HidUsage::F1, HidUsage::F10))
        return static_cast<std::uint8_t>(59 + (id(usage) - id(HidUsage::F1)));
    const char letter = us_character(usage);
    if (letter >= 'a' && letter <= 'z') return letter_scan[static_cast<std::size_t>(letter - 'a')];
    if (const auto cursor = cursor_key(usage)) return cursor->plain;
    switch (usage) {
        case HidUsage::Escape: return 1;
        case HidUsage::Minus: return 12;
        case HidUsage::Equal: return 13;
        case HidUsage::Backspace: return 14;
        case HidUsage::Tab: return 15;
        case HidUsage::BracketLeft: return 26;
        case HidUsage::BracketRight: return 27;
        case HidUsage::Enter:
        case HidUsage::Return:
        case HidUsage::NumpadEnter: return 28;
        case HidUsage::Semicolon: return 39;
        case HidUsage::Quote: return 40;
        case HidUsage::Backquote: return 41;
        case HidUsage::Backslash:
        case HidUsage::NonUsHash: return 43;
        case HidUsage::Comma: return 51;
        case HidUsage::Period: return 52;
        case HidUsage::Slash:
        case HidUsage::NumpadDivide: return 53;
        case HidUsage::NumpadMultiply: return 55;
        case HidUsage::Space: return 57;
        case HidUsage::NumpadSubtract: return 74;
        case HidUsage::Numpad5: return 76;
        case HidUsage::NumpadAdd: return 78;
        case HidUsage::NonUsBackslash: return 86;
        case HidUsage::F11: return 87;
        case HidUsage::F12: return 88;
        default: return 0;
    }
}

bool is_modifier(HidUsage usage) {
    return in_range(usage, HidUsage::ControlLeft, HidUsage::MetaRight) || usage == HidUsage::ModeSwitch ||
           usage == HidUsage::CapsLock || usage == HidUsage::NumLock || usage == HidUsage::ScrollLock;
}

bool AltCode::press(HidUsage usage, KeyModifiers modifiers) {
    const bool alt = modifiers.left_alt || modifiers.right_alt;
    if (const auto digit = keypad_digit(usage); digit && alt && !modifiers.ctrl) {
        code_ = static_cast<std::uint8_t>(code_ * 10 + *digit);
        typing_ = true;
        return true;
    }
    if (!is_modifier(usage)) {
        code_ = 0;
        typing_ = false;
    }
    return false;
}

std::optional<PcKey> AltCode::release(HidUsage usage) {
    if (usage != HidUsage::AltLeft && usage != HidUsage::AltRight) return std::nullopt;
    const std::uint8_t code = code_;
    const bool ended = typing_;
    code_ = 0;
    typing_ = false;
    if (!ended || code == 0) return std::nullopt;
    return PcKey{code, 0};
}

std::optional<PcKey> PressTranslator::key_down(HidUsage usage, char32_t layout_character,
                                               KeyModifiers modifiers,
                                               std::optional<std::string_view> following_text) {
    // A digit of an Alt code is nothing else: with Alt, the keypad's
    // digits and cursor keys give no key of their own.
    alt_code_digit_ = alt_code_.press(usage, modifiers);
    const Press press = pc_press(usage, layout_character, modifiers);
    if (press.kind == PressKind::Nothing && is_modifier(usage)) return std::nullopt;
    scan_ = pc_scan_code(usage);
    if (press.kind == PressKind::Key && following_text &&
        text_is_alt_gr_character(layout_character, modifiers, *following_text)) {
        drop_text_ = false;
        return std::nullopt;
    }
    drop_text_ = press.kind != PressKind::Text;
    if (press.kind == PressKind::Key) return press.key;
    return std::nullopt;
}

std::vector<PcKey> PressTranslator::text_input(std::string_view utf8) {
    std::vector<PcKey> keys;
    if (drop_text_) return keys;
    for (const std::uint8_t code : cp437_text(utf8)) {
        keys.push_back({code, scan_});
        scan_ = 0;
    }
    return keys;
}

bool text_is_alt_gr_character(char32_t layout_character, KeyModifiers modifiers, std::string_view text) {
    if (!modifiers.right_alt || modifiers.left_alt || text.empty()) return false;
    const auto first = static_cast<unsigned char>(text.front());
    if (first >= 0x80) return true;
    const char typed =
        (first >= 'A' && first <= 'Z') ? static_cast<char>(first - 'A' + 'a') : static_cast<char>(first);
    const char own = (layout_character >= 32 && layout_character <= 126)
                         ? base_character(layout_character, HidUsage::None)
                         : '\0';
    return typed != own;
}

}  // namespace talwern
