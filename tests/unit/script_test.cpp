// The key-script language: how its bytes and names become PC keys, its
// pauses and where they stand, the text a recording writes of each key, and
// the errors of a malformed script.
#include "host_common/key_script/script.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace talwern {
namespace {

// Goes through the whole parser and returns a copy of the script's keys. The pause check is an
// EXPECT, so an unwanted pause fails the test but the keys still come back for the caller to
// compare. A ScriptError is not caught here and fails the calling test.
std::vector<PcKey> keys_of(std::string_view text) {
    const KeyScript script = parse_key_script(text);
    EXPECT_TRUE(script.pauses().empty()) << text;
    return script.keys();
}

// Puts the name in braces and parses it as a script, so the brace syntax is tested along with the
// name. The size check does not stop the test, hence the fallback to an empty PcKey: front() on an
// empty vector would be undefined.
PcKey key_named(std::string_view name) {
    const std::string braced = "{" + std::string(name) + "}";
    const std::vector<PcKey> keys = keys_of(braced);
    EXPECT_EQ(keys.size(), 1u) << braced;
    return keys.empty() ? PcKey{} : keys.front();
}

// --- plain bytes ----------------------------------------------------------------

struct ByteCase {
    std::uint8_t byte;
    // Character first, then scan code: 'A' is {'A', 30}, the same scan code as 'a'.
    PcKey key;
};
// Scan codes of the US keyboard: the top row from 2, Q from 16, A from 30,
// Z from 44; a shifted character keeps its key's code.
constexpr ByteCase byte_cases[] = {
    {'1', {'1', 2}},    {'9', {'9', 10}},   {'0', {'0', 11}}, {'-', {'-', 12}}, {'=', {'=', 13}},
    {'!', {'!', 2}},    {'@', {'@', 3}},    {')', {')', 11}}, {'_', {'_', 12}}, {'+', {'+', 13}},
    {'q', {'q', 16}},   {'p', {'p', 25}},   {'[', {'[', 26}}, {']', {']', 27}}, {'}', {'}', 27}},
    {'a', {'a', 30}},   {'A', {'A', 30}},   {'g', {'g', 34}}, {'l', {'l', 38}}, {';', {';', 39}},
    {':', {':', 39}},   {'\'', {'\'', 40}}, {'"', {'"', 40}}, {'`', {'`', 41}}, {'~', {'~', 41}},
    {'\\', {'\\', 43}}, {'|', {'|', 43}},   {'z', {'z', 44}}, {'m', {'m', 50}}, {'M', {'M', 50}},
    {',', {',', 51}},   {'<', {'<', 51}},   {'.', {'.', 52}}, {'/', {'/', 53}}, {'?', {'?', 53}},
    {' ', {' ', 57}},   {8, {8, 14}},       {9, {9, 15}},     {27, {27, 1}},    {1, {1, 30}},
    {3, {3, 46}},       {26, {26, 44}},     {28, {28, 43}},   {29, {29, 27}},   {30, {30, 7}},
    {31, {31, 12}},     {127, {127, 14}},   {0, {0, 3}},      {128, {128, 0}},  {255, {255, 0}},
};

// Checks two routes to the same key: key_of_byte directly, and a one-byte script through the
// parser. Line feed, carriage return and the opening brace are not in the table, because the
// parser gives them a meaning of their own; the two tests after this one cover them.
TEST(KeyScriptBytes, EachByteIsTheUsKeyThatTypesIt) {
    for (const auto& [byte, key] : byte_cases) {
        EXPECT_EQ(key_of_byte(byte), key) << "byte " << int{byte};
        // Built with an explicit length of one, so that byte 0 is a script of one byte; taken as a
        // C string it would be empty.
        const std::vector<PcKey> parsed = keys_of(std::string(1, static_cast<char>(byte)));
        // An ASSERT, since front() below needs an element.
        ASSERT_EQ(parsed.size(), 1u) << "byte " << int{byte};
        EXPECT_EQ(parsed.front(), key) << "byte " << int{byte};
    }
}

TEST(KeyScriptBytes, LineFeedIsEnterAndCarriageReturnIsDropped) {
    const PcKey enter{13, 28};
    const std::vector<PcKey> unix_lines{{'g', 34}, {'o', 24}, enter, {'x', 45}};
    EXPECT_EQ(keys_of("go\nx"), unix_lines);
    EXPECT_EQ(keys_of("go\r\nx"), unix_lines);
    // Carriage returns alone leave an empty key list, which is no error.
    EXPECT_EQ(keys_of("\r\r"), std::vector<PcKey>{});
    EXPECT_EQ(keys_of("\n\n"), (std::vector<PcKey>{enter, enter}));
}

// Pairs are taken from the left. In the last case the first two bytes give one brace, so "idle}"
// comes out as five plain keys, its closing brace included, and keys_of also confirms that no
// pause was made of it.
TEST(KeyScriptBytes, DoubledBraceIsOneBrace) {
    const PcKey brace{'{', 26};
    EXPECT_EQ(keys_of("{{"), std::vector<PcKey>{brace});
    EXPECT_EQ(keys_of("a{{b"), (std::vector<PcKey>{{'a', 30}, brace, {'b', 48}}));
    // After a doubled brace the rest is plain text again.
    EXPECT_EQ(keys_of("{{idle}"),
              (std::vector<PcKey>{brace, {'i', 23}, {'d', 32}, {'l', 38}, {'e', 18}, {'}', 27}}));
}

// --- names ------------------------------------------------------------------------

struct NameCase {
    std::string_view name;
    PcKey key;
};
// Keys without a character have 0 first and are told apart by scan code alone. "Code n" sets the
// character and leaves the scan code 0, "Ext n" does the reverse, and leading zeros are still
// decimal: "Code 007" is {7, 0}. Two spellings may mean one key, as "Ctrl-Break" and "Ext 0" both
// give {0, 0}.
constexpr NameCase name_cases[] = {
    {"Enter", {13, 28}},      {"Esc", {27, 1}},        {"Tab", {9, 15}},         {"Backspace", {8, 14}},
    {"Del", {0, 83}},         {"Ins", {0, 82}},        {"Home", {0, 71}},        {"End", {0, 79}},
    {"Left", {0, 75}},        {"Right", {0, 77}},      {"Up", {0, 72}},          {"Down", {0, 80}},
    {"PgUp", {0, 73}},        {"PgDn", {0, 81}},       {"F1", {0, 59}},          {"F10", {0, 68}},
    {"F11", {0, 133}},        {"F12", {0, 134}},       {"Shift-F1", {0, 84}},    {"Shift-F10", {0, 93}},
    {"Shift-F11", {0, 135}},  {"Shift-F12", {0, 136}}, {"Ctrl-F1", {0, 94}},     {"Ctrl-F10", {0, 103}},
    {"Ctrl-F11", {0, 137}},   {"Ctrl-F12", {0, 138}},  {"Alt-F1", {0, 104}},     {"Alt-F10", {0, 113}},
    {"Alt-F11", {0, 139}},    {"Alt-F12", {0, 140}},   {"Ctrl-A", {1, 30}},      {"Ctrl-C", {3, 46}},
    {"Ctrl-H", {8, 35}},      {"Ctrl-M", {13, 50}},    {"Ctrl-T", {20, 20}},     {"Ctrl-Z", {26, 44}},
    {"Ctrl-Break", {0, 0}},   {"Ctrl-Left", {0, 115}}, {"Ctrl-Right", {0, 116}}, {"Ctrl-Home", {0, 119}},
    {"Ctrl-End", {0, 117}},   {"Ctrl-PgUp", {0, 132}}, {"Ctrl-PgDn", {0, 118}},  {"Ctrl-\\", {28, 43}},
    {"Ctrl-]", {29, 27}},     {"Ctrl-^", {30, 7}},     {"Ctrl-_", {31, 12}},     {"Ctrl-2", {0, 3}},
    {"Ctrl-PrtSc", {0, 114}}, {"Shift-Tab", {0, 15}},  {"Alt-Q", {0, 16}},       {"Alt-P", {0, 25}},
    {"Alt-A", {0, 30}},       {"Alt-L", {0, 38}},      {"Alt-Z", {0, 44}},       {"Alt-M", {0, 50}},
    {"Alt-1", {0, 120}},      {"Alt-9", {0, 128}},     {"Alt-0", {0, 129}},      {"Alt--", {0, 130}},
    {"Alt-=", {0, 131}},      {"Code 1", {1, 0}},      {"Code 65", {65, 0}},     {"Code 255", {255, 0}},
    {"Code 007", {7, 0}},     {"Ext 0", {0, 0}},       {"Ext 59", {0, 59}},      {"Ext 255", {0, 255}},
};

// Uses the parser and not named_key, which refuses the numbered "Code" and "Ext" forms in this
// table.
TEST(KeyScriptNames, NamedKeysGiveTheirBiosCodes) {
    for (const auto& [name, key] : name_cases) EXPECT_EQ(key_named(name), key) << name;
}

// Every name the runner documents, spelled out family by family.
std::vector<std::string> documented_names() {
    // The 30 names that the loops below do not produce. The numbered forms stay out, since
    // named_key does not take them.
    std::vector<std::string> names{"Enter",     "Esc",        "Tab",       "Backspace", "Del",
                                   "Ins",       "Home",       "End",       "Left",      "Right",
                                   "Up",        "Down",       "PgUp",      "PgDn",      "Ctrl-Break",
                                   "Ctrl-Left", "Ctrl-Right", "Ctrl-Home", "Ctrl-End",  "Ctrl-PgUp",
                                   "Ctrl-PgDn", "Ctrl-\\",    "Ctrl-]",    "Ctrl-^",    "Ctrl-_",
                                   "Ctrl-2",    "Ctrl-PrtSc", "Shift-Tab", "Alt--",     "Alt-="};
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        names.push_back(std::string("Ctrl-") + letter);
        names.push_back(std::string("Alt-") + letter);
    }
    for (char digit = '0'; digit <= '9'; ++digit) names.push_back(std::string("Alt-") + digit);
    // The empty prefix gives the plain function keys, so each number adds four names, 48 in all.
    for (int f = 1; f <= 12; ++f) {
        for (std::string_view prefix : {"", "Shift-", "Ctrl-", "Alt-"})
            names.push_back(std::string(prefix) + "F" + std::to_string(f));
    }
    return names;
}

