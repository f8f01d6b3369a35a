// SDL's names on the PC key table: its key codes as the layout's
// characters, its scancodes as HID usages and its KMOD_ bits as the
// modifiers. The table itself is tested in keymap_test.cpp.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "backends/sdl/keymap.hpp"

namespace talwern {
namespace {

struct SdlCase {
    const char* name;
    SDL_Keycode key;
    SDL_Scancode scancode;
    std::uint16_t modifiers;
    Press expected;
};

constexpr Press key(std::uint8_t character, std::uint8_t scan) { return {PressKind::Key, {character, scan}}; }
constexpr Press text{PressKind::Text, {}};

// Either Ctrl, Shift or Alt key counts, the right Alt key as itself; Caps
// Lock is the text's, and a key SDL names by its scancode has no character.
constexpr SdlCase sdl_cases[] = {
    {"Ctrl-T", SDLK_t, SDL_SCANCODE_T, KMOD_LCTRL, key(20, 20)},
    {"right Ctrl-T", SDLK_t, SDL_SCANCODE_T, KMOD_RCTRL, key(20, 20)},
    {"right Shift-F1", SDLK_F1, SDL_SCANCODE_F1, KMOD_RSHIFT, key(0, 84)},
    {"left Alt-Q", SDLK_q, SDL_SCANCODE_Q, KMOD_LALT, key(0, 16)},
    {"right Alt-Q", SDLK_q, SDL_SCANCODE_Q, KMOD_RALT, key(0, 16)},
    {"Caps Lock a", SDLK_a, SDL_SCANCODE_A, KMOD_CAPS, text},
    {"NumLock keypad 7", SDLK_KP_7, SDL_SCANCODE_KP_7, KMOD_NUM, text},
    {"keypad 7", SDLK_KP_7, SDL_SCANCODE_KP_7, KMOD_NONE, key(0, 71)},
    {"German Ctrl-Z (the US Y key)", SDLK_z, SDL_SCANCODE_Y, KMOD_LCTRL, key(26, 44)},
    {"Ctrl-Enter", SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_LCTRL, key(10, 28)},
};

TEST(SdlKeymap, SdlNamesOnTheTable) {
    for (const SdlCase& c : sdl_cases) {
        const Press press = press_for(c.key, c.scancode, c.modifiers);
        EXPECT_EQ(press.kind, c.expected.kind) << c.name;
        if (c.expected.kind == PressKind::Key) {
            EXPECT_EQ(press.key, c.expected.key) << c.name;
        }
    }
}

// The translator of the window's events: a press and the text behind it.
TEST(SdlKeymap, TheTranslatorTakesSdlsEvents) {
    KeyTranslator translator;
    EXPECT_EQ(translator.key_down(SDLK_g, SDL_SCANCODE_G, KMOD_NONE, "g"), std::nullopt);
    EXPECT_EQ(translator.text_input("g"), (std::vector<PcKey>{{'g', 34}}));
    // A German AltGr-Q is "@": the right Alt key here is AltGr.
    EXPECT_EQ(translator.key_down(SDLK_q, SDL_SCANCODE_Q, KMOD_RALT, "@"), std::nullopt);
    EXPECT_EQ(translator.text_input("@"), (std::vector<PcKey>{{'@', 16}}));
    // Alt 6 5 on the keypad, NumLock off: A when Alt is let go.
    EXPECT_EQ(translator.key_down(SDLK_LALT, SDL_SCANCODE_LALT, KMOD_LALT, std::nullopt), std::nullopt);
    EXPECT_EQ(translator.key_down(SDLK_KP_6, SDL_SCANCODE_KP_6, KMOD_LALT, std::nullopt), std::nullopt);
    EXPECT_EQ(translator.key_down(SDLK_KP_5, SDL_SCANCODE_KP_5, KMOD_LALT, std::nullopt), std::nullopt);
    EXPECT_EQ(translator.key_up(SDL_SCANCODE_LALT), (PcKey{65, 0}));
}

}  // namespace
}  // namespace talwern
