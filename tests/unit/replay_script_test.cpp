// The headless runner's key script: how its bytes and names become PC keys,
// when its pauses let the keys after them through, and the files a run
// writes its screen to.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "backends/headless/snapshot.hpp"
#include "host_common/key_script/player.hpp"
#include "host_common/key_script/script.hpp"
#include "host_common/key_script/scripted_keys.hpp"
#include "host_common/key_script/virtual_clock.hpp"
#include "services/screen/private/test_hooks.hpp"
#include "services/screen/screen.hpp"
#include "test_support.hpp"

namespace talwern {
namespace {

using testing::FakeDisplay;

std::vector<PcKey> keys_of(std::string_view text) {
    const KeyScript script = parse_key_script(text);
    EXPECT_TRUE(script.pauses().empty()) << text;
    return script.keys();
}

PcKey key_named(std::string_view name) {
    const std::string braced = "{" + std::string(name) + "}";
    const std::vector<PcKey> keys = keys_of(braced);
    EXPECT_EQ(keys.size(), 1u) << braced;
    return keys.empty() ? PcKey{} : keys.front();
}

// --- plain bytes ----------------------------------------------------------------

struct ByteCase {
    std::uint8_t byte;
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

TEST(KeyScriptBytes, EachByteIsTheUsKeyThatTypesIt) {
    for (const auto& [byte, key] : byte_cases) {
        EXPECT_EQ(key_of_byte(byte), key) << "byte " << int{byte};
        const std::vector<PcKey> parsed = keys_of(std::string(1, static_cast<char>(byte)));
        ASSERT_EQ(parsed.size(), 1u) << "byte " << int{byte};
        EXPECT_EQ(parsed.front(), key) << "byte " << int{byte};
    }
}

TEST(KeyScriptBytes, LineFeedIsEnterAndCarriageReturnIsDropped) {
    const PcKey enter{13, 28};
    const std::vector<PcKey> unix_lines{{'g', 34}, {'o', 24}, enter, {'x', 45}};
    EXPECT_EQ(keys_of("go\nx"), unix_lines);
    EXPECT_EQ(keys_of("go\r\nx"), unix_lines);
    EXPECT_EQ(keys_of("\r\r"), std::vector<PcKey>{});
    EXPECT_EQ(keys_of("\n\n"), (std::vector<PcKey>{enter, enter}));
}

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

TEST(KeyScriptNames, NamedKeysGiveTheirBiosCodes) {
    for (const auto& [name, key] : name_cases) EXPECT_EQ(key_named(name), key) << name;
}

// Every name the runner documents, spelled out family by family.
std::vector<std::string> documented_names() {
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
    for (int f = 1; f <= 12; ++f) {
        for (std::string_view prefix : {"", "Shift-", "Ctrl-", "Alt-"})
            names.push_back(std::string(prefix) + "F" + std::to_string(f));
    }
    return names;
}

TEST(KeyScriptNames, EveryDocumentedNameIsADistinctKey) {
    const std::vector<std::string> names = documented_names();
    EXPECT_EQ(names.size(), 30u + 52u + 10u + 48u);
    std::vector<PcKey> seen;
    for (const std::string& name : names) {
        PcKey key;
        ASSERT_TRUE(named_key(name, key)) << name;
        for (std::size_t i = 0; i < seen.size(); ++i)
            EXPECT_FALSE(seen[i] == key) << name << " gives the same key as " << names[i];
        seen.push_back(key);
    }
}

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
    for (int character = 0; character < 256; ++character) {
        for (int scan = 0; scan < 256; ++scan) {
            const PcKey key{static_cast<std::uint8_t>(character), static_cast<std::uint8_t>(scan)};
            const std::string text = key_script_text(key);
            const KeyScript script = parse_key_script(text);
            ASSERT_EQ(script.keys().size(), 1u) << character << ", " << scan << ": " << text;
            ASSERT_TRUE(script.pauses().empty()) << text;
            ASSERT_EQ(script.keys()[0].character, key.character) << text;
            if (character == 0) {
                ASSERT_EQ(script.keys()[0].scan, key.scan) << text;
            }
        }
    }
}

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
    EXPECT_EQ(script.keys().capacity(), 1'000'000u);
}

// --- errors ------------------------------------------------------------------------

struct ErrorCase {
    std::string_view script;
    std::size_t offset;
    std::string_view says;
};
constexpr ErrorCase error_cases[] = {
    {"{Foo}", 0, "unknown name {Foo}"},
    {"ab{enter}", 2, "unknown name {enter}"},  // names are case-sensitive
    {"{}", 0, "unknown name {}"},
    {"{polls}", 0, "unknown name {polls}"},
    {"x\n{F13}", 2, "unknown name {F13}"},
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
            ADD_FAILURE() << "accepted: " << script;
        } catch (const ScriptError& error) {
            EXPECT_EQ(error.offset(), offset) << script;
            const std::string message = error.what();
            EXPECT_NE(message.find("byte " + std::to_string(offset) + ": "), std::string::npos) << message;
            EXPECT_NE(message.find(says), std::string::npos) << message;
            EXPECT_EQ(message.find('\n'), std::string::npos) << message;
        }
    }
}

