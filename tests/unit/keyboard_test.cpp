/*
 * Follows a key from a buffer of character and scan code pairs to the events and strings its
 * readers get. translate_key is checked alone against a table of scan codes; Keyboard is then
 * driven over a scripted source through poll_key, next_key and key_waiting, which share one
 * look-ahead slot in front of that source. The tests fill the source first, let Keyboard take from
 * it, and often look at what is left there, because how many keys a call takes matters as much as
 * what it returns. The last group checks the case folding and blank trimming that turn typed text
 * into a command word.
 */
#include "services/keyboard/keyboard.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <string>

#include "test_support.hpp"

namespace talwern {
namespace {

// A keyboard buffer for the key reading tests: keys in order, then either
// nothing more (a console, where a poll finds nothing) or the end of a
// redirected input, or the host closing. It counts the calls made of it.
// The headless host's keys can neither close nor count, which is what these
// tests look at, so they keep a source of their own.
struct CountingKeys : KeySource {
    std::deque<PcKey> keys;
    KeyStatus after_last = KeyStatus::None;
    int takes = 0;
    int waiting_questions = 0;

    KeyRead take_key(Wait wait) override {
        ++takes;
        if (!keys.empty()) {
            const PcKey key = keys.front();
            keys.pop_front();
            return {KeyStatus::Key, key};
        }
        // No more keys can arrive here, so a waiting read is told that the input ended instead of
        // None. A loop that waits for a kept key then stops rather than asking forever.
        if (after_last == KeyStatus::None && wait == Wait::Yes) return {KeyStatus::Ended, {}};
        return {after_last, {}};
    }
    bool key_waiting() override {
        ++waiting_questions;
        return !keys.empty();
    }
    void discard_keys() override { keys.clear(); }
};

// Builds the result that poll_key gives for an extended key: a zero character, then the scan code.
// The braces make a list of two characters, so the zero counts: two(0, 59) has length 2, where a C
// string would end at once.
std::string two(std::uint8_t first, std::uint8_t second) {
    return std::string{static_cast<char>(first), static_cast<char>(second)};
}

// --- translation ---------------------------------------------------------

struct ExtendedCase {
    std::string_view name;
    std::uint8_t scan;
    KeyKind kind;
    std::uint8_t code;  // the editing code; 0 for function and refused keys
};

// Every extended key that is not dropped, by its PC scan code.
std::vector<ExtendedCase> kept_extended_keys() {
    std::vector<ExtendedCase> cases = {
        {"Ctrl-Break", 0, KeyKind::Editing, 3},   {"Ctrl-Left", 115, KeyKind::Editing, 2},
        {"Ctrl-End", 117, KeyKind::Editing, 5},   {"Ctrl-Right", 116, KeyKind::Editing, 6},
        {"Home", 71, KeyKind::Editing, 11},       {"Ctrl-Home", 119, KeyKind::Editing, 12},
        {"End", 79, KeyKind::Editing, 14},        {"Ins", 82, KeyKind::Editing, 18},
        {"Ctrl-PgDn", 118, KeyKind::Editing, 26}, {"Right", 77, KeyKind::Editing, 28},
        {"Left", 75, KeyKind::Editing, 29},       {"Up", 72, KeyKind::Editing, 30},
        {"Down", 80, KeyKind::Editing, 31},       {"Del", 83, KeyKind::Editing, 127},
        {"F11", 133, KeyKind::Function, 0},       {"F12", 134, KeyKind::Function, 0},
        {"Shift-F11", 135, KeyKind::Function, 0}, {"Shift-F12", 136, KeyKind::Function, 0},
        {"Ctrl-F11", 137, KeyKind::Function, 0},  {"Ctrl-F12", 138, KeyKind::Function, 0},
        {"Alt-F11", 139, KeyKind::Function, 0},   {"Alt-F12", 140, KeyKind::Function, 0},
        {"PgUp", 73, KeyKind::Refused, 0},        {"PgDn", 81, KeyKind::Refused, 0},
        {"Ctrl-PgUp", 132, KeyKind::Refused, 0},  {"Shift-Tab", 15, KeyKind::Refused, 0},
        {"Ctrl-PrtSc", 114, KeyKind::Refused, 0}, {"Ctrl-2", 3, KeyKind::Refused, 0},
        {"Alt--", 130, KeyKind::Refused, 0},      {"Alt-=", 131, KeyKind::Refused, 0},
    };
    // Six runs of ten codes each: i = 0 gives 59, 84, 94, 104, 120 and 16, i = 9 gives 68, 93,
    // 103, 113, 129 and 25. No two runs overlap. The casts are needed because 59 + i is an int,
    // which braces refuse to narrow.
    for (std::uint8_t i = 0; i < 10; ++i) {
        cases.push_back({"F1-F10", static_cast<std::uint8_t>(59 + i), KeyKind::Function, 0});
        cases.push_back({"Shift-F1-F10", static_cast<std::uint8_t>(84 + i), KeyKind::Refused, 0});
        cases.push_back({"Ctrl-F1-F10", static_cast<std::uint8_t>(94 + i), KeyKind::Refused, 0});
        cases.push_back({"Alt-F1-F10", static_cast<std::uint8_t>(104 + i), KeyKind::Refused, 0});
        cases.push_back({"Alt-1-0", static_cast<std::uint8_t>(120 + i), KeyKind::Refused, 0});
        cases.push_back({"Alt-QWERTYUIOP", static_cast<std::uint8_t>(16 + i), KeyKind::Function, 0});
    }
    for (std::uint8_t i = 0; i < 9; ++i)
        cases.push_back({"Alt-ASDFGHJKL", static_cast<std::uint8_t>(30 + i), KeyKind::Function, 0});
    for (std::uint8_t i = 0; i < 7; ++i)
        cases.push_back({"Alt-ZXCVBNM", static_cast<std::uint8_t>(44 + i), KeyKind::Function, 0});
    return cases;
}

// Checks the table in both directions: each of its 106 codes must give exactly the listed event,
// and each of the other 150 must give nothing. A key newly kept by translate_key therefore needs a
// row in the table, and the size check below needs the new number.
TEST(TranslateKey, ExtendedKeysByScanCode) {
    const auto cases = kept_extended_keys();
    // Editing keys, Alt letters, F1 to F12, the modified F11 and F12, the
    // modified F1 to F10, Alt with digits, "-" and "=", and the six others.
    EXPECT_EQ(cases.size(), 14u + 26u + 12u + 6u + 30u + 12u + 6u);
    std::map<int, ExtendedCase> by_scan;
    for (const ExtendedCase& c : cases) {
        EXPECT_TRUE(by_scan.emplace(c.scan, c).second) << "scan " << int(c.scan) << " listed twice";
        const auto event = translate_key({0, c.scan});
        ASSERT_TRUE(event.has_value()) << c.name << " scan " << int(c.scan);
        EXPECT_EQ(*event, (KeyEvent{c.kind, c.code, c.scan})) << c.name << " scan " << int(c.scan);
    }
    // An int counter, because a std::uint8_t would wrap from 255 to 0 and the loop would never
    // end.
    for (int scan = 0; scan < 256; ++scan) {
        if (by_scan.contains(scan)) continue;
        EXPECT_FALSE(translate_key({0, static_cast<std::uint8_t>(scan)}).has_value())
            << "scan " << scan << " is dropped";
    }
}

TEST(TranslateKey, EveryCharacterCodeIsACharacter) {
    // Starts at 1, since character 0 means an extended key. The scan code is 28 throughout and
    // comes back unchanged: the character alone makes it a character key.
    for (int character = 1; character < 256; ++character) {
        const auto event = translate_key({static_cast<std::uint8_t>(character), 28});
        ASSERT_TRUE(event.has_value()) << character;
        EXPECT_EQ(*event, (KeyEvent{KeyKind::Character, static_cast<std::uint8_t>(character), 28}))
            << character;
    }
}

// The kind Function is not enough to be plain: the Alt letters and Shift-F11 have it too and must
// be told apart by scan code.
TEST(TranslateKey, PlainFunctionKeysAreF1ToF12Only) {
    for (const ExtendedCase& c : kept_extended_keys()) {
        const bool plain = (c.scan >= 59 && c.scan <= 68) || c.scan == 133 || c.scan == 134;
        EXPECT_EQ(is_plain_function_key(*translate_key({0, c.scan})), plain)
            << c.name << " scan " << int(c.scan);
    }
    // 59 is also the scan code of F1, so this fails if the kind is not looked at.
    EXPECT_FALSE(is_plain_function_key(KeyEvent{KeyKind::Character, 59, 59}));
}

// --- poll_key ----------------------------------------------------------------

struct PollCase {
    std::string_view name;
    std::vector<PcKey> typed;
    std::string result;
    std::size_t left_behind;
};

TEST(PollKey, Results) {
    using namespace testing::pc_key;
    // Extended keys come back as a pair whether they are kept or refused, so PgUp gives two(0,
    // 73). Ctrl-Break is passed over within the same poll, and the x behind it is returned with
    // nothing left. Other dropped keys use up the poll: extended(200) before x gives an empty
    // string and leaves one key.
    const PollCase cases[] = {
        {"nothing typed", {}, "", 0},
        {"a letter", {{'g', 34}}, "g", 0},
        {"Enter", {enter}, "\r", 0},
        {"Esc", {esc}, "\x1b", 0},
        {"Ctrl-C stops a sweep", {ctrl_c}, "\x03", 0},
        {"F1", {f1}, two(0, 59), 0},
        {"F12", {f12}, two(0, 134), 0},
        {"Home", {home}, two(0, 71), 0},
        {"Up", {up}, two(0, 72), 0},
        {"Del", {del}, two(0, 83), 0},
        {"a refused key", {pg_up}, two(0, 73), 0},
        {"a function key that beeps in the editor", {alt_x}, two(0, 45), 0},
        {"Ctrl-Break is dropped", {ctrl_break}, "", 0},
        {"Ctrl-Break, then the next key", {ctrl_break, {'x', 45}}, "x", 0},
        {"a dropped key finds nothing", {extended(1)}, "", 0},
        {"a dropped key and the one behind it waits", {extended(200), {'x', 45}}, "", 1},
        {"one key at a time", {{'a', 30}, {'b', 48}}, "a", 1},
    };
    for (const PollCase& c : cases) {
        CountingKeys source;
        source.keys.assign(c.typed.begin(), c.typed.end());
        Keyboard keyboard(source);
        EXPECT_EQ(keyboard.poll_key(), c.result) << c.name;
        EXPECT_EQ(source.keys.size(), c.left_behind) << c.name;
    }
}

// A poll with nothing typed costs a single take and no key_waiting call: three polls, three takes.
TEST(PollKey, NothingWaitingCostsOneQuestion) {
    CountingKeys source;
    Keyboard keyboard(source);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(keyboard.poll_key().empty());
    EXPECT_EQ(source.takes, 3);
    EXPECT_EQ(source.waiting_questions, 0);
}

TEST(PollKey, TheKeyThatStopsASweepIsTakenAndTheRestWait) {
    CountingKeys source;
    source.keys = {{'x', 45}, {'g', 34}, {'o', 24}};
    Keyboard keyboard(source);
    EXPECT_EQ(keyboard.poll_key(), "x");
    ASSERT_EQ(source.keys.size(), 2u);
    EXPECT_EQ(source.keys.front(), (PcKey{'g', 34}));
}

// Unlike next_key, which returns InputEnded, poll_key throws ProgramEnd here; its empty string
// already stands for no key typed.
TEST(PollKey, EndOfRedirectedInputEndsTheProgram) {
    CountingKeys source;
    source.keys = {{'a', 30}};
    source.after_last = KeyStatus::Ended;
    Keyboard keyboard(source);
    EXPECT_EQ(keyboard.poll_key(), "a");
    try {
        (void)keyboard.poll_key();
        ADD_FAILURE() << "the poll returned at the end of the input";
    } catch (const ProgramEnd& end) {
        EXPECT_EQ(end.kind, EndKind::EndOfInput);
    }
}

TEST(PollKey, HostClosingEndsTheProgramFromEveryRead) {
    CountingKeys source;
    source.after_last = KeyStatus::Closed;
    source.keys = {testing::pc_key::extended(200)};
    Keyboard keyboard(source);
    // Turns the way a read ends into a value to compare: the kind of a ProgramEnd, or nothing on a
    // normal return. Another exception passes through and fails the test.
    auto end_kind = [](auto&& read) -> std::optional<EndKind> {
        try {
            read();
        } catch (const ProgramEnd& end) {
            return end.kind;
        }
        return std::nullopt;
    };
    EXPECT_EQ(end_kind([&] { (void)keyboard.poll_key(); }), std::nullopt) << "the dropped key comes first";
    EXPECT_EQ(end_kind([&] { (void)keyboard.poll_key(); }), EndKind::HostClosed);
    EXPECT_EQ(end_kind([&] { (void)keyboard.next_key(Wait::Yes); }), EndKind::HostClosed);
    // Keyboard does not remember the closing: with a key in the source again it is delivered, and
    // the read after it meets the closed host.
    source.keys = {{'a', 30}};
    EXPECT_EQ(end_kind([&] { (void)keyboard.next_key(Wait::No); }), std::nullopt);
    EXPECT_EQ(end_kind([&] { (void)keyboard.next_key(Wait::No); }), EndKind::HostClosed);
}

// --- next_key and the look-ahead slot ---------------------------------------

TEST(NextKey, WaitingReadPassesOverDroppedKeys) {
    CountingKeys source;
    source.keys = {testing::pc_key::extended(1), testing::pc_key::extended(255), {'q', 16}};
    Keyboard keyboard(source);
    EXPECT_EQ(keyboard.next_key(Wait::Yes), Keyboard::Next(KeyEvent{KeyKind::Character, 'q', 16}));
}

TEST(NextKey, ReadThatDoesNotWaitReportsADroppedKeyAsNothing) {
    CountingKeys source;
    source.keys = {testing::pc_key::extended(1), {'q', 16}};
    Keyboard keyboard(source);
    EXPECT_EQ(keyboard.next_key(Wait::No), Keyboard::Next(KeyAbsence::NoneWaiting));
    EXPECT_EQ(keyboard.next_key(Wait::No), Keyboard::Next(KeyEvent{KeyKind::Character, 'q', 16}));
}

TEST(NextKey, EndOfInputIsReportedToTheWaitingRead) {
    CountingKeys source;
    source.after_last = KeyStatus::Ended;
    Keyboard keyboard(source);
    EXPECT_EQ(keyboard.next_key(Wait::Yes), Keyboard::Next(KeyAbsence::InputEnded));
    EXPECT_FALSE(keyboard.key_waiting());
}

TEST(LookAheadSlot, TheKeySeenWaitingComesOutFirst) {
    CountingKeys source;
    source.keys = {{'a', 30}, {'b', 48}};
    Keyboard keyboard(source);
    // Whether a key is kept shows only after it is taken and translated, so key_waiting moves it
    // into the slot. The source goes from two keys to one, and a filled slot answers the next
    // question by itself.
    EXPECT_TRUE(keyboard.key_waiting());
    EXPECT_EQ(source.keys.size(), 1u) << "the first key sits in the slot";
    EXPECT_TRUE(keyboard.key_waiting());
    EXPECT_EQ(source.keys.size(), 1u) << "asking again takes nothing more";
    EXPECT_EQ(keyboard.next_key(Wait::Yes), Keyboard::Next(KeyEvent{KeyKind::Character, 'a', 30}));
    EXPECT_EQ(keyboard.next_key(Wait::Yes), Keyboard::Next(KeyEvent{KeyKind::Character, 'b', 48}));
    EXPECT_FALSE(keyboard.key_waiting());
}

TEST(LookAheadSlot, PollTakesTheSlotBeforeTheBuffer) {
    CountingKeys source;
    source.keys = {testing::pc_key::f1, {'b', 48}};
    Keyboard keyboard(source);
    ASSERT_TRUE(keyboard.key_waiting());
    EXPECT_EQ(keyboard.poll_key(), two(0, 59));
    EXPECT_EQ(keyboard.poll_key(), "b");
    EXPECT_EQ(keyboard.poll_key(), "");
}

TEST(LookAheadSlot, DroppedKeysNeverCountAsWaiting) {
    CountingKeys source;
    source.keys = {testing::pc_key::extended(1), testing::pc_key::extended(141)};
    Keyboard keyboard(source);
    EXPECT_FALSE(keyboard.key_waiting());
    EXPECT_TRUE(source.keys.empty()) << "the dropped keys were passed over";
    // Here key_waiting skips the dropped key and holds c. The read that does not wait then gets c
    // at once; without the question before it, it would have stopped at the dropped key.
    source.keys = {testing::pc_key::extended(1), {'c', 46}};
    EXPECT_TRUE(keyboard.key_waiting());
    EXPECT_EQ(keyboard.next_key(Wait::No), Keyboard::Next(KeyEvent{KeyKind::Character, 'c', 46}));
}

TEST(LookAheadSlot, DiscardEmptiesSlotAndBuffer) {
    CountingKeys source;
    source.keys = {{'a', 30}, {'b', 48}};
    Keyboard keyboard(source);
    // Puts a in the slot and leaves b in the source, so that the discard has both places to clear.
    ASSERT_TRUE(keyboard.key_waiting());
    keyboard.discard_keys();
    EXPECT_FALSE(keyboard.key_waiting());
    EXPECT_EQ(keyboard.poll_key(), "");
}

// --- text operations ---------------------------------------------------------

struct TextCase {
    std::string_view in;
    std::string_view out;
};

TEST(TextOperations, LowerCase) {
    // The characters just outside A to Z and a to z must stay as they are. The case with a zero
    // inside passes its length of 3, because a view made from the literal alone would end at that
    // zero.
    constexpr TextCase cases[] = {
        {"XLow1", "xlow1"},
        {"XLOW", "xlow"},
        {"", ""},
        {"@AZ[`az{", "@az[`az{"},
        {"\x8E\x99\xC7 \x80", "\x8E\x99\xC7 \x80"},  // accented letters stay
        {std::string_view("A\0B", 3), std::string_view("a\0b", 3)},
    };
    for (auto [in, out] : cases) EXPECT_EQ(lower_case(in), out) << in;
}

TEST(TextOperations, TrimLeftAndRight) {
    struct TrimCase {
        std::string_view in, left, right;
    };
    // The space is the one character trimmed: tabs, code 1 and high codes stay. A high code may be
    // negative as a char, so a test such as c <= ' ' would strip it along with the blanks.
    constexpr TrimCase cases[] = {
        {"  a b  ", "a b  ", "  a b"},
        {"\ta\t", "\ta\t", "\ta\t"},
        {" \t ", "\t ", " \t"},
        {"    ", "", ""},
        {"", "", ""},
        {"go", "go", "go"},
        {" \x01", "\x01", " \x01"},
        {" \xa0\xff ", "\xa0\xff ", " \xa0\xff"},  // codes from 128 up are no blanks
    };
    for (auto [in, left, right] : cases) {
        EXPECT_EQ(trim_left(in), left) << '"' << in << '"';
        EXPECT_EQ(trim_right(in), right) << '"' << in << '"';
    }
}

TEST(TextOperations, FoldThenTrimGivesTheCommandWord) {
    EXPECT_EQ(trim_left(trim_right(lower_case("  XLow  "))), "xlow");
    EXPECT_NE(trim_right(lower_case("XLOW\t")), "xlow") << "a tab is no blank";
}

}  // namespace
}  // namespace talwern