TEST(KeyScriptNames, EveryDocumentedNameIsADistinctKey) {
    const std::vector<std::string> names = documented_names();
    // 30 single names, 26 letters under two prefixes, 10 digits and 12 function keys under four
    // prefixes: 140. A name added to or dropped from the list has to be counted here too.
    EXPECT_EQ(names.size(), 30u + 52u + 10u + 48u);
    // seen[i] is the key of names[i]. The ASSERT in the loop keeps the two in step, as a name that
    // fails ends the test and is not skipped. Keys sharing a character still differ by scan code:
    // Enter is {13, 28}, Ctrl-M {13, 50}.
    std::vector<PcKey> seen;
    for (const std::string& name : names) {
        PcKey key;
        ASSERT_TRUE(named_key(name, key)) << name;
        for (std::size_t i = 0; i < seen.size(); ++i)
            EXPECT_FALSE(seen[i] == key) << name << " gives the same key as " << names[i];
        seen.push_back(key);
    }
}

// named_key matches whole names exactly, with case. Pauses and numbered forms are left to the
// parser, and F13 and Ctrl-1 lie just outside their families.
TEST(KeyScriptNames, PausesAreNotKeys) {
    PcKey key;
    for (std::string_view name :
         {"idle", "wait", "polls 1", "ticks 1", "Code 65", "enter", "ESC", "F13", "Ctrl-1"})
        EXPECT_FALSE(named_key(name, key)) << name;
}

