#include "host_common/pc_keys/dom_keys.hpp"

#include <algorithm>
#include <array>

namespace talwern {

namespace {

struct CodeUsage {
    std::string_view code;
    std::uint16_t usage;
};

// The KeyboardEvent.code names of the keyboard page, sorted by name.
constexpr auto code_usages = std::to_array<CodeUsage>({
    {"AltLeft", 0xE2},
    {"AltRight", 0xE6},
    {"ArrowDown", 0x51},
    {"ArrowLeft", 0x50},
    {"ArrowRight", 0x4F},
    {"ArrowUp", 0x52},
    {"Backquote", 0x35},
    {"Backslash", 0x31},
    {"Backspace", 0x2A},
    {"BracketLeft", 0x2F},
    {"BracketRight", 0x30},
    {"CapsLock", 0x39},
    {"Comma", 0x36},
    {"ContextMenu", 0x65},
    {"ControlLeft", 0xE0},
    {"ControlRight", 0xE4},
    {"Delete", 0x4C},
    {"Digit0", 0x27},
    {"Digit1", 0x1E},
    {"Digit2", 0x1F},
    {"Digit3", 0x20},
    {"Digit4", 0x21},
    {"Digit5", 0x22},
    {"Digit6", 0x23},
    {"Digit7", 0x24},
    {"Digit8", 0x25},
    {"Digit9", 0x26},
    {"End", 0x4D},
    {"Enter", 0x28},
    {"Equal", 0x2E},
    {"Escape", 0x29},
    {"F1", 0x3A},
    {"F10", 0x43},
    {"F11", 0x44},
    {"F12", 0x45},
    {"F2", 0x3B},
    {"F3", 0x3C},
    {"F4", 0x3D},
    {"F5", 0x3E},
    {"F6", 0x3F},
    {"F7", 0x40},
    {"F8", 0x41},
    {"F9", 0x42},
    {"Home", 0x4A},
    {"Insert", 0x49},
    {"IntlBackslash", 0x64},
    {"IntlRo", 0x87},
    {"IntlYen", 0x89},
    {"KeyA", 0x04},
    {"KeyB", 0x05},
    {"KeyC", 0x06},
    {"KeyD", 0x07},
    {"KeyE", 0x08},
    {"KeyF", 0x09},
    {"KeyG", 0x0A},
    {"KeyH", 0x0B},
    {"KeyI", 0x0C},
    {"KeyJ", 0x0D},
    {"KeyK", 0x0E},
    {"KeyL", 0x0F},
    {"KeyM", 0x10},
    {"KeyN", 0x11},
    {"KeyO", 0x12},
    {"KeyP", 0x13},
    {"KeyQ", 0x14},
    {"KeyR", 0x15},
    {"KeyS", 0x16},
    {"KeyT", 0x17},
    {"KeyU", 0x18},
    {"KeyV", 0x19},
    {"KeyW", 0x1A},
    {"KeyX", 0x1B},
    {"KeyY", 0x1C},
    {"KeyZ", 0x1D},
    {"MetaLeft", 0xE3},
    {"MetaRight", 0xE7},
    {"Minus", 0x2D},
    {"NumLock", 0x53},
    {"Numpad0", 0x62},
    {"Numpad1", 0x59},
    {"Numpad2", 0x5A},
    {"Numpad3", 0x5B},
    {"Numpad4", 0x5C},
    {"Numpad5", 0x5D},
    {"Numpad6", 0x5E},
    {"Numpad7", 0x5F},
    {"Numpad8", 0x60},
    {"Numpad9", 0x61},
    {"NumpadAdd", 0x57},
    {"NumpadDecimal", 0x63},
    {"NumpadDivide", 0x54},
    {"NumpadEnter", 0x58},
    {"NumpadMultiply", 0x55},
    {"NumpadSubtract", 0x56},
    {"OSLeft", 0xE3},
    {"OSRight", 0xE7},
    {"PageDown", 0x4E},
    {"PageUp", 0x4B},
    {"Pause", 0x48},
    {"Period", 0x37},
    {"PrintScreen", 0x46},
    {"Quote", 0x34},
    {"ScrollLock", 0x47},
    {"Semicolon", 0x33},
    {"ShiftLeft", 0xE1},
    {"ShiftRight", 0xE5},
    {"Slash", 0x38},
    {"Space", 0x2C},
    {"Tab", 0x2B},
});

static_assert(std::is_sorted(code_usages.begin(), code_usages.end(),
                             [](const CodeUsage& a, const CodeUsage& b) { return a.code < b.code; }));

// The one Unicode character of a UTF-8 text, or nothing: `key` names a
// key ("Enter", "Dead") where the press makes no character.
std::optional<char32_t> single_character(std::string_view utf8) {
    if (utf8.empty()) return std::nullopt;
    const auto lead = static_cast<unsigned char>(utf8[0]);
    const std::size_t length = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : 4;
    if (utf8.size() != length) return std::nullopt;
    if (length == 1) return lead;
    char32_t value = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i)
        value = (value << 6) | (static_cast<unsigned char>(utf8[i]) & 0x3F);
    return value;
}

char32_t layout_character(const DomKeyDown& event) {
    if (const auto mapped = single_character(event.layout_key)) return *mapped;
    const auto typed = single_character(event.key);
    if (!typed) return 0;
    if (*typed >= 'A' && *typed <= 'Z') return *typed - 'A' + 'a';
    if (*typed >= 'a' && *typed <= 'z') return *typed;
    return (event.shift || event.alt_graph) ? 0 : *typed;
}

// Whether the keypad's digits are on for this press. The browser says what
// the key makes: a character (a digit, the decimal sign) or a cursor key's
// name ("End", "ArrowLeft"). That is the NumLock the table needs, the one
// that Shift inverts; the NumLock state alone is not it, since macOS and
// headless browsers never report it. Only where the browser names neither
// ("Unidentified") does the state decide.
bool keypad_digits(const DomKeyDown& event, HidUsage usage) {
    const bool keypad = (static_cast<int>(usage) >= static_cast<int>(HidUsage::Numpad1) &&
                         static_cast<int>(usage) <= static_cast<int>(HidUsage::Numpad0)) ||
                        usage == HidUsage::NumpadDecimal;
    if (!keypad || event.key == "Unidentified" || event.key.empty()) return event.num_lock;
    return single_character(event.key).has_value() != event.shift;
}

}  // namespace