// --- pause semantics -----------------------------------------------------------------

// A keyboard on its script, with the two ways the program reads keys.
struct ScriptedRun {
    VirtualClock clock;
    ScriptedKeys keys;
    explicit ScriptedRun(std::string_view script, std::uint64_t stuck_after = ScriptedKeys::stuck_polls)
        : keys(parse_key_script(script), clock, stuck_after) {}

    KeyRead poll() { return keys.take_key(Wait::No); }
    KeyRead wait() { return keys.take_key(Wait::Yes); }

    // Polls until something is found, as a sweep does: how many found nothing.
    std::uint64_t polls_until_found(KeyRead& found, std::uint64_t limit = 10'000'000) {
        std::uint64_t empty = 0;
        for (found = poll(); found.status == KeyStatus::None && empty < limit; found = poll()) ++empty;
        return empty;
    }

    // A line read as the line editor makes it: waiting reads up to Enter.
    // The text, or "<ended>" when the input ran out first.
    std::string read_line() {
        std::string line;
        for (;;) {
            const KeyRead read = wait();
            if (read.status == KeyStatus::Ended) return line + "<ended>";
            if (read.key.character == 13) return line;
            line.push_back(static_cast<char>(read.key.character));
        }
    }
};

TEST(ScriptedKeysTypeAhead, KeysWithoutPausesAreWaitingFromTheStart) {
    ScriptedRun run("ab");
    EXPECT_TRUE(run.keys.key_waiting());
    EXPECT_EQ(run.poll().key, (PcKey{'a', 30}));
    EXPECT_EQ(run.wait().key, (PcKey{'b', 48}));
    EXPECT_TRUE(run.keys.run_out());
    EXPECT_FALSE(run.keys.key_waiting());
    EXPECT_EQ(run.poll().status, KeyStatus::Ended);
    EXPECT_EQ(run.wait().status, KeyStatus::Ended);
}

TEST(ScriptedKeysTypeAhead, EmptyScriptHasRunOutAtOnce) {
    ScriptedRun run("");
    EXPECT_TRUE(run.keys.run_out());
    EXPECT_EQ(run.poll().status, KeyStatus::Ended);
    EXPECT_EQ(run.wait().status, KeyStatus::Ended);
}

TEST(ScriptedKeysTypeAhead, DiscardDropsOnlyTheKeysTypedSoFar) {
    ScriptedRun run("ab{idle}c");
    run.keys.discard_keys();
    EXPECT_FALSE(run.keys.key_waiting());
    EXPECT_EQ(run.poll().status, KeyStatus::None);
    EXPECT_EQ(run.wait().key, (PcKey{'c', 46}));
    EXPECT_EQ(run.wait().status, KeyStatus::Ended);
}

