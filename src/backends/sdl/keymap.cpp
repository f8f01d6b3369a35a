/*
 * Turns SDL's modifier bits into the flags the PC key table works with, and checks sample
 * scancodes at compile time so that the plain cast in hid_usage keeps its meaning.
 */
#include "backends/sdl/keymap.hpp"

namespace talwern {

// SDL numbers its scancodes by the HID usages of the keyboard page.
static_assert(hid_usage(SDL_SCANCODE_A) == HidUsage::A && hid_usage(SDL_SCANCODE_0) == HidUsage::Digit0 &&
              hid_usage(SDL_SCANCODE_RETURN2) == HidUsage::Return &&
              hid_usage(SDL_SCANCODE_NONUSBACKSLASH) == HidUsage::NonUsBackslash &&
              hid_usage(SDL_SCANCODE_KP_PERIOD) == HidUsage::NumpadDecimal &&
              hid_usage(SDL_SCANCODE_LCTRL) == HidUsage::ControlLeft &&
              hid_usage(SDL_SCANCODE_RGUI) == HidUsage::MetaRight &&
              hid_usage(SDL_SCANCODE_MODE) == HidUsage::ModeSwitch);

// Shift and Ctrl count from either side, but the two Alts stay apart: KMOD_RALT alone sets
// right_alt and leaves left_alt false.
KeyModifiers key_modifiers(std::uint16_t modifiers) {
    return {.shift = (modifiers & KMOD_SHIFT) != 0,
            .ctrl = (modifiers & KMOD_CTRL) != 0,
            .left_alt = (modifiers & KMOD_LALT) != 0,
            .right_alt = (modifiers & KMOD_RALT) != 0,
            .num_lock = (modifiers & KMOD_NUM) != 0};
}

}  // namespace talwern