// A recorded session writes each key as script text: read back, every key
// of the 65,536 gives the same key, but for the scan code of a key that
// has a character, which the program never reads (a digit of the keypad
// comes back as the top row's).
TEST(KeyScriptText, EveryKeyReadsBackAsItself) {
    // The counters are int because an 8-bit one would wrap from 255 to 0 and never end the loop.
    for (int character = 0; character < 256; ++character) {
        for (int scan = 0; scan < 256; ++scan) {
            const PcKey key{static_cast<std::uint8_t>(character), static_cast<std::uint8_t>(scan)};
            const std::string text = key_script_text(key);
            const KeyScript script = parse_key_script(text);
            // ASSERTs stop at the first bad key, where EXPECTs could report thousands, and they
            // guard the index below.
            ASSERT_EQ(script.keys().size(), 1u) << character << ", " << scan << ": " << text;
            ASSERT_TRUE(script.pauses().empty()) << text;
            ASSERT_EQ(script.keys()[0].character, key.character) << text;
            // With character 0 the scan code is all that identifies the key: {0, 200} is written
            // "{Ext 200}" and must return 200. By contrast {'g', 0} is written "g" and returns
            // with scan code 34.
            if (character == 0) {
                ASSERT_EQ(script.keys()[0].scan, key.scan) << text;
            }
        }
    }
}

// Ctrl-M, {13, 50}, is written as a line feed and so reads back as Enter, while Ctrl-H keeps a
// name apart from Backspace although both have character 8.
TEST(KeyScriptText, TheTextIsTheShortestAReaderKnows) {
    const std::pair<PcKey, std::string_view> cases[] = {
        {{'g', 34}, "g"},        {{'g', 0}, "g"},           {{'{', 26}, "{{"},
        {{13, 28}, "\n"},        {{13, 50}, "\n"},          {{27, 1}, "{Esc}"},
        {{3, 46}, "{Ctrl-C}"},   {{8, 14}, "{Backspace}"},  {{8, 35}, "{Ctrl-H}"},
        {{0, 59}, "{F1}"},       {{0, 0}, "{Ctrl-Break}"},  {{0, 75}, "{Left}"},
        {{0, 200}, "{Ext 200}"}, {{0x82, 0}, "{Code 130}"}, {{127, 14}, "{Code 127}"},
    };
    for (const auto& [key, text] : cases)
        EXPECT_EQ(key_script_text(key), text) << int{key.character} << ", " << int{key.scan};
}