TEST(ScriptedKeysPolls, KeysComeAtThePollAfterTheNthEmptyOne) {
    ScriptedRun run("a{polls 3}b");
    EXPECT_EQ(run.poll().key, (PcKey{'a', 30}));
    KeyRead found;
    EXPECT_EQ(run.polls_until_found(found), 3u);
    EXPECT_EQ(found.key, (PcKey{'b', 48}));
    EXPECT_EQ(run.poll().status, KeyStatus::Ended);
}

TEST(ScriptedKeysPolls, CountingStartsWhenTheKeysBeforeThePauseAreTaken) {
    // The polls that take a and b are no empty polls; only the ones after b count.
    ScriptedRun run("ab{polls 2}c");
    KeyRead found;
    EXPECT_EQ(run.polls_until_found(found), 0u);
    EXPECT_EQ(run.polls_until_found(found), 0u);
    EXPECT_EQ(run.polls_until_found(found), 2u);
    EXPECT_EQ(found.key, (PcKey{'c', 46}));
}

TEST(ScriptedKeysPolls, DiscardingTheKeysStartsTheCount) {
    ScriptedRun run("ab{polls 1}c");
    run.keys.discard_keys();
    EXPECT_EQ(run.poll().status, KeyStatus::None);
    EXPECT_EQ(run.poll().key, (PcKey{'c', 46}));
}

TEST(ScriptedKeysPolls, ZeroPollsPassesAtOnce) {
    ScriptedRun run("a{polls 0}b");
    EXPECT_EQ(run.poll().key.character, 'a');
    EXPECT_TRUE(run.keys.key_waiting());
    EXPECT_EQ(run.poll().key.character, 'b');
}

TEST(ScriptedKeysPolls, PauseWithNothingAfterItStillHasToPass) {
    ScriptedRun run("a{polls 2}");
    EXPECT_EQ(run.poll().key.character, 'a');
    EXPECT_FALSE(run.keys.run_out());
    EXPECT_EQ(run.poll().status, KeyStatus::None);
    EXPECT_EQ(run.poll().status, KeyStatus::None);
    EXPECT_EQ(run.poll().status, KeyStatus::Ended);
}

TEST(ScriptedKeysPolls, WaitingReadCannotPassAPollsPause) {
    ScriptedRun run("go\n{polls 5}x");
    bool hook_called = false;
    run.keys.on_stuck([&] { hook_called = true; });
    EXPECT_EQ(run.read_line(), "go");
    EXPECT_THROW((void)run.wait(), StuckRun);
    EXPECT_TRUE(hook_called);
}

TEST(ScriptedKeysIdle, OnlyAWaitingReadWithNothingWaitingPassesIt) {
    ScriptedRun run("a{idle}b");
    EXPECT_EQ(run.wait().key.character, 'a');
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(run.poll().status, KeyStatus::None) << i;
    EXPECT_FALSE(run.keys.key_waiting());
    EXPECT_EQ(run.wait().key.character, 'b');
}

TEST(ScriptedKeysIdle, OneWaitingReadPassesPausesInARow) {
    ScriptedRun run("{idle}{idle}x");
    EXPECT_EQ(run.wait().key.character, 'x');
}

TEST(ScriptedKeysIdle, ScriptEndingInIdleRunsOutAtTheNextWait) {
    ScriptedRun run("{idle}");
    EXPECT_EQ(run.poll().status, KeyStatus::None);
    EXPECT_EQ(run.wait().status, KeyStatus::Ended);
    EXPECT_TRUE(run.keys.run_out());
}

// One tick is 65536 / 1193182 s = 54925.40 microseconds of virtual time,
// and every poll moves the clock on by one microsecond.
TEST(ScriptedKeysTicks, PollsMoveTheClockUntilTheTickHasPassed) {
    ScriptedRun run("a{ticks 1}b");
    run.clock.key_prompt_pause();  // time before the pause starts does not count
    EXPECT_EQ(run.poll().key.character, 'a');
    KeyRead found;
    EXPECT_EQ(run.polls_until_found(found), 54925u);
    EXPECT_EQ(found.key.character, 'b');
}

