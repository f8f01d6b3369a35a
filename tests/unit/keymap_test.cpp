// The PC key table: every key of the PC keyboard that the program reads,
// named by its HID usage with the character the layout puts on it, and the
// character and scan codes the PC BIOS gave for it; and the rule that a
// press and its text never both deliver a character.
#include "host_common/pc_keys/keymap.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace talwern {
namespace {

// The keys the table's enum does not name one by one.
constexpr HidUsage usage_plus(HidUsage first, int steps) {
    // Works only inside a run of consecutive usages, such as A to Z, 1 to 9 or F1 to F10 in the
    // HID table; nothing checks that the result is still in the run.
    return static_cast<HidUsage>(static_cast<int>(first) + steps);
}
// Names a key by its place on the US keyboard, not by what the layout prints on it: letter('y')
// with the layout character U'z' is the German Z key. c must be a lower-case letter.
constexpr HidUsage letter(char c) { return usage_plus(HidUsage::A, c - 'a'); }
// HID puts 0 after 9, so 0 is chosen by name; d - 1 would be -1 there and land on the usage before
// Digit1.
constexpr HidUsage digit(int d) { return d == 0 ? HidUsage::Digit0 : usage_plus(HidUsage::Digit1, d - 1); }
constexpr HidUsage numpad(int d) { return d == 0 ? HidUsage::Numpad0 : usage_plus(HidUsage::Numpad1, d - 1); }
constexpr HidUsage f_key(int n) {
    // F11 and F12 are taken by name, not counted on from F1. n must be 1 to 12, since a larger one
    // also gives F12.
    return n <= 10 ? usage_plus(HidUsage::F1, n - 1) : n == 11 ? HidUsage::F11 : HidUsage::F12;
}
constexpr HidUsage shift_left{0xE1};
constexpr HidUsage volume_up{0x80};  // a key the PC keyboard did not have

constexpr KeyModifiers none{};
constexpr KeyModifiers shift{.shift = true};
constexpr KeyModifiers ctrl{.ctrl = true};
constexpr KeyModifiers alt{.left_alt = true};
constexpr KeyModifiers right_alt{.right_alt = true};
constexpr KeyModifiers num{.num_lock = true};

constexpr KeyModifiers operator|(KeyModifiers a, KeyModifiers b) {
    // The values are given by position, so their order must match the fields of KeyModifiers. A
    // field left out here would be lost from each combined value, such as ctrl | shift, without an
    // error.
    return {a.shift || b.shift, a.ctrl || b.ctrl, a.left_alt || b.left_alt, a.right_alt || b.right_alt,
            a.num_lock || b.num_lock};
}

struct KeyCase {
    const char* name;
    HidUsage usage;
    // 0 where the layout gives the key no character, as for the arrows and the keypad.
    char32_t layout_character;
    KeyModifiers modifiers;
    // Character first, then scan code. A character of 0 means that the scan code alone tells which
    // key it was, as for Home, {0, 71}.
    PcKey expected;
};

std::string describe(PcKey key) {
    // Both halves are printed as numbers, because many of the characters, such as 0, 13 and 27,
    // would not show in a message.
    return "(" + std::to_string(key.character) + ", " + std::to_string(key.scan) + ")";
}

// Takes a range so that tables of different lengths share one loop. The checks do not stop at a
// failure, so one run reports each wrong row by name.
void expect_keys(const KeyCase* begin, const KeyCase* end) {
    for (const KeyCase* c = begin; c != end; ++c) {
        const Press press = pc_press(c->usage, c->layout_character, c->modifiers);
        EXPECT_EQ(press.kind, PressKind::Key) << c->name;
        EXPECT_EQ(press.key, c->expected)
            << c->name << ": got " << describe(press.key) << ", want " << describe(c->expected);
    }
}

// Ctrl with a letter gives the letter's place in the alphabet and keeps the key's scan code:
// Ctrl-Z is 26 with 44. The signs follow the low five bits of their ASCII code: [ is 91, and 91 -
// 64 = 27. Ctrl-6 and Ctrl-minus count as ^ and _, which gives 30 and 31. Ctrl-Break is {0, 0} and
// still a key: expect_keys asks for PressKind::Key too, which Pause without Ctrl does not give.
constexpr KeyCase control_keys[] = {
    {"Enter", HidUsage::Enter, U'\r', none, {13, 28}},
    {"Shift-Enter", HidUsage::Enter, U'\r', shift, {13, 28}},
    {"keypad Enter", HidUsage::NumpadEnter, 0, num, {13, 28}},
    {"Ctrl-Enter", HidUsage::Enter, U'\r', ctrl, {10, 28}},
    {"Tab", HidUsage::Tab, U'\t', none, {9, 15}},
    {"Shift-Tab", HidUsage::Tab, U'\t', shift, {0, 15}},
    {"Backspace", HidUsage::Backspace, U'\b', none, {8, 14}},
    {"Ctrl-Backspace", HidUsage::Backspace, U'\b', ctrl, {127, 14}},
    {"Esc", HidUsage::Escape, U'\x1B', none, {27, 1}},
    {"Ctrl-A", letter('a'), U'a', ctrl, {1, 30}},
    {"Ctrl-C", letter('c'), U'c', ctrl, {3, 46}},
    {"Ctrl-M", letter('m'), U'm', ctrl, {13, 50}},
    {"Ctrl-Shift-Z", letter('z'), U'z', ctrl | shift, {26, 44}},
    {"Ctrl-[", HidUsage::BracketLeft, U'[', ctrl, {27, 26}},
    {"Ctrl-\\", HidUsage::Backslash, U'\\', ctrl, {28, 43}},
    {"Ctrl-]", HidUsage::BracketRight, U']', ctrl, {29, 27}},
    {"Ctrl-^ (Ctrl-6)", digit(6), U'6', ctrl, {30, 7}},
    {"Ctrl-_ (Ctrl-minus)", HidUsage::Minus, U'-', ctrl, {31, 12}},
    {"Ctrl-2", digit(2), U'2', ctrl, {0, 3}},
    {"Ctrl-Space", HidUsage::Space, U' ', ctrl, {32, 57}},
    {"Ctrl-PrtSc", HidUsage::PrintScreen, 0, ctrl, {0, 114}},
    {"Ctrl-Break", HidUsage::Pause, 0, ctrl, {0, 0}},
    {"Ctrl-Scroll Lock", HidUsage::ScrollLock, 0, ctrl, {0, 0}},
};

TEST(PcKeyTable, ControlKeys) { expect_keys(std::begin(control_keys), std::end(control_keys)); }

// These keys have character 0 even where the layout supplies one, as it does for Del. Ctrl changes
// the scan code and not the character: Left goes from 75 to 115, and PgUp from 73 to 132, outside
// the run 115 to 119 of the others.
constexpr KeyCase cursor_keys[] = {
    {"Home", HidUsage::Home, 0, none, {0, 71}},
    {"Up", HidUsage::ArrowUp, 0, none, {0, 72}},
    {"PgUp", HidUsage::PageUp, 0, none, {0, 73}},
    {"Left", HidUsage::ArrowLeft, 0, none, {0, 75}},
    {"Right", HidUsage::ArrowRight, 0, none, {0, 77}},
    {"End", HidUsage::End, 0, none, {0, 79}},
    {"Down", HidUsage::ArrowDown, 0, none, {0, 80}},
    {"PgDn", HidUsage::PageDown, 0, none, {0, 81}},
    {"Ins", HidUsage::Insert, 0, none, {0, 82}},
    {"Del", HidUsage::Delete, U'\x7F', none, {0, 83}},
    {"Shift-Left", HidUsage::ArrowLeft, 0, shift, {0, 75}},
    {"Ctrl-Left", HidUsage::ArrowLeft, 0, ctrl, {0, 115}},
    {"Ctrl-Right", HidUsage::ArrowRight, 0, ctrl, {0, 116}},
    {"Ctrl-End", HidUsage::End, 0, ctrl, {0, 117}},
    {"Ctrl-PgDn", HidUsage::PageDown, 0, ctrl, {0, 118}},
    {"Ctrl-Home", HidUsage::Home, 0, ctrl, {0, 119}},
    {"Ctrl-PgUp", HidUsage::PageUp, 0, ctrl, {0, 132}},
    // The keypad's keys are the keys they bear: cursor keys without
    // NumLock, or with NumLock and Shift; with Ctrl always.
    {"keypad 7", numpad(7), 0, none, {0, 71}},
    {"keypad 8", numpad(8), 0, none, {0, 72}},
    {"keypad 9", numpad(9), 0, none, {0, 73}},
    {"keypad 4", numpad(4), 0, none, {0, 75}},
    {"keypad 6", numpad(6), 0, none, {0, 77}},
    {"keypad 1", numpad(1), 0, none, {0, 79}},
    {"keypad 2", numpad(2), 0, none, {0, 80}},
    {"keypad 3", numpad(3), 0, none, {0, 81}},
    {"keypad 0", numpad(0), 0, none, {0, 82}},
    {"keypad point", HidUsage::NumpadDecimal, 0, none, {0, 83}},
    {"NumLock Shift keypad 7", numpad(7), 0, num | shift, {0, 71}},
    {"Ctrl keypad 1", numpad(1), 0, ctrl, {0, 117}},
    {"NumLock Ctrl keypad 9", numpad(9), 0, num | ctrl, {0, 132}},
};

TEST(PcKeyTable, CursorAndEditingKeys) { expect_keys(std::begin(cursor_keys), std::end(cursor_keys)); }

// F1 to F10 take a run of ten codes for each modifier: 59 plain, 84 with Shift, 94 with Ctrl, 104
// with Alt. F11 and F12 stand apart in pairs from 133. The two mixed rows show which run wins:
// Ctrl-Alt-F2 is 104 + 1 = 105, and Ctrl-Shift-F3 is 94 + 2 = 96.
constexpr KeyCase function_keys[] = {
    {"F1", f_key(1), 0, none, {0, 59}},
    {"F5", f_key(5), 0, none, {0, 63}},
    {"F10", f_key(10), 0, none, {0, 68}},
    {"F11", f_key(11), 0, none, {0, 133}},
    {"F12", f_key(12), 0, none, {0, 134}},
    {"Shift-F1", f_key(1), 0, shift, {0, 84}},
    {"Shift-F10", f_key(10), 0, shift, {0, 93}},
    {"Ctrl-F1", f_key(1), 0, ctrl, {0, 94}},
    {"Ctrl-F10", f_key(10), 0, ctrl, {0, 103}},
    {"Alt-F1", f_key(1), 0, alt, {0, 104}},
    {"Alt-F10", f_key(10), 0, alt, {0, 113}},
    {"Shift-F11", f_key(11), 0, shift, {0, 135}},
    {"Shift-F12", f_key(12), 0, shift, {0, 136}},
    {"Ctrl-F11", f_key(11), 0, ctrl, {0, 137}},
    {"Ctrl-F12", f_key(12), 0, ctrl, {0, 138}},
    {"Alt-F11", f_key(11), 0, alt, {0, 139}},
    {"Alt-F12", f_key(12), 0, alt, {0, 140}},
    // Alt comes before Ctrl, and Ctrl before Shift.
    {"Ctrl-Alt-F2", f_key(2), 0, ctrl | alt, {0, 105}},
    {"Ctrl-Shift-F3", f_key(3), 0, ctrl | shift, {0, 96}},
};

TEST(PcKeyTable, FunctionKeys) { expect_keys(std::begin(function_keys), std::end(function_keys)); }

// Letters keep their own scan code under Alt and lose only the character. The top row gets codes
// of its own, which run on from 120 for 1 through 129 for 0 to 130 and 131 for minus and =; its
// plain codes start at 2.
constexpr KeyCase alt_keys[] = {
    {"Alt-Q", letter('q'), U'q', alt, {0, 16}},
    {"Alt-P", letter('p'), U'p', alt, {0, 25}},
    {"Alt-A", letter('a'), U'a', alt, {0, 30}},
    {"Alt-L", letter('l'), U'l', alt, {0, 38}},
    {"Alt-Z", letter('z'), U'z', alt, {0, 44}},
    {"Alt-M", letter('m'), U'm', alt, {0, 50}},
    {"Alt-Shift-G", letter('g'), U'g', alt | shift, {0, 34}},
    {"right Alt-Q", letter('q'), U'q', right_alt, {0, 16}},
    {"Ctrl-Alt-C", letter('c'), U'c', ctrl | alt, {0, 46}},
    {"Alt-1", digit(1), U'1', alt, {0, 120}},
    {"Alt-5", digit(5), U'5', alt, {0, 124}},
    {"Alt-9", digit(9), U'9', alt, {0, 128}},
    {"Alt-0", digit(0), U'0', alt, {0, 129}},
    {"Alt-minus", HidUsage::Minus, U'-', alt, {0, 130}},
    {"Alt-=", HidUsage::Equal, U'=', alt, {0, 131}},
};

TEST(PcKeyTable, AltWithLettersAndDigits) { expect_keys(std::begin(alt_keys), std::end(alt_keys)); }

// Where the layout moves the letters, Ctrl and Alt follow the letter it
// gives; where it gives no Latin letter, the key's place on the US keyboard.
constexpr KeyCase layout_keys[] = {
    {"German Ctrl-Z (the US Y key)", letter('y'), U'z', ctrl, {26, 44}},
    {"French Alt-A (the US Q key)", letter('q'), U'a', alt, {0, 30}},
    {"Russian Ctrl-C", letter('c'), U'\u0441', ctrl, {3, 46}},
    {"German Ctrl-^", HidUsage::Backquote, U'^', ctrl, {30, 7}},
};

// The scan code follows the letter as well as the character does: the German Z key sits where the
// US Y is, yet gives 44, the code of Z. The Cyrillic letter is not Latin, so its key counts as the
// US C and gives 3 and 46. The German ^ key gives 7, the scan code of the 6 key, and not the 41 of
// its own place.
TEST(PcKeyTable, LayoutsMoveLettersNotCodes) { expect_keys(std::begin(layout_keys), std::end(layout_keys)); }

struct KindCase {
    const char* name;
    HidUsage usage;
    char32_t layout_character;
    KeyModifiers modifiers;
    // Only the kind is checked in these rows, since neither Text nor Nothing promises a key.
    PressKind expected;
};

// Text and Nothing differ in what happens to the text that follows the press: after Text it is
// delivered, after Nothing it is dropped. Shift turns keypad 7 into a digit when NumLock is off,
// the reverse of the NumLock Shift row in cursor_keys. Keypad 5 bears no cursor key, so without
// NumLock it gives nothing.
constexpr KindCase text_or_nothing[] = {
    // Characters come from the text input, which knows the layout.
    {"a", letter('a'), U'a', none, PressKind::Text},
    {"Shift-a", letter('a'), U'a', shift, PressKind::Text},
    {"5", digit(5), U'5', none, PressKind::Text},
    {"space", HidUsage::Space, U' ', none, PressKind::Text},
    {"comma", HidUsage::Comma, U',', none, PressKind::Text},
    {"NumLock keypad 7", numpad(7), 0, num, PressKind::Text},
    {"Shift keypad 7", numpad(7), 0, shift, PressKind::Text},
    {"NumLock keypad point", HidUsage::NumpadDecimal, 0, num, PressKind::Text},
    {"keypad plus", HidUsage::NumpadAdd, 0, none, PressKind::Text},
    {"keypad divide", HidUsage::NumpadDivide, 0, num, PressKind::Text},
    {"e acute", digit(2), U'\u00E9', none, PressKind::Text},
    // Keys that give no PC key, and drop what text they make.
    {"Shift alone", shift_left, 0, shift, PressKind::Nothing},
    {"Ctrl alone", HidUsage::ControlLeft, 0, ctrl, PressKind::Nothing},
    {"Num Lock", HidUsage::NumLock, 0, num, PressKind::Nothing},
    {"Pause alone", HidUsage::Pause, 0, none, PressKind::Nothing},
    {"PrtSc alone", HidUsage::PrintScreen, 0, none, PressKind::Nothing},
    {"keypad 5 without NumLock", numpad(5), 0, none, PressKind::Nothing},
    {"Ctrl-Up", HidUsage::ArrowUp, 0, ctrl, PressKind::Nothing},
    {"Ctrl-Del", HidUsage::Delete, U'\x7F', ctrl, PressKind::Nothing},
    {"Alt-Home", HidUsage::Home, 0, alt, PressKind::Nothing},
    {"Alt-Enter", HidUsage::Enter, U'\r', alt, PressKind::Nothing},
    {"Ctrl-Tab", HidUsage::Tab, U'\t', ctrl, PressKind::Nothing},
    {"Ctrl-comma", HidUsage::Comma, U',', ctrl, PressKind::Nothing},
    {"Ctrl-1", digit(1), U'1', ctrl, PressKind::Nothing},
    {"Alt-comma", HidUsage::Comma, U',', alt, PressKind::Nothing},
    {"Alt keypad 7", numpad(7), 0, alt | num, PressKind::Nothing},
    {"Ctrl keypad plus", HidUsage::NumpadAdd, 0, ctrl, PressKind::Nothing},
    {"volume up", volume_up, 0, none, PressKind::Nothing},
};

TEST(PcKeyTable, CharactersAreLeftToTheTextInput) {
    for (const KindCase& c : text_or_nothing)
        EXPECT_EQ(pc_press(c.usage, c.layout_character, c.modifiers).kind, c.expected) << c.name;
}

struct ScanCase {
    HidUsage usage;
    // 0 stands for a key that has no PC scan code, as in the volume_up row.
    std::uint8_t scan;
};

// These are the codes a character carries when it arrives as text. The code belongs to the key and
// not to the character, so the two sevens differ: keypad 7 has 71, the same as Home. Keypad 5 has
// its 76 even though it gives no key without NumLock.
constexpr ScanCase scan_codes[] = {
    {HidUsage::Escape, 1},
    {digit(1), 2},
    {digit(0), 11},
    {HidUsage::Minus, 12},
    {HidUsage::Equal, 13},
    {letter('q'), 16},
    {letter('p'), 25},
    {letter('a'), 30},
    {letter('l'), 38},
    {HidUsage::Semicolon, 39},
    {HidUsage::Backquote, 41},
    {HidUsage::Backslash, 43},
    {letter('z'), 44},
    {letter('m'), 50},
    {HidUsage::Comma, 51},
    {HidUsage::Period, 52},
    {HidUsage::Slash, 53},
    {HidUsage::Space, 57},
    {HidUsage::NumpadMultiply, 55},
    {HidUsage::NumpadSubtract, 74},
    {HidUsage::NumpadAdd, 78},
    {numpad(7), 71},
    {numpad(5), 76},
    {numpad(0), 82},
    {HidUsage::NumpadDecimal, 83},
    {HidUsage::NonUsBackslash, 86},
    {volume_up, 0},
};

TEST(PcKeyTable, ScanCodesOfTheCharacterKeys) {
    for (const ScanCase& c : scan_codes)
        EXPECT_EQ(pc_scan_code(c.usage), c.scan) << "usage " << static_cast<int>(c.usage);
}

// --- the translator: a press and the text behind it --------------------------

TEST(PressTranslator, PlainCharactersComeFromTheTextWithTheirKeysScanCode) {
    // One translator serves both presses, because it must remember the last press until its text
    // arrives. The press itself returns nothing; the text then supplies the character and the
    // remembered key the scan code, which is why the 7 comes with the keypad's 71.
    PressTranslator translator;
    EXPECT_EQ(translator.key_down(letter('g'), U'g', none, "g"), std::nullopt);
    EXPECT_EQ(translator.text_input("g"), (std::vector<PcKey>{{'g', 34}}));
    EXPECT_EQ(translator.key_down(numpad(7), 0, num, "7"), std::nullopt);
    EXPECT_EQ(translator.text_input("7"), (std::vector<PcKey>{{'7', 71}}));
}

TEST(PressTranslator, APressOfItsOwnDropsItsText) {
    PressTranslator translator;
    // The press is delivered at once as {31, 12}. If the "-" behind it came through as well, one
    // stroke would type two characters.
    EXPECT_EQ(translator.key_down(HidUsage::Minus, U'-', ctrl, "-"), (PcKey{31, 12}));
    EXPECT_TRUE(translator.text_input("-").empty());
    EXPECT_EQ(translator.key_down(letter('q'), U'q', alt, "q"), (PcKey{0, 16}));
    EXPECT_TRUE(translator.text_input("q").empty());
    // A press can give no key and still drop its text: nullopt here means Nothing, whereas for a
    // plain letter it means that the text is still to come. The caller cannot tell the two apart
    // by the result, so it has to pass the text on in both cases.
    EXPECT_EQ(translator.key_down(HidUsage::Comma, U',', ctrl, ","), std::nullopt);
    EXPECT_TRUE(translator.text_input(",").empty());
    // The next plain press lets its text through again.
    EXPECT_EQ(translator.key_down(letter('x'), U'x', none, "x"), std::nullopt);
    EXPECT_EQ(translator.text_input("x"), (std::vector<PcKey>{{'x', 45}}));
}

TEST(PressTranslator, AModifierPressChangesNothing) {
    PressTranslator translator;
    EXPECT_EQ(translator.key_down(letter('a'), U'a', none, std::nullopt), std::nullopt);
    // Shift goes down between the press of A and its text. If the translator took Shift as the
    // latest key, the "A" would lose its scan code 30.
    EXPECT_EQ(translator.key_down(shift_left, 0, shift, std::nullopt), std::nullopt);
    EXPECT_EQ(translator.text_input("A"), (std::vector<PcKey>{{'A', 30}}));
}

TEST(PressTranslator, AltGrCharactersWinOverAlt) {
    PressTranslator translator;
    // A German AltGr-Q is "@": the right Alt key here is AltGr.
    EXPECT_EQ(translator.key_down(letter('q'), U'q', right_alt, "@"), std::nullopt);
    // The text "@" is not what the key gives by itself, so it counts as a character made with
    // AltGr. It carries 16, the scan code of the Q key that was pressed.
    EXPECT_EQ(translator.text_input("@"), (std::vector<PcKey>{{'@', 16}}));
    // On a US layout the right Alt key is Alt: its text is the key's own.
    EXPECT_EQ(translator.key_down(letter('q'), U'q', right_alt, "q"), (PcKey{0, 16}));
    EXPECT_TRUE(translator.text_input("q").empty());
    // "Q" differs from the layout's q only in case, so it still counts as the key's own text, and
    // the press stays Alt-Q.
    EXPECT_EQ(translator.key_down(letter('q'), U'q', right_alt | shift, "Q"), (PcKey{0, 16}));
    // The left Alt key is always Alt.
    EXPECT_EQ(translator.key_down(letter('q'), U'q', alt, "@"), (PcKey{0, 16}));
    // With the left Alt key even a foreign text such as "@" does not win: the press has already
    // given {0, 16}, so the text is dropped.
    EXPECT_TRUE(translator.text_input("@").empty());
}

// Characters arrive as Unicode and leave as codes of the PC character set, where é is 130. With no
// press before it, that text gets scan code 0.
TEST(PressTranslator, TextWithoutAPressAndLongerTexts) {
    PressTranslator translator;
    // A composed text (an input method) has no key of its own.
    EXPECT_EQ(translator.text_input("é"), (std::vector<PcKey>{{130, 0}}));
    EXPECT_EQ(translator.key_down(letter('a'), U'a', none, std::nullopt), std::nullopt);
    // One press can account for one character only: the first takes the scan code 30, and the next
    // gets 0.
    EXPECT_EQ(translator.text_input("ab"), (std::vector<PcKey>{{'a', 30}, {'b', 0}}));
    // The euro sign has no code in the PC character set, so it yields no key, and the text goes on
    // with x. The x does not pick up the 30 of the earlier press.
    EXPECT_EQ(translator.text_input("€x"), (std::vector<PcKey>{{'x', 0}}));
}

// --- Alt with a decimal code on the keypad ------------------------------------------

// One event of the window's keyboard: a press (with its text, if the layout
// makes one) or a release.
struct Stroke {
    // For Up the test passes on only the usage, so the layout character and the modifiers matter
    // for Down alone.
    enum Kind { Down, Up } kind;
    HidUsage usage;
    char32_t layout_character;
    KeyModifiers modifiers;
};

// The modifiers are those in force after the event: Alt counts as held in its own press, and no
// longer in its release below.
constexpr Stroke alt_down{Stroke::Down, HidUsage::AltLeft, 0, alt};
constexpr Stroke alt_up{Stroke::Up, HidUsage::AltLeft, 0, none};

// Keypad digit d, pressed with `modifiers` held.
constexpr Stroke keypad(int d, KeyModifiers modifiers = alt | num) {
    // A Down stroke with no Up to match, because the code is built from the presses. NumLock is on
    // by default, so that the digits also make text, which the translator has to drop while Alt is
    // held.
    return {Stroke::Down, numpad(d), 0, modifiers};
}

struct AltCodeCase {
    const char* name;
    std::vector<Stroke> strokes;
    // What the presses, the texts and the releases deliver, together and in the order they come.
    std::vector<PcKey> typed;
};

TEST(PressTranslator, AltWithADecimalCodeOnTheKeypadTypesItsCharacter) {
    // The code grows by one decimal digit for each press and is delivered, with scan code 0, when
    // Alt goes up: 3, 32, 321, and 321 - 256 = 65. The digits are read from the keys and not from
    // their text, so NumLock off gives the same 65. In the row with Q, a 9 that was not forgotten
    // would make 965, which is 197 modulo 256, in place of 65.
    const AltCodeCase cases[] = {
        {"Alt+130 is é", {alt_down, keypad(1), keypad(3), keypad(0), alt_up}, {{130, 0}}},
        {"the code counts modulo 256: 321 is 65",
         {alt_down, keypad(3), keypad(2), keypad(1), alt_up},
         {{65, 0}}},
        {"NumLock off", {alt_down, keypad(6, alt), keypad(5, alt), alt_up}, {{65, 0}}},
        {"the right Alt key",
         {{Stroke::Down, HidUsage::AltRight, 0, right_alt},
          keypad(6, right_alt | num),
          keypad(6, right_alt | num),
          {Stroke::Up, HidUsage::AltRight, 0, none}},
         {{66, 0}}},
        {"leading zeros change nothing", {alt_down, keypad(0), keypad(6), keypad(5), alt_up}, {{65, 0}}},
        {"code 0 types nothing", {alt_down, keypad(0), alt_up}, {}},
        {"256 is code 0 too", {alt_down, keypad(2), keypad(5), keypad(6), alt_up}, {}},
        {"Alt alone types nothing", {alt_down, alt_up}, {}},
        {"not with Ctrl", {alt_down, keypad(6, alt | ctrl), keypad(5, alt | ctrl), alt_up}, {}},
        {"Shift between the digits changes nothing",
         {alt_down,
          keypad(6),
          {Stroke::Down, shift_left, 0, alt | shift},
          keypad(5, alt | shift | num),
          alt_up},
         {{65, 0}}},
        {"another key starts the code afresh",
         {alt_down, keypad(9), {Stroke::Down, letter('q'), U'q', alt}, keypad(6), keypad(5), alt_up},
         {{0, 16}, {65, 0}}},
        {"the top row's digits are Alt keys, not a code",
         {alt_down, {Stroke::Down, digit(1), U'1', alt}, {Stroke::Down, digit(3), U'3', alt}, alt_up},
         {{0, 120}, {0, 122}}},
        {"one code after another",
         {alt_down, keypad(6), keypad(5), alt_up, alt_down, keypad(6), keypad(6), alt_up},
         {{65, 0}, {66, 0}}},
        {"digits without Alt are digits, and no code",
         {keypad(6, num), keypad(5, num), alt_down, alt_up},
         {{'6', 77}, {'5', 76}}},
    };
    for (const AltCodeCase& c : cases) {
        // A new translator for each case keeps a half-typed code out of the next one. Within a
        // case it stays the same, which lets the row with two codes show that the first is cleared
        // once delivered.
        PressTranslator translator;
        std::vector<PcKey> typed;
        for (const Stroke& stroke : c.strokes) {
            if (stroke.kind == Stroke::Up) {
                // A release delivers a key only where it completes a code, so Alt alone and code 0
                // add nothing here.
                if (const auto key = translator.key_up(stroke.usage)) typed.push_back(*key);
                continue;
            }
            // A keypad key with NumLock makes its digit as text, which
            // counts only without Alt.
            const bool digit_text =
                stroke.modifiers.num_lock && stroke.usage >= numpad(1) && stroke.usage <= numpad(0);
            // Keypad 6 is five steps after keypad 1, and '1' + 5 is '6'. 0 comes after 9 in the
            // table and would give the character behind '9', so it is taken separately.
            const std::string text =
                digit_text ? std::string(1, static_cast<char>(stroke.usage == numpad(0)
                                                                  ? '0'
                                                                  : '1' + (static_cast<int>(stroke.usage) -
                                                                           static_cast<int>(numpad(1)))))
                           : std::string();
            // The press goes in before its text, as the translator expects. The optional only
            // views `text`, which lives until the end of this pass and so outlasts both calls.
            if (const auto key =
                    translator.key_down(stroke.usage, stroke.layout_character, stroke.modifiers,
                                        text.empty() ? std::nullopt : std::optional<std::string_view>(text)))
                typed.push_back(*key);
            // The text is passed on whatever key_down returned, and dropping it is left to the
            // translator. With Alt held, a 6 and a 5 that came through here would appear in
            // `typed` beside the 65. Without Alt they are wanted, as '6' with 77 and '5' with 76.
            if (!text.empty())
                for (const PcKey key : translator.text_input(text)) typed.push_back(key);
        }
        EXPECT_EQ(typed, c.typed) << c.name;
    }
}

}  // namespace
}  // namespace talwern