// --- pauses and offsets ------------------------------------------------------------

TEST(KeyScriptPauses, PausesKeepTheirCountsOffsetsAndPlaces) {
    // Offsets count script bytes from 0 to the opening brace: "go\n" fills 0 to 2, so the first
    // pause is at 3; its 12 bytes end at 14, x is at 15 and {idle} at 16. A pause of zero polls is
    // kept in the list, not dropped.
    const KeyScript script = parse_key_script("go\n{polls 1000}x{idle}{ticks 18}{wait}{polls 0}y");
    EXPECT_EQ(script.keys(), (std::vector<PcKey>{{'g', 34}, {'o', 24}, {13, 28}, {'x', 45}, {'y', 21}}));
    // Each pause holds the number of keys before it: pauses in a row share it.
    const std::vector<Pause> pauses{
        {1000, 3, 3, PauseKind::Polls}, {0, 16, 4, PauseKind::Idle},  {18, 22, 4, PauseKind::Ticks},
        {0, 32, 4, PauseKind::Wait},    {0, 38, 4, PauseKind::Polls},
    };
    EXPECT_EQ(script.pauses(), pauses);
}

// A script is held at two bytes a key, whatever its length: a script of a
// million keys takes two million bytes for them and no more.
TEST(KeyScriptPauses, KeysTakeTwoBytesEach) {
    static_assert(sizeof(PcKey) == 2);
    const KeyScript script = parse_key_script(std::string(1'000'000, 'a'));
    EXPECT_EQ(script.keys().size(), 1'000'000u);
    // Capacity, not just size, must be exact: a vector left to grow by steps would usually end
    // with room to spare.
    EXPECT_EQ(script.keys().capacity(), 1'000'000u);
}

// --- errors ------------------------------------------------------------------------

struct ErrorCase {
    std::string_view script;
    // Where the faulty brace opens, not where the parser gave up: in "ok{{{" bytes 2 and 3 are a
    // doubled brace, so the unclosed one is at 4.
    std::size_t offset;
    std::string_view says;
};
// Counts have to fit 32 bits: 4294967296 is one too many, and the longer number overflows 64 bits
// as well, so neither may wrap round to a valid count. A line end inside braces leaves them
// unclosed even if a closing brace follows.
constexpr ErrorCase error_cases[] = {
    {"{Foo}", 0, "unknown name {Foo}"},
    {"ab{enter}", 2, "unknown name {enter}"},  // names are case-sensitive
    {"{}", 0, "unknown name {}"},
    {"{polls}", 0, "unknown name {polls}"},
    {"x\n{F13}", 2, "unknown name {F13}"},
    // What the window's --play and the page's links show of a name: its
    // control bytes quoted, its length cut.
    {"{\x1b]0;owned\x07}", 0, "unknown name {\\x1B]0;owned\\x07}"},
    {"{Code \x1b[2J}", 0, "bad number in {Code \\x1B[2J}"},
    {"{nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnXYZ}", 0,
     "unknown name {nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn...}"},
    {"{idle", 0, "unclosed brace"},
    {"x{idle\n}", 1, "unclosed brace"},
    {"ok{{{", 4, "unclosed brace"},
    {"{Code 0}", 0, "bad number"},
    {"{Code 256}", 0, "bad number"},
    {"{Code  65}", 0, "bad number"},
    {"{Code x}", 0, "bad number"},
    {"{Ext 256}", 0, "bad number"},
    {"{Ext -1}", 0, "bad number"},
    {"a{polls x}", 1, "bad number"},
    {"{polls -1}", 0, "bad number"},
    {"{polls 1 }", 0, "bad number"},
    {"{ticks 4294967296}", 0, "bad number"},
    {"{ticks 99999999999999999999999}", 0, "bad number"},
};

TEST(KeyScriptErrors, MalformedScriptsNameTheByteAtFault) {
    for (const auto& [script, offset, says] : error_cases) {
        try {
            (void)parse_key_script(script);
            // Reached only when nothing was thrown. An exception of another type passes the
            // handler and fails the test.
            ADD_FAILURE() << "accepted: " << script;
        } catch (const ScriptError& error) {
            EXPECT_EQ(error.offset(), offset) << script;
            const std::string message = error.what();
            EXPECT_NE(message.find("byte " + std::to_string(offset) + ": "), std::string::npos) << message;
            EXPECT_NE(message.find(says), std::string::npos) << message;
            // The message stays on one line even when the script at fault contains a line feed.
            EXPECT_EQ(message.find('\n'), std::string::npos) << message;
        }
    }
}

}  // namespace
}  // namespace talwern