TEST(ScriptedKeysTicks, WaitingReadJumpsTheClockToThePausesEnd) {
    ScriptedRun run("a{ticks 2}b");
    EXPECT_EQ(run.wait().key.character, 'a');
    const std::int64_t start = run.clock.now_ns();
    EXPECT_EQ(run.wait().key.character, 'b');
    // Two ticks: 109850802.3 ns, the first whole nanosecond after them.
    EXPECT_EQ(run.clock.now_ns() - start, 109'850'803);
}

TEST(ScriptedKeysTicks, TimeSpentWaitingForTheBeeperCounts) {
    ScriptedRun run("{ticks 1}x");
    while (run.clock.now_ns() < 60'000'000) run.clock.wait_for_player();
    EXPECT_TRUE(run.keys.key_waiting());
    EXPECT_EQ(run.poll().key.character, 'x');
}

TEST(ScriptedKeysTicks, PausesInARowCountOneAfterTheOther) {
    // The polls pause starts counting when the ticks pause has passed, and a
    // waiting read jumps the ticks pause but cannot pass the polls one.
    ScriptedRun run("{ticks 1}{polls 2}x");
    EXPECT_THROW((void)run.wait(), StuckRun);
}

// --- stuck runs -------------------------------------------------------------------------

TEST(ScriptedKeysStuck, TooManyEmptyPollsInARowStopTheRun) {
    ScriptedRun run("a{idle}b", 10);
    EXPECT_EQ(run.poll().key.character, 'a');
    for (int i = 1; i < 10; ++i) ASSERT_EQ(run.poll().status, KeyStatus::None) << i;
    try {
        (void)run.poll();
        ADD_FAILURE() << "the 10th empty poll did not stop the run";
    } catch (const StuckRun& stuck) {
        const std::string message = stuck.what();
        EXPECT_NE(message.find("{idle} at byte 1"), std::string::npos) << message;
    }
}

TEST(ScriptedKeysStuck, PausesThatPassStartANewRow) {
    ScriptedRun run("{polls 6}{polls 6}x", 8);
    KeyRead found;
    EXPECT_EQ(run.polls_until_found(found), 12u);
    EXPECT_EQ(found.key.character, 'x');
}

TEST(ScriptedKeysStuck, WaitingReadsBreakTheRow) {
    ScriptedRun run("a{idle}b{polls 5}c", 8);
    EXPECT_EQ(run.wait().key.character, 'a');
    for (int i = 0; i < 7; ++i) ASSERT_EQ(run.poll().status, KeyStatus::None) << i;
    EXPECT_EQ(run.wait().key.character, 'b');
    KeyRead found;
    EXPECT_EQ(run.polls_until_found(found), 5u);
    EXPECT_EQ(found.key.character, 'c');
}

// --- polls in batches ---------------------------------------------------------------

// What a run of polls meets, poll by poll: the keys found, with the poll
// that found each, the end of the input, or the stop of a stuck run.
struct PollFound {
    std::uint64_t poll = 0;
    KeyStatus status = KeyStatus::None;
    PcKey key{};
    friend bool operator==(const PollFound&, const PollFound&) = default;
};
struct PollLog {
    std::vector<PollFound> found;
    std::uint64_t polls = 0;
    std::int64_t clock_ns = 0;
    bool stuck = false;
    friend bool operator==(const PollLog&, const PollLog&) = default;
};