HidUsage hid_usage_of_code(std::string_view code) {
    const auto* const found =
        std::lower_bound(code_usages.begin(), code_usages.end(), code,
                         [](const CodeUsage& entry, std::string_view name) { return entry.code < name; });
    if (found == code_usages.end() || found->code != code) return HidUsage::None;
    return static_cast<HidUsage>(found->usage);
}

DomKeys DomKeyTranslator::key_down(const DomKeyDown& event) {
    const HidUsage usage = hid_usage_of_code(event.code);
    const char32_t layout = layout_character(event);
    // AltGr is the browser's to tell: with it the press types the layout's
    // third character, and no Alt or Ctrl (which Windows reports along with
    // AltGr) reaches the table, except as the right Alt key of an AltGr
    // character that the table may still take as Alt.
    KeyModifiers modifiers{.shift = event.shift,
                           .ctrl = event.ctrl && !event.alt_graph,
                           .left_alt = event.alt && !event.alt_graph && !event.right_alt_held,
                           .right_alt = event.alt_graph || (event.alt && event.right_alt_held),
                           .num_lock = keypad_digits(event, usage)};
    const std::optional<char32_t> typed = single_character(event.key);
    const std::optional<std::string_view> text = typed ? std::optional(event.key) : std::nullopt;

    DomKeys result;
    // A character key claims its press only with a character: a dead key
    // stays the browser's, which composes the next one with it.
    const Press press = pc_press(usage, layout, modifiers);
    result.claimed = press.kind == PressKind::Key || (press.kind == PressKind::Text && text);
    if (const auto key = presses_.key_down(usage, layout, modifiers, text)) result.keys.push_back(*key);
    result.claimed = result.claimed || presses_.pressed_alt_code_digit();
    if (text) {
        const std::vector<PcKey> typed_keys = presses_.text_input(*text);
        result.keys.insert(result.keys.end(), typed_keys.begin(), typed_keys.end());
    }
    return result;
}

DomKeys DomKeyTranslator::key_up(std::string_view code) {
    DomKeys result;
    if (const auto key = presses_.key_up(hid_usage_of_code(code))) {
        result.keys.push_back(*key);
        result.claimed = true;
    }
    return result;
}

}  // namespace talwern
