// src/host_common/pc_keys/dom_keys.hpp
//
// The browser's keyboard events on the PC key table of host_common/pc_keys. A
// KeyboardEvent names the physical key in `code` ("KeyA", "Numpad7"), which
// stands for a HID usage, and the character the layout makes of the press
// in `key` ("a", "A", "@"), or a name ("Enter", "Dead") where it makes none.
// One keydown thus carries both halves that SDL sends as a key event and a
// text event.
//
// The table wants the character a key bears unshifted. The page asks the
// browser's layout map for it where there is one; otherwise it is `key`
// itself while no Shift or AltGr changed it, and for a letter its lower case.
// Where neither tells, the table falls back on the key's place on the US
// keyboard.
#pragma once
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "host_common/pc_keys/keymap.hpp"

namespace talwern {

// The usage of a KeyboardEvent.code; None for a name the PC keyboard has no
// key for, or the empty code of a virtual keyboard.
[[nodiscard]] HidUsage hid_usage_of_code(std::string_view code);

struct DomKeyDown {
    std::string_view code;
    std::string_view key;
    std::string_view layout_key;  // the layout map's character for `code`, or empty
    bool shift = false;
    bool ctrl = false;
    bool alt = false;
    bool alt_graph = false;       // getModifierState("AltGraph")
    bool num_lock = false;        // getModifierState("NumLock"), for a keypad key that `key` does not name
    bool right_alt_held = false;  // the right Alt key is down, the left one is not
};

struct DomKeys {
    std::vector<PcKey> keys;
    // The press is the program's (a key or a character of its own): the
    // page keeps its default action (Backspace, Tab, F1) from the browser.
    bool claimed = false;
};

class DomKeyTranslator {
public:
    // A keydown, or its repeat.
    DomKeys key_down(const DomKeyDown& event);
    // A keyup, named by its KeyboardEvent.code: letting go of Alt after a
    // code typed on the keypad types that code's character.
    DomKeys key_up(std::string_view code);

private:
    PressTranslator presses_;
};

}  // namespace talwern