// Polls `count` times, or until the input ends, one poll at a time or in
// batches of up to `batch` as a sweep makes them: empty polls in one go,
// the poll where a batch ends short on its own.
PollLog poll_through(std::string_view script, std::uint64_t count, std::uint64_t batch,
                     std::uint64_t stuck_after = ScriptedKeys::stuck_polls) {
    ScriptedRun run(script, stuck_after);
    PollLog log;
    try {
        while (log.polls < count) {
            if (batch > 1) {
                log.polls += run.keys.take_empty_polls(std::min(batch, count - log.polls));
                if (log.polls == count) break;
            }
            ++log.polls;
            const KeyRead read = run.poll();
            if (read.status == KeyStatus::None) continue;
            log.found.push_back({log.polls, read.status, read.key});
            if (read.status == KeyStatus::Ended) break;
        }
    } catch (const StuckRun&) {
        log.stuck = true;
    }
    log.clock_ns = run.clock.now_ns();
    return log;
}

TEST(ScriptedKeysBatches, BatchesFindWhatSinglePollsFind) {
    // Each pause kind, pauses in a row, a key right at a batch's end, and
    // runs that end stuck (here after 150000 polls in a row) or run out.
    const std::string_view scripts[] = {
        "a{polls 3}b{polls 100}c",
        "{polls 7}{polls 7}x{polls 0}y",
        "a{ticks 1}b{ticks 2}c",
        "{ticks 1}{polls 40}x",
        "a{idle}b",
        "{polls 30}x{idle}",
        "{polls 64}x{polls 63}y{polls 65}z",
    };
    for (std::string_view script : scripts) {
        const PollLog single = poll_through(script, 400'000, 1, 150'000);
        for (std::uint64_t batch : {2u, 7u, 64u, 1000u, 1'000'000u}) {
            const PollLog batched = poll_through(script, 400'000, batch, 150'000);
            EXPECT_EQ(batched.found.size(), single.found.size()) << script << ", batches of " << batch;
            EXPECT_TRUE(batched == single) << script << ", batches of " << batch << ": " << batched.polls
                                           << " polls against " << single.polls;
        }
    }
}

TEST(ScriptedKeysBatches, NoBatchWhileAKeyWaitsOrAfterTheEnd) {
    ScriptedRun run("ab{idle}");
    EXPECT_EQ(run.keys.take_empty_polls(10), 0u);
    EXPECT_EQ(run.poll().key.character, 'a');
    EXPECT_EQ(run.poll().key.character, 'b');
    EXPECT_EQ(run.keys.take_empty_polls(10), 10u);
    EXPECT_EQ(run.clock.now_ns(), 12 * VirtualClock::poll_ns) << "each poll of a batch is a microsecond";
    EXPECT_EQ(run.wait().status, KeyStatus::Ended);
    EXPECT_EQ(run.keys.take_empty_polls(10), 0u);
}

TEST(ScriptedKeysStuck, TheLimitIs2To32PollsInARow) {
    // The largest sweep, 32768 columns of 32767 polls, stays below it.
    ScriptedRun run("a{idle}b");
    EXPECT_EQ(run.poll().key.character, 'a');
    EXPECT_EQ(run.keys.take_empty_polls(32768ULL * 32767), 32768ULL * 32767);
    EXPECT_EQ(run.keys.take_empty_polls(1ULL << 40), (1ULL << 32) - 1 - 32768ULL * 32767);
    EXPECT_EQ(run.keys.take_empty_polls(1), 0u) << "the next poll is the one that stops the run";
    try {
        (void)run.poll();
        ADD_FAILURE() << "the 2^32nd empty poll in a row did not stop the run";
    } catch (const StuckRun& stuck) {
        const std::string message = stuck.what();
        EXPECT_NE(message.find("4294967296 key polls in a row"), std::string::npos) << message;
    }
    EXPECT_EQ(run.clock.now_ns(), static_cast<std::int64_t>((1ULL << 32) + 1) * VirtualClock::poll_ns);
}

// --- where the program waits ------------------------------------------------------------

