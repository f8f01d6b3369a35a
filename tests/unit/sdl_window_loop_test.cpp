// The window's own keys, caught before the program's keys are translated.
#include <gtest/gtest.h>

#include "backends/sdl/window_loop.hpp"

namespace talwern {
namespace {

// The window's own keys, each the one action or none: the program gets
// every press that is none of them (Ctrl-PrtSc and Ctrl-Scroll Lock, its
// Break, among them).
TEST(WindowKeys, EachKeyToItsAction) {
    // One press as SDL reports it, with the action expected of window_key; name serves only to
    // tell the rows apart in a failure message.
    struct WindowKeyCase {
        const char* name;
        SDL_Scancode scancode;
        // SDL's modifier bits, OR-ed together: left and right keys have separate bits, and Num
        // Lock counts as one too, so a match has to test bits instead of comparing the whole
        // value.
        std::uint16_t modifiers;
        // True for the presses SDL generates while a key is held; acting on them would switch
        // fullscreen back and forth.
        bool repeat;
        WindowKey action;
    };
    // Neighbouring rows differ in one condition: Shift added to KMOD_LALT leaves Enter at
    // Fullscreen, while KMOD_LCTRL added, or repeat set, turns it into None.
    const WindowKeyCase cases[] = {
        {"Alt-Enter", SDL_SCANCODE_RETURN, KMOD_LALT, false, WindowKey::Fullscreen},
        {"right Alt-Enter", SDL_SCANCODE_RETURN, KMOD_RALT, false, WindowKey::Fullscreen},
        {"Alt with the keypad's Enter", SDL_SCANCODE_KP_ENTER, KMOD_LALT | KMOD_NUM, false,
         WindowKey::Fullscreen},
        {"Shift-Alt-Enter", SDL_SCANCODE_RETURN, KMOD_LALT | KMOD_LSHIFT, false, WindowKey::Fullscreen},
        {"Alt-Enter held, repeating", SDL_SCANCODE_RETURN, KMOD_LALT, true, WindowKey::None},
        {"Ctrl-Alt-Enter", SDL_SCANCODE_RETURN, KMOD_LALT | KMOD_LCTRL, false, WindowKey::None},
        {"Enter", SDL_SCANCODE_RETURN, KMOD_NONE, false, WindowKey::None},
        {"the keypad's Enter", SDL_SCANCODE_KP_ENTER, KMOD_NUM, false, WindowKey::None},
        {"Scroll Lock", SDL_SCANCODE_SCROLLLOCK, KMOD_NONE, false, WindowKey::Palette},
        {"Shift-Scroll Lock", SDL_SCANCODE_SCROLLLOCK, KMOD_LSHIFT, false, WindowKey::Palette},
        {"Ctrl-Scroll Lock, Break", SDL_SCANCODE_SCROLLLOCK, KMOD_LCTRL, false, WindowKey::None},
        {"Alt-Scroll Lock", SDL_SCANCODE_SCROLLLOCK, KMOD_LALT, false, WindowKey::None},
        {"Print Screen", SDL_SCANCODE_PRINTSCREEN, KMOD_NONE, false, WindowKey::Screenshot},
        {"Shift-Print Screen", SDL_SCANCODE_PRINTSCREEN, KMOD_LSHIFT, false, WindowKey::Screenshot},
        {"Ctrl-PrtSc", SDL_SCANCODE_PRINTSCREEN, KMOD_LCTRL, false, WindowKey::None},
        {"right Ctrl-PrtSc", SDL_SCANCODE_PRINTSCREEN, KMOD_RCTRL, false, WindowKey::None},
        {"Print Screen held, repeating", SDL_SCANCODE_PRINTSCREEN, KMOD_NONE, true, WindowKey::None},
        {"Alt-F4", SDL_SCANCODE_F4, KMOD_LALT, false, WindowKey::None},
        {"Alt-Space", SDL_SCANCODE_SPACE, KMOD_LALT, false, WindowKey::None},
    };
    // EXPECT_EQ lets the loop go on after a mismatch, so one run reports every wrong row by its
    // name.
    for (const WindowKeyCase& c : cases)
        EXPECT_EQ(window_key(c.scancode, c.modifiers, c.repeat), c.action) << c.name;
}

}  // namespace
}  // namespace talwern
