// src/backends/sdl/keymap.hpp
//
// SDL's keys on the PC key table of host_common/pc_keys: SDL's scancodes are the
// HID usages that table is keyed by, its key codes give the layout's
// character of a key, and its KMOD_ bits the modifiers. A press comes as a
// key event with the text the layout makes of it in a text event right
// behind; the press decides whether that text counts.
#pragma once
#include <SDL2/SDL_keyboard.h>

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "host_common/pc_keys/keymap.hpp"

namespace talwern {

[[nodiscard]] constexpr HidUsage hid_usage(SDL_Scancode scancode) { return static_cast<HidUsage>(scancode); }

// The character a key code stands for; 0 for the keys SDL names by their
// scancode (the function, cursor and keypad keys), which have none.
[[nodiscard]] constexpr char32_t layout_character(SDL_Keycode key) {
    return (key & SDLK_SCANCODE_MASK) != 0 ? 0 : static_cast<char32_t>(key);
}

[[nodiscard]] KeyModifiers key_modifiers(std::uint16_t modifiers);

// What one key press (or repeat) gives, `modifiers` being SDL's KMOD_ bits
// at the press.
[[nodiscard]] inline Press press_for(SDL_Keycode key, SDL_Scancode scancode, std::uint16_t modifiers) {
    return pc_press(hid_usage(scancode), layout_character(key), key_modifiers(modifiers));
}

[[nodiscard]] inline std::uint8_t pc_scan_code(SDL_Scancode scancode) {
    return pc_scan_code(hid_usage(scancode));
}

[[nodiscard]] inline bool text_is_alt_gr_character(SDL_Keycode key, std::uint16_t modifiers,
                                                   std::string_view text) {
    return text_is_alt_gr_character(layout_character(key), key_modifiers(modifiers), text);
}

// The window's key and text events in the order SDL delivers them, turned
// into PC keys.
class KeyTranslator {
public:
    // A press or a repeat. `following_text` is the text of the event queued
    // right behind it, when that is a text event.
    std::optional<PcKey> key_down(SDL_Keycode key, SDL_Scancode scancode, std::uint16_t modifiers,
                                  std::optional<std::string_view> following_text) {
        return presses_.key_down(hid_usage(scancode), layout_character(key), key_modifiers(modifiers),
                                 following_text);
    }
    // A text event.
    std::vector<PcKey> text_input(std::string_view utf8) { return presses_.text_input(utf8); }
    // A release: the end of an Alt code gives its character.
    std::optional<PcKey> key_up(SDL_Scancode scancode) { return presses_.key_up(hid_usage(scancode)); }

private:
    PressTranslator presses_;
};

}  // namespace talwern