// {idle} is the line editor's wait alone; {wait} is any wait: the line
// editor's, the key prompt's, and the help page's polls for its key.
TEST(ScriptedKeysWaits, WaitPassesEveryWaitIdleOnlyTheLineEditors) {
    {
        ScriptedRun run("stop\n{wait}x");
        EXPECT_EQ(run.read_line(), "stop");
        run.keys.key_prompt_shown(true);
        EXPECT_EQ(run.wait().key.character, 'x') << "the key prompt's wait passes {wait}";
    }
    {
        ScriptedRun run("stop\n{idle}x");
        EXPECT_EQ(run.read_line(), "stop");
        run.keys.key_prompt_shown(true);
        try {
            (void)run.wait();
            ADD_FAILURE() << "{idle} let the key prompt's wait through";
        } catch (const StuckRun& stuck) {
            const std::string message = stuck.what();
            EXPECT_NE(message.find("key prompt while {idle} at byte 5"), std::string::npos) << message;
        }
    }
    {
        ScriptedRun run("a{wait}b{wait}c");
        EXPECT_EQ(run.wait().key.character, 'a');
        EXPECT_EQ(run.wait().key.character, 'b') << "the line editor's wait passes {wait} too";
        run.keys.polls_wait_for_key(true);
        EXPECT_EQ(run.poll().key.character, 'c') << "so does the help page's first poll";
    }
    {
        // A sweep's polls are no wait: {wait} holds through them.
        ScriptedRun run("{wait}x");
        for (int i = 0; i < 1000; ++i) ASSERT_EQ(run.poll().status, KeyStatus::None) << i;
        EXPECT_EQ(run.wait().key.character, 'x');
    }
}

// The help page polls and does nothing else until a key comes, so the
// polls that can only find nothing are made in one go: a pause that passes
// there lets its key through at the same poll, on the same clock, as polls
// one at a time would, and one that never passes ends the run at once.
TEST(ScriptedKeysWaits, TheHelpPagesPollsAreMadeInBulk) {
    struct BulkCase {
        std::string_view script;
        std::uint64_t empty_polls;  // before the poll that finds the key
    };
    // One tick is 54925.40 microseconds: its end is reached by the 54926th
    // poll after it began, so 54925 of them find nothing.
    const BulkCase cases[] = {
        {"{polls 70000}x", 70000}, {"{ticks 1}x", 54925}, {"{ticks 3}{polls 2}x", 164778}};
    for (const BulkCase& c : cases) {
        ScriptedRun run(c.script);
        run.keys.polls_wait_for_key(true);
        const KeyRead read = run.poll();
        EXPECT_EQ(read.key.character, 'x') << c.script;
        EXPECT_EQ(run.clock.now_ns(), static_cast<std::int64_t>(c.empty_polls + 1) * VirtualClock::poll_ns)
            << c.script;
    }
    for (const std::string_view script : {"{idle}x", "{ticks 4294967295}x"}) {
        ScriptedRun run(script);
        run.keys.polls_wait_for_key(true);
        EXPECT_THROW((void)run.poll(), StuckRun) << script;
        EXPECT_EQ(run.clock.now_ns(),
                  static_cast<std::int64_t>(ScriptedKeys::stuck_polls) * VirtualClock::poll_ns)
            << script << ": the 2^32nd poll in a row is the one that stops the run";
    }
}

// --- the player that every host drives ---------------------------------------------------

