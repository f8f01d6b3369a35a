// The browser's keyboard events as PC keys: KeyboardEvent.code and .key,
// with the modifiers, give the character and scan codes the PC BIOS gave,
// and the page claims exactly the presses that are the program's.
#include "host_common/pc_keys/dom_keys.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace talwern {
namespace {

struct DomCase {
    const char* name;
    DomKeyDown event;
    std::vector<PcKey> keys;
    bool claimed;
};

std::string describe(const std::vector<PcKey>& keys) {
    std::string text;
    for (const PcKey key : keys)
        text += "(" + std::to_string(key.character) + ", " + std::to_string(key.scan) + ")";
    return text.empty() ? "nothing" : text;
}

DomKeyDown press(const char* code, const char* key) {
    DomKeyDown event;
    event.code = code;
    event.key = key;
    return event;
}
DomKeyDown with_shift(DomKeyDown event) { return event.shift = true, event; }
DomKeyDown with_ctrl(DomKeyDown event) { return event.ctrl = true, event; }
DomKeyDown with_alt(DomKeyDown event) { return event.alt = true, event; }
DomKeyDown with_num_lock(DomKeyDown event) { return event.num_lock = true, event; }

const DomCase cases[] = {
    // Characters come from .key, with the scan code of the key's place.
    {"g", press("KeyG", "g"), {{'g', 34}}, true},
    {"Shift-g", with_shift(press("KeyG", "G")), {{'G', 34}}, true},
    {"space", press("Space", " "), {{' ', 57}}, true},
    {"e acute on the 2 key", press("Digit2", "\xC3\xA9"), {{130, 3}}, true},
    {"a virtual keyboard's key, no code", press("", "a"), {{'a', 0}}, true},
    {"NumLock keypad 7", with_num_lock(press("Numpad7", "7")), {{'7', 71}}, true},
    // The keypad gives what the browser says it gives, whatever NumLock
    // (macOS and headless browsers report it off).
    {"keypad 1 as a digit, NumLock unknown", press("Numpad1", "1"), {{'1', 79}}, true},
    {"keypad decimal as a comma", press("NumpadDecimal", ","), {{',', 83}}, true},
    {"keypad 1 as End, NumLock on", with_num_lock(press("Numpad1", "End")), {{0, 79}}, true},
    {"Shift-keypad 4 as Left", with_shift(press("Numpad4", "ArrowLeft")), {{0, 75}}, true},
    {"keypad 5 as Clear", press("Numpad5", "Clear"), {}, false},
    {"Ctrl-keypad 1 is Ctrl-End", with_ctrl(press("Numpad1", "1")), {{0, 117}}, true},
    {"keypad 1 unidentified, NumLock on", with_num_lock(press("Numpad1", "Unidentified")), {}, false},
    {"keypad 1 unidentified, NumLock off", press("Numpad1", "Unidentified"), {{0, 79}}, true},
    // Keys of their own; the page keeps them from the browser.
    {"Enter", press("Enter", "Enter"), {{13, 28}}, true},
    {"Backspace", press("Backspace", "Backspace"), {{8, 14}}, true},
    {"Tab", press("Tab", "Tab"), {{9, 15}}, true},
    {"Shift-Tab", with_shift(press("Tab", "Tab")), {{0, 15}}, true},
    {"Esc", press("Escape", "Escape"), {{27, 1}}, true},
    {"F1", press("F1", "F1"), {{0, 59}}, true},
    {"Shift-F1", with_shift(press("F1", "F1")), {{0, 84}}, true},
    {"F12", press("F12", "F12"), {{0, 134}}, true},
    {"keypad 7 without NumLock", press("Numpad7", "Home"), {{0, 71}}, true},
    {"Ctrl-Left", with_ctrl(press("ArrowLeft", "ArrowLeft")), {{0, 115}}, true},
    {"Ctrl-C", with_ctrl(press("KeyC", "c")), {{3, 46}}, true},
    {"Ctrl-Break", with_ctrl(press("Pause", "Pause")), {{0, 0}}, true},
    {"Alt-X", with_alt(press("KeyX", "x")), {{0, 45}}, true},
    {"Alt-1", with_alt(press("Digit1", "1")), {{0, 120}}, true},
    // With Shift .key is the shifted character; the key's own place decides.
    {"Ctrl-Shift-minus", with_shift(with_ctrl(press("Minus", "_"))), {{31, 12}}, true},
    {"Ctrl-Shift-6", with_shift(with_ctrl(press("Digit6", "^"))), {{30, 7}}, true},
    {"Ctrl-Shift-2", with_shift(with_ctrl(press("Digit2", "@"))), {{0, 3}}, true},
    // Layouts move the letters, and Ctrl follows the letter typed.
    {"French Ctrl-A (the US Q key)", with_ctrl(press("KeyQ", "a")), {{1, 30}}, true},
    {"Russian Ctrl-C", with_ctrl(press("KeyC", "\xD1\x81")), {{3, 46}}, true},
    // Presses that give the program nothing stay the browser's.
    {"Shift alone", with_shift(press("ShiftLeft", "Shift")), {}, false},
    {"a dead key", press("BracketLeft", "Dead"), {}, false},
    {"Ctrl-Up", with_ctrl(press("ArrowUp", "ArrowUp")), {}, false},
    {"Ctrl-Tab", with_ctrl(press("Tab", "Tab")), {}, false},
    {"Pause alone", press("Pause", "Pause"), {}, false},
};

TEST(DomKeys, KeyboardEventsArePcKeys) {
    for (const DomCase& c : cases) {
        DomKeyTranslator translator;
        const DomKeys got = translator.key_down(c.event);
        EXPECT_EQ(got.keys, c.keys) << c.name << ": got " << describe(got.keys) << ", want "
                                    << describe(c.keys);
        EXPECT_EQ(got.claimed, c.claimed) << c.name;
    }
}

TEST(DomKeys, AltGrCharactersAndTheRightAltKey) {
    DomKeyTranslator translator;
    // German AltGr-Q is "@", with the layout map telling the key's own "q"
    // and without it.
    DomKeyDown alt_gr = press("KeyQ", "@");
    alt_gr.alt_graph = true;
    alt_gr.layout_key = "q";
    EXPECT_EQ(translator.key_down(alt_gr).keys, (std::vector<PcKey>{{'@', 16}}));
    alt_gr.layout_key = "";
    EXPECT_EQ(translator.key_down(alt_gr).keys, (std::vector<PcKey>{{'@', 16}}));
    // Windows reports AltGr as Ctrl and Alt besides.
    alt_gr.ctrl = alt_gr.alt = true;
    EXPECT_EQ(translator.key_down(alt_gr).keys, (std::vector<PcKey>{{'@', 16}}));
    // On a US layout the right Alt key is Alt.
    DomKeyDown right_alt = with_alt(press("KeyQ", "q"));
    right_alt.right_alt_held = true;
    EXPECT_EQ(translator.key_down(right_alt).keys, (std::vector<PcKey>{{0, 16}}));
}

// Alt held while 1, 3 and 0 are typed on the keypad, then let go: é, code
// 130, claimed as the program's. The digits' presses give nothing, and
// are claimed too, so that no system types a code of its own.
TEST(DomKeys, AltWithADecimalCodeOnTheKeypad) {
    DomKeyTranslator translator;
    EXPECT_TRUE(translator.key_down(with_alt(press("AltLeft", "Alt"))).keys.empty());
    for (const char* digit : {"Numpad1", "Numpad3", "Numpad0"}) {
        const std::string key(1, digit[6]);
        const DomKeys pressed = translator.key_down(with_num_lock(with_alt(press(digit, key.c_str()))));
        EXPECT_TRUE(pressed.keys.empty()) << digit;
        EXPECT_TRUE(pressed.claimed) << digit;
    }
    const DomKeys released = translator.key_up("AltLeft");
    EXPECT_EQ(released.keys, (std::vector<PcKey>{{130, 0}})) << describe(released.keys);
    EXPECT_TRUE(released.claimed);
    const DomKeys again = translator.key_up("AltLeft");
    EXPECT_TRUE(again.keys.empty() && !again.claimed) << "a release ends one code only";
}

TEST(DomKeys, CodeNamesAreHidUsages) {
    EXPECT_EQ(hid_usage_of_code("KeyA"), HidUsage::A);
    EXPECT_EQ(hid_usage_of_code("Digit0"), HidUsage::Digit0);
    EXPECT_EQ(hid_usage_of_code("NumpadDecimal"), HidUsage::NumpadDecimal);
    EXPECT_EQ(hid_usage_of_code("Tab"), HidUsage::Tab);
    EXPECT_EQ(pc_scan_code(hid_usage_of_code("IntlBackslash")), 86);
    EXPECT_EQ(pc_scan_code(hid_usage_of_code("Backquote")), 41);
    EXPECT_EQ(hid_usage_of_code("Lang1"), HidUsage::None);
    EXPECT_EQ(hid_usage_of_code("keya"), HidUsage::None);
    EXPECT_EQ(hid_usage_of_code(""), HidUsage::None);
}

}  // namespace
}  // namespace talwern
