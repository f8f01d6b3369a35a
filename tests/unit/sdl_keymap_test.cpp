// The window's keys as PC keys: every key of the PC keyboard that the
// program reads, with the character and scan codes the PC BIOS gave for it,
// and the rule that a press and its text never both deliver a character.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "backends/sdl/keymap.hpp"

namespace talwern {
namespace {

// Short names for SDL's modifier bits, to be joined with |. These are the left-hand keys; rows
// that need the right-hand one name KMOD_RCTRL or KMOD_RALT themselves.
constexpr std::uint16_t none = KMOD_NONE;
constexpr std::uint16_t shift = KMOD_LSHIFT;
constexpr std::uint16_t ctrl = KMOD_LCTRL;
constexpr std::uint16_t alt = KMOD_LALT;
// A lock's state and not a held key. It decides whether a keypad key is a digit or a cursor key.
constexpr std::uint16_t num = KMOD_NUM;

struct KeyCase {
    const char* name;
    // What the layout puts on the key, while the scancode is the key's place on the keyboard. The
    // two differ only in rows about layouts or characters outside the US one.
    SDL_Keycode key;
    SDL_Scancode scancode;
    std::uint16_t modifiers;
    // The character first, then the scan code. Character 0 marks a key that has no character and
    // is told by its scan code.
    PcKey expected;
};

// Writes the character as a number, since many of the expected ones are control codes that would
// not print.
std::string describe(PcKey key) {
    return "(" + std::to_string(key.character) + ", " + std::to_string(key.scan) + ")";
}

// Takes a range, so that tables of different lengths share one check. The EXPECTs let the loop go
// on, so one wrong row does not hide the others.
void expect_keys(const KeyCase* begin, const KeyCase* end) {
    for (const KeyCase* c = begin; c != end; ++c) {
        const Press press = press_for(c->key, c->scancode, c->modifiers);
        // The kind is checked as well as the key: a press reported as Text or Nothing is wrong
        // even if its key happened to match.
        EXPECT_EQ(press.kind, PressKind::Key) << c->name;
        EXPECT_EQ(press.key, c->expected)
            << c->name << ": got " << describe(press.key) << ", want " << describe(c->expected);
    }
}

// Ctrl with a letter gives the letter's place in the alphabet, 1 for A to 26 for Z, whether or not
// Shift is held. The scan code stays the key's own, which is what tells Ctrl-M, {13, 50}, from
// Enter, {13, 28}.
constexpr KeyCase control_keys[] = {
    {"Enter", SDLK_RETURN, SDL_SCANCODE_RETURN, none, {13, 28}},
    {"Shift-Enter", SDLK_RETURN, SDL_SCANCODE_RETURN, shift, {13, 28}},
    {"keypad Enter", SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER, num, {13, 28}},
    {"Ctrl-Enter", SDLK_RETURN, SDL_SCANCODE_RETURN, ctrl, {10, 28}},
    {"Tab", SDLK_TAB, SDL_SCANCODE_TAB, none, {9, 15}},
    {"Shift-Tab", SDLK_TAB, SDL_SCANCODE_TAB, shift, {0, 15}},
    {"Backspace", SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE, none, {8, 14}},
    {"Ctrl-Backspace", SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE, ctrl, {127, 14}},
    {"Esc", SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, none, {27, 1}},
    {"Ctrl-A", SDLK_a, SDL_SCANCODE_A, ctrl, {1, 30}},
    {"Ctrl-C", SDLK_c, SDL_SCANCODE_C, ctrl, {3, 46}},
    {"Ctrl-M", SDLK_m, SDL_SCANCODE_M, ctrl, {13, 50}},
    {"Ctrl-Shift-Z", SDLK_z, SDL_SCANCODE_Z, ctrl | shift, {26, 44}},
    {"right Ctrl-T", SDLK_t, SDL_SCANCODE_T, KMOD_RCTRL, {20, 20}},
    {"Ctrl-[", SDLK_LEFTBRACKET, SDL_SCANCODE_LEFTBRACKET, ctrl, {27, 26}},
    {"Ctrl-\\", SDLK_BACKSLASH, SDL_SCANCODE_BACKSLASH, ctrl, {28, 43}},
    {"Ctrl-]", SDLK_RIGHTBRACKET, SDL_SCANCODE_RIGHTBRACKET, ctrl, {29, 27}},
    {"Ctrl-^ (Ctrl-6)", SDLK_6, SDL_SCANCODE_6, ctrl, {30, 7}},
    {"Ctrl-_ (Ctrl-minus)", SDLK_MINUS, SDL_SCANCODE_MINUS, ctrl, {31, 12}},
    {"Ctrl-2", SDLK_2, SDL_SCANCODE_2, ctrl, {0, 3}},
    {"Ctrl-Space", SDLK_SPACE, SDL_SCANCODE_SPACE, ctrl, {32, 57}},
    {"Ctrl-PrtSc", SDLK_PRINTSCREEN, SDL_SCANCODE_PRINTSCREEN, ctrl, {0, 114}},
    {"Ctrl-Break", SDLK_PAUSE, SDL_SCANCODE_PAUSE, ctrl, {0, 0}},
    {"Ctrl-Scroll Lock", SDLK_SCROLLLOCK, SDL_SCANCODE_SCROLLLOCK, ctrl, {0, 0}},
};

TEST(SdlKeymap, ControlKeys) { expect_keys(std::begin(control_keys), std::end(control_keys)); }

// Shift leaves the cursor keys' codes as they are, while Ctrl replaces the scan code: Left is 75
// and Ctrl-Left 115. Not each cursor key has a Ctrl form; Ctrl-Up and Ctrl-Del are among the
// presses that give nothing, further down.
constexpr KeyCase cursor_keys[] = {
    {"Home", SDLK_HOME, SDL_SCANCODE_HOME, none, {0, 71}},
    {"Up", SDLK_UP, SDL_SCANCODE_UP, none, {0, 72}},
    {"PgUp", SDLK_PAGEUP, SDL_SCANCODE_PAGEUP, none, {0, 73}},
    {"Left", SDLK_LEFT, SDL_SCANCODE_LEFT, none, {0, 75}},
    {"Right", SDLK_RIGHT, SDL_SCANCODE_RIGHT, none, {0, 77}},
    {"End", SDLK_END, SDL_SCANCODE_END, none, {0, 79}},
    {"Down", SDLK_DOWN, SDL_SCANCODE_DOWN, none, {0, 80}},
    {"PgDn", SDLK_PAGEDOWN, SDL_SCANCODE_PAGEDOWN, none, {0, 81}},
    {"Ins", SDLK_INSERT, SDL_SCANCODE_INSERT, none, {0, 82}},
    {"Del", SDLK_DELETE, SDL_SCANCODE_DELETE, none, {0, 83}},
    {"Shift-Left", SDLK_LEFT, SDL_SCANCODE_LEFT, shift, {0, 75}},
    {"Ctrl-Left", SDLK_LEFT, SDL_SCANCODE_LEFT, ctrl, {0, 115}},
    {"Ctrl-Right", SDLK_RIGHT, SDL_SCANCODE_RIGHT, ctrl, {0, 116}},
    {"Ctrl-End", SDLK_END, SDL_SCANCODE_END, ctrl, {0, 117}},
    {"Ctrl-PgDn", SDLK_PAGEDOWN, SDL_SCANCODE_PAGEDOWN, ctrl, {0, 118}},
    {"Ctrl-Home", SDLK_HOME, SDL_SCANCODE_HOME, ctrl, {0, 119}},
    {"Ctrl-PgUp", SDLK_PAGEUP, SDL_SCANCODE_PAGEUP, ctrl, {0, 132}},
    // The keypad's keys are the keys they bear: cursor keys without
    // NumLock, or with NumLock and Shift; with Ctrl always.
    {"keypad 7", SDLK_KP_7, SDL_SCANCODE_KP_7, none, {0, 71}},
    {"keypad 8", SDLK_KP_8, SDL_SCANCODE_KP_8, none, {0, 72}},
    {"keypad 9", SDLK_KP_9, SDL_SCANCODE_KP_9, none, {0, 73}},
    {"keypad 4", SDLK_KP_4, SDL_SCANCODE_KP_4, none, {0, 75}},
    {"keypad 6", SDLK_KP_6, SDL_SCANCODE_KP_6, none, {0, 77}},
    {"keypad 1", SDLK_KP_1, SDL_SCANCODE_KP_1, none, {0, 79}},
    {"keypad 2", SDLK_KP_2, SDL_SCANCODE_KP_2, none, {0, 80}},
    {"keypad 3", SDLK_KP_3, SDL_SCANCODE_KP_3, none, {0, 81}},
    {"keypad 0", SDLK_KP_0, SDL_SCANCODE_KP_0, none, {0, 82}},
    {"keypad point", SDLK_KP_PERIOD, SDL_SCANCODE_KP_PERIOD, none, {0, 83}},
    {"NumLock Shift keypad 7", SDLK_KP_7, SDL_SCANCODE_KP_7, num | shift, {0, 71}},
    {"Ctrl keypad 1", SDLK_KP_1, SDL_SCANCODE_KP_1, ctrl, {0, 117}},
    {"NumLock Ctrl keypad 9", SDLK_KP_9, SDL_SCANCODE_KP_9, num | ctrl, {0, 132}},
};

TEST(SdlKeymap, CursorAndEditingKeys) { expect_keys(std::begin(cursor_keys), std::end(cursor_keys)); }

// F1 to F10 run in blocks of ten: from 59 plain, 84 with Shift, 94 with Ctrl and 104 with Alt. F11
// and F12 go in pairs from 133 in the same order. So Ctrl-Alt-F2 counts as Alt, 104 + 1 = 105, and
// Ctrl-Shift-F3 as Ctrl, 94 + 2 = 96.
constexpr KeyCase function_keys[] = {
    {"F1", SDLK_F1, SDL_SCANCODE_F1, none, {0, 59}},
    {"F5", SDLK_F5, SDL_SCANCODE_F5, none, {0, 63}},
    {"F10", SDLK_F10, SDL_SCANCODE_F10, none, {0, 68}},
    {"F11", SDLK_F11, SDL_SCANCODE_F11, none, {0, 133}},
    {"F12", SDLK_F12, SDL_SCANCODE_F12, none, {0, 134}},
    {"Shift-F1", SDLK_F1, SDL_SCANCODE_F1, shift, {0, 84}},
    {"Shift-F10", SDLK_F10, SDL_SCANCODE_F10, shift, {0, 93}},
    {"Ctrl-F1", SDLK_F1, SDL_SCANCODE_F1, ctrl, {0, 94}},
    {"Ctrl-F10", SDLK_F10, SDL_SCANCODE_F10, ctrl, {0, 103}},
    {"Alt-F1", SDLK_F1, SDL_SCANCODE_F1, alt, {0, 104}},
    {"Alt-F10", SDLK_F10, SDL_SCANCODE_F10, alt, {0, 113}},
    {"Shift-F11", SDLK_F11, SDL_SCANCODE_F11, shift, {0, 135}},
    {"Shift-F12", SDLK_F12, SDL_SCANCODE_F12, shift, {0, 136}},
    {"Ctrl-F11", SDLK_F11, SDL_SCANCODE_F11, ctrl, {0, 137}},
    {"Ctrl-F12", SDLK_F12, SDL_SCANCODE_F12, ctrl, {0, 138}},
    {"Alt-F11", SDLK_F11, SDL_SCANCODE_F11, alt, {0, 139}},
    {"Alt-F12", SDLK_F12, SDL_SCANCODE_F12, alt, {0, 140}},
    // Alt comes before Ctrl, and Ctrl before Shift.
    {"Ctrl-Alt-F2", SDLK_F2, SDL_SCANCODE_F2, ctrl | alt, {0, 105}},
    {"Ctrl-Shift-F3", SDLK_F3, SDL_SCANCODE_F3, ctrl | shift, {0, 96}},
};

TEST(SdlKeymap, FunctionKeys) { expect_keys(std::begin(function_keys), std::end(function_keys)); }

// Letters keep their scan code and lose their character. The top row gets codes of its own, 118
// above the plain scan code: the 1 key has 2 and gives 120, the = key has 13 and gives 131.
constexpr KeyCase alt_keys[] = {
    {"Alt-Q", SDLK_q, SDL_SCANCODE_Q, alt, {0, 16}},
    {"Alt-P", SDLK_p, SDL_SCANCODE_P, alt, {0, 25}},
    {"Alt-A", SDLK_a, SDL_SCANCODE_A, alt, {0, 30}},
    {"Alt-L", SDLK_l, SDL_SCANCODE_L, alt, {0, 38}},
    {"Alt-Z", SDLK_z, SDL_SCANCODE_Z, alt, {0, 44}},
    {"Alt-M", SDLK_m, SDL_SCANCODE_M, alt, {0, 50}},
    {"Alt-Shift-G", SDLK_g, SDL_SCANCODE_G, alt | shift, {0, 34}},
    {"right Alt-Q", SDLK_q, SDL_SCANCODE_Q, KMOD_RALT, {0, 16}},
    {"Ctrl-Alt-C", SDLK_c, SDL_SCANCODE_C, ctrl | alt, {0, 46}},
    {"Alt-1", SDLK_1, SDL_SCANCODE_1, alt, {0, 120}},
    {"Alt-5", SDLK_5, SDL_SCANCODE_5, alt, {0, 124}},
    {"Alt-9", SDLK_9, SDL_SCANCODE_9, alt, {0, 128}},
    {"Alt-0", SDLK_0, SDL_SCANCODE_0, alt, {0, 129}},
    {"Alt-minus", SDLK_MINUS, SDL_SCANCODE_MINUS, alt, {0, 130}},
    {"Alt-=", SDLK_EQUALS, SDL_SCANCODE_EQUALS, alt, {0, 131}},
};

TEST(SdlKeymap, AltWithLettersAndDigits) { expect_keys(std::begin(alt_keys), std::end(alt_keys)); }

// Where the layout moves the letters, Ctrl and Alt follow the letter it
// gives; where it gives no Latin letter, the key's place on the US keyboard.
constexpr KeyCase layout_keys[] = {
    {"German Ctrl-Z (the US Y key)", SDLK_z, SDL_SCANCODE_Y, ctrl, {26, 44}},
    {"French Alt-A (the US Q key)", SDLK_a, SDL_SCANCODE_Q, alt, {0, 30}},
    {"Russian Ctrl-C", 0x0441, SDL_SCANCODE_C, ctrl, {3, 46}},
    {"German Ctrl-^", SDLK_CARET, SDL_SCANCODE_GRAVE, ctrl, {30, 7}},
};

// The scan code follows the letter too. The German Z sits on the US Y key but gives 26 with 44,
// the scan code of Z. 0x0441 is a Cyrillic letter, so there the place decides, and the C key gives
// 3. The German ^ gives 30 with the 6 key's scan code, as Ctrl-6 does.
TEST(SdlKeymap, LayoutsMoveLettersNotCodes) { expect_keys(std::begin(layout_keys), std::end(layout_keys)); }

// Like KeyCase, for presses that give no key by themselves: only the kind is compared.
struct KindCase {
    const char* name;
    SDL_Keycode key;
    SDL_Scancode scancode;
    std::uint16_t modifiers;
    PressKind expected;
};

// Text and Nothing both deliver no key at the press, but Text lets the characters that follow
// through and Nothing drops them. Shift turns NumLock's meaning round: keypad 7 with Shift alone
// is a digit, while in the cursor table NumLock and Shift together make it Home.
constexpr KindCase text_or_nothing[] = {
    // Characters come from the text input, which knows the layout.
    {"a", SDLK_a, SDL_SCANCODE_A, none, PressKind::Text},
    {"Shift-a", SDLK_a, SDL_SCANCODE_A, shift, PressKind::Text},
    {"Caps Lock a", SDLK_a, SDL_SCANCODE_A, KMOD_CAPS, PressKind::Text},
    {"5", SDLK_5, SDL_SCANCODE_5, none, PressKind::Text},
    {"space", SDLK_SPACE, SDL_SCANCODE_SPACE, none, PressKind::Text},
    {"comma", SDLK_COMMA, SDL_SCANCODE_COMMA, none, PressKind::Text},
    {"NumLock keypad 7", SDLK_KP_7, SDL_SCANCODE_KP_7, num, PressKind::Text},
    {"Shift keypad 7", SDLK_KP_7, SDL_SCANCODE_KP_7, shift, PressKind::Text},
    {"NumLock keypad point", SDLK_KP_PERIOD, SDL_SCANCODE_KP_PERIOD, num, PressKind::Text},
    {"keypad plus", SDLK_KP_PLUS, SDL_SCANCODE_KP_PLUS, none, PressKind::Text},
    {"keypad divide", SDLK_KP_DIVIDE, SDL_SCANCODE_KP_DIVIDE, num, PressKind::Text},
    {"e acute", 0xE9, SDL_SCANCODE_2, none, PressKind::Text},
    // Keys that give no PC key, and drop what text they make.
    {"Shift alone", SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, shift, PressKind::Nothing},
    {"Ctrl alone", SDLK_LCTRL, SDL_SCANCODE_LCTRL, ctrl, PressKind::Nothing},
    {"Num Lock", SDLK_NUMLOCKCLEAR, SDL_SCANCODE_NUMLOCKCLEAR, num, PressKind::Nothing},
    {"Pause alone", SDLK_PAUSE, SDL_SCANCODE_PAUSE, none, PressKind::Nothing},
    {"PrtSc alone", SDLK_PRINTSCREEN, SDL_SCANCODE_PRINTSCREEN, none, PressKind::Nothing},
    {"keypad 5 without NumLock", SDLK_KP_5, SDL_SCANCODE_KP_5, none, PressKind::Nothing},
    {"Ctrl-Up", SDLK_UP, SDL_SCANCODE_UP, ctrl, PressKind::Nothing},
    {"Ctrl-Del", SDLK_DELETE, SDL_SCANCODE_DELETE, ctrl, PressKind::Nothing},
    {"Alt-Home", SDLK_HOME, SDL_SCANCODE_HOME, alt, PressKind::Nothing},
    {"Alt-Enter", SDLK_RETURN, SDL_SCANCODE_RETURN, alt, PressKind::Nothing},
    {"Ctrl-Tab", SDLK_TAB, SDL_SCANCODE_TAB, ctrl, PressKind::Nothing},
    {"Ctrl-comma", SDLK_COMMA, SDL_SCANCODE_COMMA, ctrl, PressKind::Nothing},
    {"Ctrl-1", SDLK_1, SDL_SCANCODE_1, ctrl, PressKind::Nothing},
    {"Alt-comma", SDLK_COMMA, SDL_SCANCODE_COMMA, alt, PressKind::Nothing},
    {"Alt keypad 7", SDLK_KP_7, SDL_SCANCODE_KP_7, alt | num, PressKind::Nothing},
    {"Ctrl keypad plus", SDLK_KP_PLUS, SDL_SCANCODE_KP_PLUS, ctrl, PressKind::Nothing},
    {"volume up", SDLK_VOLUMEUP, SDL_SCANCODE_VOLUMEUP, none, PressKind::Nothing},
};

TEST(SdlKeymap, CharactersAreLeftToTheTextInput) {
    for (const KindCase& c : text_or_nothing)
        EXPECT_EQ(press_for(c.key, c.scancode, c.modifiers).kind, c.expected) << c.name;
}

// Pairs a place on the keyboard with its PC scan code; no layout or modifier comes into it.
struct ScanCase {
    SDL_Scancode scancode;
    std::uint8_t scan;
};

// The keypad's 7, 0 and point share the codes of Home, Ins and Del, 71, 82 and 83. A key the PC
// keyboard did not have, such as volume up, gives 0.
constexpr ScanCase scan_codes[] = {
    {SDL_SCANCODE_ESCAPE, 1},       {SDL_SCANCODE_1, 2},
    {SDL_SCANCODE_0, 11},           {SDL_SCANCODE_MINUS, 12},
    {SDL_SCANCODE_EQUALS, 13},      {SDL_SCANCODE_Q, 16},
    {SDL_SCANCODE_P, 25},           {SDL_SCANCODE_A, 30},
    {SDL_SCANCODE_L, 38},           {SDL_SCANCODE_SEMICOLON, 39},
    {SDL_SCANCODE_GRAVE, 41},       {SDL_SCANCODE_BACKSLASH, 43},
    {SDL_SCANCODE_Z, 44},           {SDL_SCANCODE_M, 50},
    {SDL_SCANCODE_COMMA, 51},       {SDL_SCANCODE_PERIOD, 52},
    {SDL_SCANCODE_SLASH, 53},       {SDL_SCANCODE_SPACE, 57},
    {SDL_SCANCODE_KP_MULTIPLY, 55}, {SDL_SCANCODE_KP_MINUS, 74},
    {SDL_SCANCODE_KP_PLUS, 78},     {SDL_SCANCODE_KP_7, 71},
    {SDL_SCANCODE_KP_5, 76},        {SDL_SCANCODE_KP_0, 82},
    {SDL_SCANCODE_KP_PERIOD, 83},   {SDL_SCANCODE_NONUSBACKSLASH, 86},
    {SDL_SCANCODE_VOLUMEUP, 0},
};

TEST(SdlKeymap, ScanCodesOfTheCharacterKeys) {
    // SDL's own name for the key labels a failure, as these rows have no name field.
    for (const ScanCase& c : scan_codes)
        EXPECT_EQ(pc_scan_code(c.scancode), c.scan) << SDL_GetScancodeName(c.scancode);
}

// --- the translator: a press and the text behind it --------------------------

TEST(SdlKeyTranslator, PlainCharactersComeFromTheTextWithTheirKeysScanCode) {
    KeyTranslator translator;
    // No key yet: the press only notes its scan code, and the text event that follows brings the
    // character. The last argument is the text this press is about to make, as far as the caller
    // knows it.
    EXPECT_EQ(translator.key_down(SDLK_g, SDL_SCANCODE_G, none, "g"), std::nullopt);
    EXPECT_EQ(translator.text_input("g"), (std::vector<PcKey>{{'g', 34}}));
    EXPECT_EQ(translator.key_down(SDLK_KP_7, SDL_SCANCODE_KP_7, num, "7"), std::nullopt);
    // The digit comes from the text and 71 from the press, so a 7 from the keypad can be told from
    // one of the top row.
    EXPECT_EQ(translator.text_input("7"), (std::vector<PcKey>{{'7', 71}}));
}

TEST(SdlKeyTranslator, APressOfItsOwnDropsItsText) {
    KeyTranslator translator;
    // Here the press delivers the key itself, so the "-" behind it must be dropped, or one stroke
    // would type two characters.
    EXPECT_EQ(translator.key_down(SDLK_MINUS, SDL_SCANCODE_MINUS, ctrl, "-"), (PcKey{31, 12}));
    EXPECT_TRUE(translator.text_input("-").empty());
    EXPECT_EQ(translator.key_down(SDLK_q, SDL_SCANCODE_Q, alt, "q"), (PcKey{0, 16}));
    EXPECT_TRUE(translator.text_input("q").empty());
    // Giving no key is not the same as leaving it to the text: Ctrl-comma returns nothing and its
    // "," is dropped as well. A plain press also returns nothing, but lets its text through.
    EXPECT_EQ(translator.key_down(SDLK_COMMA, SDL_SCANCODE_COMMA, ctrl, ","), std::nullopt);
    EXPECT_TRUE(translator.text_input(",").empty());
    // The next plain press lets its text through again.
    EXPECT_EQ(translator.key_down(SDLK_x, SDL_SCANCODE_X, none, "x"), std::nullopt);
    EXPECT_EQ(translator.text_input("x"), (std::vector<PcKey>{{'x', 45}}));
}

TEST(SdlKeyTranslator, AModifierPressChangesNothing) {
    KeyTranslator translator;
    EXPECT_EQ(translator.key_down(SDLK_a, SDL_SCANCODE_A, none, std::nullopt), std::nullopt);
    // Shift goes down between the press of A and its text. It must neither replace the noted scan
    // code 30 nor cause the text to be dropped, although a press of Shift alone gives no key.
    EXPECT_EQ(translator.key_down(SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, shift, std::nullopt), std::nullopt);
    // The text arrives even though the press was given none beforehand: that argument does not
    // decide whether the text counts.
    EXPECT_EQ(translator.text_input("A"), (std::vector<PcKey>{{'A', 30}}));
}

TEST(SdlKeyTranslator, AltGrCharactersWinOverAlt) {
    KeyTranslator translator;
    // A German AltGr-Q is "@": the right Alt key here is AltGr.
    EXPECT_EQ(translator.key_down(SDLK_q, SDL_SCANCODE_Q, KMOD_RALT, "@"), std::nullopt);
    EXPECT_EQ(translator.text_input("@"), (std::vector<PcKey>{{'@', 16}}));
    // On a US layout the right Alt key is Alt: its text is the key's own.
    EXPECT_EQ(translator.key_down(SDLK_q, SDL_SCANCODE_Q, KMOD_RALT, "q"), (PcKey{0, 16}));
    EXPECT_TRUE(translator.text_input("q").empty());
    // "Q" is still the key's own character, only shifted, so this remains an Alt key.
    EXPECT_EQ(translator.key_down(SDLK_q, SDL_SCANCODE_Q, KMOD_RALT | shift, "Q"), (PcKey{0, 16}));
    // The left Alt key is always Alt.
    EXPECT_EQ(translator.key_down(SDLK_q, SDL_SCANCODE_Q, alt, "@"), (PcKey{0, 16}));
    EXPECT_TRUE(translator.text_input("@").empty());
}

TEST(SdlKeyTranslator, TextWithoutAPressAndLongerTexts) {
    KeyTranslator translator;
    // A composed text (an input method) has no key of its own.
    EXPECT_EQ(translator.text_input("é"), (std::vector<PcKey>{{130, 0}}));
    EXPECT_EQ(translator.key_down(SDLK_a, SDL_SCANCODE_A, none, std::nullopt), std::nullopt);
    // One press stands behind the text, so the first character takes its scan code and the second
    // gets 0.
    EXPECT_EQ(translator.text_input("ab"), (std::vector<PcKey>{{'a', 30}, {'b', 0}}));
    // The euro sign has no code in the set and is left out. The x gets scan code 0 because the
    // text before it has already used up the press of A.
    EXPECT_EQ(translator.text_input("€x"), (std::vector<PcKey>{{'x', 0}}));
}

// --- Alt with a decimal code on the keypad ------------------------------------------

// One event of the window's keyboard: a press (with its text, if the layout
// makes one) or a release.
struct Stroke {
    enum Kind { Down, Up } kind;
    SDL_Keycode key;
    SDL_Scancode scancode;
    // The modifiers as reported with this event. For the release of Alt they no longer include
    // Alt.
    std::uint16_t modifiers;
};

constexpr Stroke alt_down{Stroke::Down, SDLK_LALT, SDL_SCANCODE_LALT, alt};
constexpr Stroke alt_up{Stroke::Up, SDLK_LALT, SDL_SCANCODE_LALT, none};

// Keypad digit d, pressed with `modifiers` held.
constexpr Stroke keypad(int d, std::uint16_t modifiers = alt | num) {
    // Indexed by the digit, so `d` must be from 0 to 9. SDL numbers the keypad from 1 to 9 with 0
    // after them, which is why the scancode cannot be had by adding `d` to that of 0.
    constexpr SDL_Scancode scancodes[] = {
        SDL_SCANCODE_KP_0, SDL_SCANCODE_KP_1, SDL_SCANCODE_KP_2, SDL_SCANCODE_KP_3, SDL_SCANCODE_KP_4,
        SDL_SCANCODE_KP_5, SDL_SCANCODE_KP_6, SDL_SCANCODE_KP_7, SDL_SCANCODE_KP_8, SDL_SCANCODE_KP_9};
    // SDL derives a keypad key's keycode from its scancode, so the macro gives the matching
    // SDLK_KP_ value.
    return {Stroke::Down, SDL_SCANCODE_TO_KEYCODE(scancodes[d]), scancodes[d], modifiers};
}

struct AltCodeCase {
    const char* name;
    std::vector<Stroke> strokes;
    // All the keys of the whole sequence in order, whether a press, a text or a release delivered
    // them.
    std::vector<PcKey> typed;
};

TEST(SdlKeyTranslator, AltWithADecimalCodeOnTheKeypadTypesItsCharacter) {
    // Digits gather while Alt is down, and its release types the character with scan code 0. The
    // code is taken modulo 256: 321 - 256 = 65, while 256 leaves 0 and types nothing. Another key
    // drops what was gathered: in 9, Alt-Q, 6, 5 the 9 is lost, so the result is 65 and not 965
    // modulo 256, which is 197.
    const AltCodeCase cases[] = {
        {"Alt+130 is é", {alt_down, keypad(1), keypad(3), keypad(0), alt_up}, {{130, 0}}},
        {"the code counts modulo 256: 321 is 65",
         {alt_down, keypad(3), keypad(2), keypad(1), alt_up},
         {{65, 0}}},
        {"NumLock off", {alt_down, keypad(6, alt), keypad(5, alt), alt_up}, {{65, 0}}},
        {"the right Alt key",
         {{Stroke::Down, SDLK_RALT, SDL_SCANCODE_RALT, KMOD_RALT},
          keypad(6, KMOD_RALT | num),
          keypad(6, KMOD_RALT | num),
          {Stroke::Up, SDLK_RALT, SDL_SCANCODE_RALT, none}},
         {{66, 0}}},
        {"leading zeros change nothing", {alt_down, keypad(0), keypad(6), keypad(5), alt_up}, {{65, 0}}},
        {"code 0 types nothing", {alt_down, keypad(0), alt_up}, {}},
        {"256 is code 0 too", {alt_down, keypad(2), keypad(5), keypad(6), alt_up}, {}},
        {"Alt alone types nothing", {alt_down, alt_up}, {}},
        {"not with Ctrl", {alt_down, keypad(6, alt | ctrl), keypad(5, alt | ctrl), alt_up}, {}},
        {"Shift between the digits changes nothing",
         {alt_down,
          keypad(6),
          {Stroke::Down, SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, alt | shift},
          keypad(5, alt | shift | num),
          alt_up},
         {{65, 0}}},
        {"another key starts the code afresh",
         {alt_down, keypad(9), {Stroke::Down, SDLK_q, SDL_SCANCODE_Q, alt}, keypad(6), keypad(5), alt_up},
         {{0, 16}, {65, 0}}},
        {"the top row's digits are Alt keys, not a code",
         {alt_down,
          {Stroke::Down, SDLK_1, SDL_SCANCODE_1, alt},
          {Stroke::Down, SDLK_3, SDL_SCANCODE_3, alt},
          alt_up},
         {{0, 120}, {0, 122}}},
        {"one code after another",
         {alt_down, keypad(6), keypad(5), alt_up, alt_down, keypad(6), keypad(6), alt_up},
         {{65, 0}, {66, 0}}},
        {"digits without Alt are digits, and no code",
         {keypad(6, num), keypad(5, num), alt_down, alt_up},
         {{'6', 77}, {'5', 76}}},
    };
    for (const AltCodeCase& c : cases) {
        // A new one for each case, because it carries the noted press and the gathered digits from
        // event to event.
        KeyTranslator translator;
        std::vector<PcKey> typed;
        for (const Stroke& stroke : c.strokes) {
            if (stroke.kind == Stroke::Up) {
                // A release can deliver a key too: this is where the finished Alt code comes out.
                // Most releases return nothing.
                if (const auto key = translator.key_up(stroke.scancode)) typed.push_back(*key);
                continue;
            }
            // A keypad key with NumLock makes its digit as text, which
            // counts only without Alt.
            const bool digit_text = (stroke.modifiers & num) != 0 && stroke.scancode >= SDL_SCANCODE_KP_1 &&
                                    stroke.scancode <= SDL_SCANCODE_KP_0;
            // SDL's keypad scancodes run 1 to 9 and then 0, so 0 is handled apart. The 6 lies five
            // after the 1, and '1' + 5 is '6'.
            const std::string text =
                digit_text
                    ? std::string(1, static_cast<char>(stroke.scancode == SDL_SCANCODE_KP_0
                                                           ? '0'
                                                           : '1' + (stroke.scancode - SDL_SCANCODE_KP_1)))
                    : std::string();
            // Empty text is passed as no text at all. The view points into `text`, which lives
            // until the end of this round of the loop.
            if (const auto key =
                    translator.key_down(stroke.key, stroke.scancode, stroke.modifiers,
                                        text.empty() ? std::nullopt : std::optional<std::string_view>(text)))
                typed.push_back(*key);
            // The text is handed over even while Alt is held, as a window might send it. If the
            // translator let it through, the digits would turn up in `typed` beside the code's
            // character.
            if (!text.empty())
                for (const PcKey key : translator.text_input(text)) typed.push_back(key);
        }
        EXPECT_EQ(typed, c.typed) << c.name;
    }
}

// --- code page 437 ---------------------------------------------------------------

struct CodeCase {
    char32_t character;
    // The character's place in code page 437, or -1 if it has none that can be typed.
    int code;
};

// From the space to "~" the codes are those of ASCII; above 127 they follow the PC's own table, so
// é is 130 and not its Unicode value 233. The PC draws ☺ and ⌂ for codes 1 and 127, but those are
// control codes here and so give -1.
constexpr CodeCase codes[] = {
    {U' ', 32},
    {U'A', 65},
    {U'~', 126},
    {U'Ç', 128},
    {U'ü', 129},
    {U'é', 130},
    {U'Å', 143},
    {U'É', 144},
    {U'ÿ', 152},
    {U'£', 156},
    {U'ƒ', 159},
    {U'ñ', 164},
    {U'¿', 168},
    {U'«', 174},
    {U'░', 176},
    {U'│', 179},
    {U'╬', 206},
    {U'█', 219},
    {U'▀', 223},
    {U'α', 224},
    {U'ß', 225},
    {U'µ', 230},
    {U'Ω', 234},
    {U'∞', 236},
    {U'±', 241},
    {U'°', 248},
    {U'√', 251},
    {U'²', 253},
    {U'■', 254},
    {U'\u00A0', 255},
    // No code: characters outside the set, and the control codes, which a
    // PC keyboard gives as control keys and never as typed characters.
    {U'€', -1},
    {U'\u0001', -1},
    {U'\t', -1},
    {U'\u007F', -1},
    {U'☺', -1},
    {U'⌂', -1},
    {U'\u0000', -1},
    {U'ą', -1},
};

TEST(SdlCodePage437, Characters) {
    // The cast makes a failure print the character's number.
    for (const CodeCase& c : codes)
        EXPECT_EQ(cp437_code(c.character), c.code) << static_cast<long>(c.character);
}

struct Utf8Case {
    const char* text;
    // One code for each character that has one. Characters outside the set and malformed bytes
    // leave no placeholder behind.
    std::vector<std::uint8_t> codes;
};

TEST(SdlCodePage437, Utf8Texts) {
    // Bad bytes are skipped without taking valid ones along: in "a\xC3(" the lead byte lacks its
    // second byte and is dropped, but the "(" is read again as a character of its own. The euro
    // text is split into two literals because a hex escape would otherwise swallow the "b" after
    // it.
    const Utf8Case cases[] = {
        {"go", {'g', 'o'}},
        {"\xC3\x9Cn\xC3\xAF", {154, 'n', 139}},
        {"\xE2\x96\x91\xCF\x80", {176, 227}},
        {"a\xE2\x82\xAC"
         "b",
         {'a', 'b'}},
        {"\xC3", {}},
        {"a\xC3(", {'a', '('}},
        {"\xC0\xAF", {}},          // an overlong "/"
        {"\xED\xA0\x80x", {'x'}},  // a surrogate
        {"\xF0\x9F\x98\x80", {}},  // outside the set
        {"\x80z", {'z'}},
    };
    for (const Utf8Case& c : cases) EXPECT_EQ(cp437_text(c.text), c.codes) << c.text;
}

}  // namespace
}  // namespace talwern