// The host's clock and events in, the keys that may be typed out.
TEST(ScriptPlayer, WhatMayBeTypedNow) {
    ScriptPlayer player(parse_key_script("ab{ticks 1}c{polls 2}{idle}d"), 1'000);
    EXPECT_EQ(player.keys_ready(), 2u);
    EXPECT_EQ(player.front(), (PcKey{'a', 30}));
    player.key_taken(1'000);
    player.key_taken(2'000);
    ASSERT_NE(player.holding(), nullptr);
    EXPECT_EQ(player.holding()->kind, PauseKind::Ticks);
    // One tick is 65536 / 1193182 s, 54925401.15 ns: it ends at the first
    // whole nanosecond after.
    EXPECT_EQ(player.ticks_end_ns(), 2'000 + 54'925'402) << "counted from the last key taken";
    EXPECT_EQ(player.keys_ready(), 0u);
    EXPECT_FALSE(player.settle(54'927'401));
    EXPECT_TRUE(player.settle(54'927'402));
    EXPECT_EQ(player.keys_ready(), 1u);
    EXPECT_EQ(player.front().character, 'c');
    player.key_taken(60'000'000);
    EXPECT_EQ(player.quiet_polls(60'000'000, 1'000), 2u);
    player.polls_made(1);
    EXPECT_FALSE(player.settle(60'001'000));
    player.polls_made(1);
    EXPECT_TRUE(player.settle(60'002'000)) << "{polls 2} has passed";
    EXPECT_EQ(player.holding()->kind, PauseKind::Idle);
    EXPECT_FALSE(player.waited(WaitPlace::Elsewhere, 60'003'000));
    EXPECT_TRUE(player.waited(WaitPlace::LineEditor, 60'003'000));
    EXPECT_EQ(player.front().character, 'd');
    player.keys_discarded(60'004'000);
    EXPECT_TRUE(player.run_out());
    EXPECT_EQ(player.holding(), nullptr);
}

// --- a tiny program on the scripted keyboard ----------------------------------------------

// The runner's own example: a sweep stopped after 500 polls, then the stop
// command read after the pause has let it through.
TEST(ScriptedKeysJourney, SweepStoppedByAKeyThenACommand) {
    ScriptedRun run("go\n{polls 500}x{idle}stop\n");
    EXPECT_EQ(run.read_line(), "go");
    KeyRead found;
    EXPECT_EQ(run.polls_until_found(found), 500u);
    EXPECT_EQ(found.key.character, 'x');
    EXPECT_EQ(run.read_line(), "stop");
    EXPECT_EQ(run.read_line(), "<ended>");
}

TEST(ScriptedKeysJourney, TypedAheadKeysReachTheNextLine) {
    ScriptedRun run("go\nxnpts\n");
    EXPECT_EQ(run.read_line(), "go");
    KeyRead found;
    EXPECT_EQ(run.polls_until_found(found), 0u);
    EXPECT_EQ(found.key.character, 'x');
    EXPECT_EQ(run.read_line(), "npts");
    EXPECT_EQ(run.poll().status, KeyStatus::Ended);
}

// --- the virtual clock ------------------------------------------------------------------

TEST(VirtualClockTime, PollsPlayerWaitsAndThePromptPause) {
    VirtualClock clock;
    clock.count_poll();
    EXPECT_EQ(clock.now_ns(), 1'000);
    // A player period is 2048 / 1193182 s = 1716418.79 ns.
    clock.wait_for_player();
    EXPECT_EQ(clock.now_ns(), 1'716'419);
    clock.wait_for_player();
    EXPECT_EQ(clock.now_ns(), 3'432'838);
    clock.key_prompt_pause();
    EXPECT_EQ(clock.now_ns(), 203'432'838);
    clock.advance_to(1'000);
    EXPECT_EQ(clock.now_ns(), 203'432'838);
}

// --- output files -----------------------------------------------------------------------

TEST(ReplayOutputs, PbmHeaderAndBitPacking) {
    ScreenSnapshot snapshot;
    snapshot.mode = ScreenMode::GraphicsHerc;
    snapshot.height = Screen::height;
    snapshot.lit.assign(720 * 348, false);
    const auto light = [&](int x, int y) { snapshot.lit[static_cast<std::size_t>(y * 720 + x)] = true; };
    light(0, 0);
    light(7, 0);
    light(9, 0);
    light(719, 0);
    light(3, 1);
    light(719, 347);

    const std::string image = pbm_image(snapshot);
    const std::string header = "P4\n720 348\n";
    ASSERT_EQ(image.size(), header.size() + 348 * 90);
    EXPECT_EQ(image.substr(0, header.size()), header);
    const auto byte = [&](int y, int index) {
        return static_cast<unsigned char>(image[header.size() + static_cast<std::size_t>(y * 90 + index)]);
    };
    EXPECT_EQ(byte(0, 0), 0x81);
    EXPECT_EQ(byte(0, 1), 0x40);
    EXPECT_EQ(byte(0, 89), 0x01);
    EXPECT_EQ(byte(1, 0), 0x10);
    EXPECT_EQ(byte(347, 89), 0x01);
    std::size_t set_bits = 0;
    for (std::size_t i = header.size(); i < image.size(); ++i)
        set_bits += static_cast<std::size_t>(__builtin_popcount(static_cast<unsigned char>(image[i])));
    EXPECT_EQ(set_bits, 6u);
}

TEST(ReplayOutputs, TextFileIsTwentyFiveRowsOfEightyBytes) {
    ScreenSnapshot snapshot;
    snapshot.rows[0].replace(0, 5, "hello");
    snapshot.rows[24].back() = '\x01';
    const std::string text = text_lines(snapshot);
    ASSERT_EQ(text.size(), 25u * 81u);
    for (int row = 0; row < 25; ++row) EXPECT_EQ(text[static_cast<std::size_t>(row * 81 + 80)], '\n') << row;
    EXPECT_EQ(text.substr(0, 81), "hello" + std::string(75, ' ') + "\n");
    EXPECT_EQ(text.substr(24 * 81, 81), std::string(79, ' ') + "\x01\n");
}

TEST(ReplayOutputs, SnapshotOfTheTextModeIsTheCellsInGlyphs) {
    FakeDisplay display;
    auto screen = std::make_unique<Screen>(display);
    screen->locate(2, 3);
    screen->print_text("Hi", LineEnd::No);
    const ScreenSnapshot snapshot = take_snapshot(*screen);
    EXPECT_EQ(snapshot.mode, ScreenMode::Text80);
    ASSERT_EQ(snapshot.height, 350);
    EXPECT_EQ(snapshot.rows[1], "  Hi" + std::string(76, ' '));
    std::size_t lit = 0;
    for (int y = 0; y < 350; ++y) {
        for (int x = 0; x < 720; ++x) {
            EXPECT_EQ(snapshot.pixel(x, y), screen->shown_pixel(ScreenMode::Text80, x, y)) << x << "," << y;
            if (snapshot.pixel(x, y)) {
                ++lit;
                // Only the two written cells, row 2 columns 3 and 4, show anything.
                EXPECT_TRUE(y >= 14 && y < 28 && x >= 18 && x < 36) << x << "," << y;
            }
        }
    }
    EXPECT_GT(lit, 0u);
}

TEST(ReplayOutputs, SnapshotOfTheGraphicsModeIsThePlane) {
    FakeDisplay display;
    auto screen = std::make_unique<Screen>(display);
    screen->set_mode(ScreenMode::GraphicsHerc);
    ScreenTestHooks::set_pixel(*screen, 100, 300);
    const ScreenSnapshot snapshot = take_snapshot(*screen);
    EXPECT_EQ(snapshot.mode, ScreenMode::GraphicsHerc);
    ASSERT_EQ(snapshot.height, 348);
    std::size_t lit = 0;
    for (int y = 0; y < 348; ++y)
        for (int x = 0; x < 720; ++x) lit += snapshot.pixel(x, y) ? 1 : 0;
    EXPECT_EQ(lit, 1u);
    EXPECT_TRUE(snapshot.pixel(100, 300));
}

TEST(ReplayOutputs, BlankSnapshotIsTheUntouchedTextScreen) {
    const ScreenSnapshot snapshot;
    EXPECT_EQ(snapshot.mode, ScreenMode::Text80);
    EXPECT_EQ(snapshot.height, 350);
    std::string blank_text;
    for (int row = 0; row < 25; ++row) blank_text += std::string(80, ' ') + "\n";
    EXPECT_EQ(text_lines(snapshot), blank_text);
    for (bool lit : snapshot.lit) ASSERT_FALSE(lit);
}

}  // namespace
}  // namespace talwern
