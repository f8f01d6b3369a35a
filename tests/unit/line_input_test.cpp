/*
 * Runs the line editor and the item reader on a simulated host and compares the returned text,
 * beeps, cells and cursor. A test builds a Rig, prints a prompt, queues bursts of keys and calls a
 * read; the read draws its keys from BurstKeys, whose hook lets the test look at the screen
 * whenever the editor waits with nothing typed ahead. Bursts must be queued before the read, since
 * the script is handed over at the first key access. Rows and columns count from 1, strings from
 * 0, so column 55 is index 54 of a row's text.
 */
#include "services/keyboard/line_input.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "fake_host.hpp"
#include "services/ends/ends.hpp"
#include "services/keyboard/line_editor.hpp"
#include "services/screen/private/test_hooks.hpp"
#include "services/tones/tone_player.hpp"

namespace talwern {
namespace {

using namespace testing::pc_key;
using testing::cell_mark;
using testing::CellMark;
using testing::fault_of;

// A key script: texts typed as their characters, and named keys.
struct Stroke {
    std::vector<PcKey> keys;
    // Implicit, so that a braced list can mix texts and keys: {"ab", left, enter} makes three
    // strokes and four keys. The scan code is 0 for typed characters, and the loop ends at the
    // terminating zero.
    Stroke(const char* text) {  // NOLINT: a script reads best with plain texts
        for (const char* c = text; *c != 0; ++c) keys.push_back({static_cast<std::uint8_t>(*c), 0});
    }
    Stroke(const std::string& text) {  // NOLINT
        // Goes by length, so a zero inside the string would be passed on as character 0 with scan
        // code 0, which is Ctrl-Break and not a character. The cast brings codes from 128 up,
        // which may be negative as a char, back to their positive values.
        for (char c : text) keys.push_back({static_cast<std::uint8_t>(c), 0});
    }
    Stroke(PcKey key) : keys{key} {}  // NOLINT
};
using Script = std::vector<Stroke>;

// Flattens a script into single keys; the borders between strokes are lost, so only the split into
// bursts decides what is typed ahead.
std::vector<PcKey> keys_of(const Script& script) {
    std::vector<PcKey> keys;
    for (const Stroke& stroke : script) keys.insert(keys.end(), stroke.keys.begin(), stroke.keys.end());
    return keys;
}

// Keys come in bursts: all keys of a burst are in the buffer at once, typed
// ahead, and each burst is typed only when the editor waits with the buffer
// empty, as a user who watches the screen between bursts: in the key script
// that the rig's keys run, an {idle} pause stands before every burst. At
// every such wait `on_idle` looks at the screen. After the last burst a
// waiting read finds the end of the input.
class BurstKeys : public KeySource {
public:
    explicit BurstKeys(VirtualClock& clock) : clock_(clock) {}

    std::function<void()> on_idle;

    // Adds a burst; the script is complete when the first key is read.
    void burst(const std::vector<PcKey>& keys) {
        // The pause comes before the first burst too, so the hook runs once before each burst:
        // with three bursts, call 0 sees the untouched prompt, call 1 the effect of the first
        // burst and call 2 that of the second.
        script_.add_pause(PauseKind::Idle);
        for (PcKey key : keys) script_.add_key(key);
    }

    KeyRead take_key(Wait wait) override {
        ScriptedKeys& keys = typed();
        // Must run before the take, which moves past the pause and makes the next burst available.
        // A read that does not wait, or that finds a key typed ahead, is no idle moment.
        if (wait == Wait::Yes && on_idle && !keys.key_waiting()) on_idle();
        return keys.take_key(wait);
    }
    bool key_waiting() override { return typed().key_waiting(); }
    void discard_keys() override { typed().discard_keys(); }

private:
    // Builds the keys at the first use, when the bursts are known. Any of the three calls above
    // triggers it, key_waiting and discard_keys included, and a burst added after that no longer
    // reaches the keys.
    ScriptedKeys& typed() {
        if (!keys_) keys_.emplace(std::move(script_), clock_);
        return *keys_;
    }
    VirtualClock& clock_;
    KeyScript script_;
    std::optional<ScriptedKeys> keys_;
};

// Records whether the player was still sounding when the bell rang.
struct WatchedSound : testing::RecordedSound {
    TonePlayer* player = nullptr;
    bool sounding_at_bell = false;
    void bell() override {
        // Stays true once set, so one bell over a sounding tone is not hidden by later ones. The
        // player is null until the constructor of Rig sets it.
        sounding_at_bell = sounding_at_bell || (player != nullptr && player->running());
        RecordedSound::bell();
    }
};

struct Cursor {
    int row, column;
    friend bool operator==(Cursor, Cursor) = default;
};
// Found by the test library through argument-dependent lookup, so a failed comparison prints (21,
// 55) instead of raw bytes.
std::ostream& operator<<(std::ostream& out, Cursor c) {
    return out << '(' << c.row << ", " << c.column << ')';
}

// Ahead puts the whole script into one burst, so the editor finds characters waiting and can take
// them in groups; OneAtATime makes each key a burst of its own.
enum class Typing : bool { Ahead, OneAtATime };
enum class Prompt : bool { Command, Value };

// A screen in the graphics mode with the whole line input behind it, wired
// as the program wires it; reports appear on the screen, as with the
// console.
struct RigHost {
    VirtualClock clock;
    BurstKeys keys{clock};
    WatchedSound sound;
    testing::CollectedStreams streams;
    testing::FakeDisplay display;
    // Declared last because it is built from the five members above; keys in turn needs the clock
    // before it.
    Host host{keys, clock, sound, streams, display};
};

struct Rig : RigHost, ProgramServices {
    // RigHost is the first base, so the host exists before ProgramServices is built on it and is
    // destroyed after it. Swapping the two bases would hand over a host that has not been
    // constructed.
    Rig() : ProgramServices(host) {
        streams.console = true;
        sound.player = &tones;
        screen->set_mode(ScreenMode::GraphicsHerc);
    }

    void burst(const Script& script) { keys.burst(keys_of(script)); }
    void one_at_a_time(const Script& script) {
        for (PcKey key : keys_of(script)) keys.burst({key});
    }
    void type(const Script& script, Typing typing) {
        if (typing == Typing::Ahead) {
            burst(script);
        } else {
            one_at_a_time(script);
        }
    }

    // At every wait for a key: where the cursor stands, and what `look`
    // reads off the screen then.
    std::vector<Cursor> idle;
    // Filled only when watch got a function, and then in step with idle: seen[i] and idle[i]
    // belong to the same wait.
    std::vector<std::string> seen;
    void watch(std::function<std::string()> look = {}) {
        keys.on_idle = [this, look] {
            idle.push_back(cursor());
            if (look) seen.push_back(look());
        };
    }

    // The prompt of the main cycle or of the value editor, and its read.
    void at(Prompt prompt) {
        if (prompt == Prompt::Value) {
            at_value_prompt();
        } else {
            at_command_prompt();
        }
    }
    Text read(Prompt prompt) { return prompt == Prompt::Value ? input.read_item("") : input.read_line(""); }
    // The read ended by a break, reported as the program reports it.
    std::optional<EndKind> read_to_break(Prompt prompt) {
        try {
            (void)read(prompt);
        } catch (const ProgramEnd& e) {
            // Puts the report on the screen, which the break tests then read; without it they
            // would find just the typed line.
            ends.write_end_report(e);
            return e.kind;
        }
        return std::nullopt;
    }
    // The command prompt leaves the cursor in column 55 of row 21, the
    // value editor's in column 53 of row 22.
    void at_command_prompt() {
        screen->locate(21, 40);
        screen->print_text("item to change:", LineEnd::No);
    }
    void at_value_prompt() {
        // 13 characters from column 40 leave the cursor in column 53; read_item then adds a
        // question mark and a blank, so here too the typing starts in column 55.
        screen->locate(22, 40);
        screen->print_text("New value is:", LineEnd::No);
    }
    [[nodiscard]] Cursor cursor() const { return {screen->cursor_row(), screen->cursor_column()}; }
    [[nodiscard]] std::string row(int r) const { return screen->text_row(r); }
    [[nodiscard]] long bells() const { return std::count(sound.events.begin(), sound.events.end(), "bell"); }
    // Every cell of rows 1 to 24 that shows a mark.
    [[nodiscard]] std::vector<Cursor> marked_cells() const {
        // Looks at the whole area and not just at the cursor, so that a mark left where the cursor
        // used to be is found as well.
        std::vector<Cursor> marked;
        for (int r = 1; r <= 24; ++r) {
            for (int c = 1; c <= 80; ++c)
                if (cell_mark(*screen, r, c) != CellMark::None) marked.push_back({r, c});
        }
        return marked;
    }
};

std::string pad(std::string_view text, std::size_t width) {
    std::string padded(text);
    padded.resize(width, ' ');
    return padded;
}

// Neighbours differ, so text that is shifted or lost by one cell shows. After z it starts again:
// letters(30) ends in abcd.
std::string letters(std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) text.push_back(static_cast<char>('a' + i % 26));
    return text;
}

// --- editing keys -------------------------------------------------------------

struct EditCase {
    std::string_view name;
    Script keys;
    std::string line;
    long bells = 0;
};

// A new line starts in overwrite mode, and the edits work on a position in the line. For example
// ab, Left twice and X gives Xb with the position at 1; Left, Ins and Y then insert at 0, giving
// YXb. Enter takes the whole line wherever the position is.
std::vector<EditCase> edit_cases() {
    // Tab goes to the next multiple of 8: from 2 it fills six blanks, and from 1 in abcdefghij it
    // overwrites seven characters, leaving a, seven blanks and ij. Word moves stop at the first
    // letter or digit of a word, so from the end of "one two  three" the previous word starts at
    // index 9. The literal with \x84 is split in two because a hex escape would swallow the c and
    // d behind it.
    return {
        {"plain typing", {"xlow", enter}, "xlow"},
        {"overwrite", {"ab", left, left, "X", enter}, "Xb"},
        {"insert after Ins", {"ab", left, left, "X", left, ins, "Y", enter}, "YXb"},
        {"Right leaves insert mode", {"abc", home, ins, right, "Z", enter}, "aZc"},
        {"Left at the start leaves insert mode", {"abc", home, ins, left, "Z", enter}, "Zbc"},
        {"Ins twice", {"abc", home, ins, ins, "Z", enter}, "Zbc"},
        {"Home and End only move", {"abc", home, end, "d", enter}, "abcd"},
        {"Backspace at the start", {"abc", home, backspace, enter}, "bc"},
        {"Backspace inside", {"abc", left, backspace, enter}, "ac"},
        {"Backspace at the end", {"abc", backspace, backspace, "x", enter}, "ax"},
        {"Backspace in an empty line", {backspace, "a", enter}, "a"},
        {"Backspace keeps insert mode", {"abc", left, ins, backspace, "X", enter}, "aXc"},
        {"Del at the end", {"abc", del, enter}, "abc"},
        {"Del at the start", {"abc", home, del, enter}, "bc"},
        {"Del inside", {"abc", left, left, del, enter}, "ac"},
        {"Del keeps insert mode", {"abc", home, ins, del, "X", enter}, "Xbc"},
        {"Esc empties the line", {"abcdef", esc, "d", enter}, "d"},
        {"Ctrl-U empties the line", {"abc", ctrl('U'), enter}, ""},
        {"Ctrl-End cuts the tail", {"abcdef", home, right, right, ctrl_end, enter}, "ab"},
        {"Ctrl-E cuts the tail", {"abcdef", left, left, ctrl('E'), "x", enter}, "abcdx"},
        {"Tab in an empty line", {tab, enter}, "        "},
        {"Tab after two characters", {"ab", tab, "x", enter}, "ab      x"},
        {"Tab at a multiple of 8", {"abcdefgh", tab, "x", enter}, "abcdefgh        x"},
        {"Tab overwrites", {"abcdefghij", home, right, tab, enter}, "a       ij"},
        {"Tab inserts and keeps insert mode", {"abc", home, ins, tab, "Z", enter}, "        Zabc"},
        {"Right at the end types a blank", {"ab", right, "c", enter}, "ab c"},
        {"Right at the end in insert mode", {"ab", ins, right, "c", enter}, "ab c"},
        {"previous word", {"one two  three", ctrl_left, "X", enter}, "one two  Xhree"},
        {"previous word twice", {"one two  three", ctrl_left, ctrl_left, "X", enter}, "one Xwo  three"},
        {"previous word from inside a word", {"hello", left, left, ctrl_left, "X", enter}, "Xello"},
        {"previous word with only blanks before", {"  ab", home, right, ctrl_left, "X", enter}, "X ab"},
        {"next word", {"one two", home, ctrl_right, "X", enter}, "one Xwo"},
        {"next word past the last word", {"one two", home, ctrl_right, ctrl_right, "X", enter}, "one twoX"},
        {"next word from a separator", {"a,,b", home, right, ctrl_right, "X", enter}, "a,,X"},
        {"underscore separates words", {"ab_cd", ctrl_left, "X", enter}, "ab_Xd"},
        {"an accented letter separates words",
         {"ab\x84"
          "cd",
          ctrl_left, "X", enter},
         "ab\x84Xd"},
        {"Ctrl-B", {"x1 y2", ctrl('B'), "Z", enter}, "x1 Z2"},
        {"Ctrl-F", {"x1 y2", home, ctrl('F'), "Z", enter}, "x1 Z2"},
        {"a word move leaves insert mode", {"ab cd", ins, ctrl_left, "X", enter}, "ab Xd"},
        {"Enter away from the end", {"abc", home, enter}, "abc"},
        {"Ctrl-M is Enter", {"ab", ctrl('M')}, "ab"},
        {"Ctrl-K is Home", {"abc", ctrl('K'), "X", enter}, "Xbc"},
        {"Ctrl-N is End", {"abc", ctrl('K'), ctrl('N'), "d", enter}, "abcd"},
        {"Ctrl-] is Left", {"abc", ctrl(']'), "X", enter}, "abX"},
        {"Ctrl-Backslash is Right", {"ab", ctrl('\\'), "c", enter}, "ab c"},
        {"Ctrl-R is Ins", {"ab", ctrl('K'), ctrl('R'), "X", enter}, "Xab"},
        {"Ctrl-H is Backspace", {"abc", ctrl('H'), enter}, "ab"},
        {"Ctrl-I is Tab", {"abc", ctrl('I'), "x", enter}, "abc     x"},
        {"Ctrl-[ is Esc", {"abc", ctrl('['), enter}, ""},
        {"Ctrl-J does nothing but leave insert mode", {"ab", home, ins, ctrl('J'), "X", enter}, "Xb"},
        {"Ctrl-Z, Ctrl-A and Ctrl-P are typed", {ctrl('Z'), ctrl('A'), ctrl('P'), enter}, "\x1a\x01\x10"},
        {"the other typed control characters",
         {ctrl('D'), ctrl('O'), ctrl('Q'), ctrl('S'), ctrl('V'), ctrl('W'), ctrl('X'), ctrl('Y'), enter},
         "\x04\x0f\x11\x13\x16\x17\x18\x19"},
        {"codes from 127 up are typed", {code(127), code(255), code(0x80), enter}, "\x7f\xff\x80"},
        {"keys that beep", {"ab", up, down, pg_up, pg_dn, alt_x, shift_f1, "c", enter}, "abc", 6},
        {"control keys that beep",
         {"ab", ctrl('G'), ctrl('L'), ctrl_home, ctrl_pg_dn, ctrl('^'), ctrl('_'), "c", enter},
         "abc",
         6},
        {"a beep keeps insert mode", {"ab", home, ins, up, "X", enter}, "Xab", 1},
        {"F1 to F12 do nothing", {"ab", f1, f10, f11, f12, "c", enter}, "abc"},
        {"Alt with F11 beeps", {"ab", extended(139), enter}, "ab", 1},
        {"dropped keys do nothing", {"ab", extended(1), extended(200), "c", enter}, "abc"},
    };
}

// Typed ahead all at once or one key at a time, the line, the beeps and the
// cells from column 55 of row 21 come out the same.
TEST(LineEditor, EditingKeys) {
    for (const Typing typing : {Typing::Ahead, Typing::OneAtATime}) {
        for (const EditCase& c : edit_cases()) {
            Rig rig;
            rig.at_command_prompt();
            rig.type(c.keys, typing);
            const std::string how = typing == Typing::Ahead ? " (typed ahead)" : " (one at a time)";
            EXPECT_EQ(rig.input.read_line(""), c.line) << c.name << how;
            EXPECT_EQ(rig.bells(), c.bells) << c.name << how;
            // Index 39 is column 40, where the prompt starts. Its 15 characters and the 26 cells
            // behind it reach to column 80, so leftovers of deleted characters would show too.
            EXPECT_EQ(rig.row(21).substr(39), "item to change:" + pad(c.line, 26)) << c.name << how;
            EXPECT_EQ(rig.cursor(), (Cursor{22, 1})) << c.name << how;
            EXPECT_TRUE(rig.marked_cells().empty()) << c.name << how;
        }
    }
}

TEST(LineEditor, OneAtATimeAndTypedAheadShowTheSameLine) {
    const std::string text = "the quick brown fox jumps over the lazy dog";
    Rig ahead, single;
    for (Rig* rig : {&ahead, &single}) rig->at_command_prompt();
    ahead.burst({text, enter});
    single.one_at_a_time({text, enter});
    EXPECT_EQ(ahead.input.read_line(""), text);
    EXPECT_EQ(single.input.read_line(""), text);
    for (int r = 20; r <= 25; ++r) EXPECT_EQ(ahead.row(r), single.row(r)) << "row " << r;
    // 43 characters: 26 fill columns 55 to 80, the other 17 go to row 22.
    EXPECT_EQ(ahead.row(21).substr(54), text.substr(0, 26));
    EXPECT_EQ(ahead.row(22).substr(0, 17), text.substr(26));
}

TEST(LineEditor, ReadLineWritesNoQuestionMark) {
    Rig rig;
    rig.at_command_prompt();
    rig.watch();
    rig.burst({"xlow", enter});
    EXPECT_EQ(rig.input.read_line(""), "xlow");
    ASSERT_FALSE(rig.idle.empty());
    EXPECT_EQ(rig.idle.front(), (Cursor{21, 55}));
    EXPECT_EQ(rig.row(21).substr(39, 20), "item to change:xlow ");
    EXPECT_EQ(rig.cursor(), (Cursor{22, 1}));
}

TEST(LineEditor, ValueEditorAsksWithQuestionMark) {
    Rig rig;
    rig.at_value_prompt();
    rig.watch([&] { return rig.row(22); });
    rig.one_at_a_time({"2", enter});
    EXPECT_EQ(rig.input.read_item(""), "2");
    ASSERT_EQ(rig.idle.size(), 2u);
    EXPECT_EQ(rig.seen[0].substr(39, 16), "New value is:?  ");
    EXPECT_EQ(rig.idle[0], (Cursor{22, 55}));
    EXPECT_EQ(rig.seen[1].substr(39, 17), "New value is:? 2 ");
    EXPECT_EQ(rig.idle[1], (Cursor{22, 56}));
    EXPECT_EQ(rig.cursor(), (Cursor{23, 1}));
}

// --- the length limit and typed-ahead groups ----------------------------------

struct LimitCase {
    std::string_view name;
    std::vector<Script> bursts;
    std::string line;
    long bells;
};

// A line holds at most 255 characters. Characters waiting in the buffer are taken in groups of up
// to 16, and a group that would make the line too long is refused whole with one beep. With 20
// waiting behind 240, the first 16 would give 256 and are refused, then the last 4 fit and give
// 244.
std::vector<LimitCase> limit_cases() {
    const std::string a250(250, 'a'), a255(255, 'a');
    // What counts is the length after the edit. Inserting 6 into 250 gives 256 and is refused,
    // while overwriting 5 from position 250 of a full line still gives 255. Tab counts as the
    // blanks it needs: at 250 these are 6, giving 256; at 247 it is 1, giving 248.
    return {
        {"a group of 6 after 250 is refused whole", {{a250}, {"bcdefg"}, {enter}}, a250, 1},
        {"a group of 5 after 250 fits", {{a250}, {"bcdef"}, {enter}}, a250 + "bcdef", 0},
        {"one at a time after 250, the 6th is refused",
         {{a250}, {"b"}, {"c"}, {"d"}, {"e"}, {"f"}, {"g"}, {enter}},
         a250 + "bcdef",
         1},
        {"20 typed ahead after 240: the first group of 16 is refused, the last 4 fit",
         {{std::string(240, 'a')}, {"bcdefghijklmnopqrstu"}, {enter}},
         std::string(240, 'a') + "rstu",
         1},
        {"17 typed ahead after 239: 16 fit, the 17th is refused",
         {{std::string(239, 'a')}, {"bcdefghijklmnopqr"}, {enter}},
         std::string(239, 'a') + "bcdefghijklmnopq",
         1},
        {"the 256th character typed at the end", {{a255}, {"x"}, {enter}}, a255, 1},
        {"overwriting in a full line", {{a255}, {home, "x"}, {enter}}, "x" + std::string(254, 'a'), 0},
        {"inserting in a full line", {{a255}, {home, ins}, {"x"}, {enter}}, a255, 1},
        {"inserting 5 after 250", {{a250}, {home, ins}, {"bcdef"}, {enter}}, "bcdef" + a250, 0},
        {"inserting 6 after 250", {{a250}, {home, ins}, {"bcdefg"}, {enter}}, a250, 1},
        {"overwriting 5 at 5 from the end of a full line",
         {{a255}, {end, left, left, left, left, left}, {"bcdef"}, {enter}},
         a250 + "bcdef",
         0},
        {"overwriting 6 at 5 from the end of a full line",
         {{a255}, {end, left, left, left, left, left}, {"bcdefg"}, {enter}},
         a255,
         1},
        {"Right at the end of a full line", {{a255}, {right}, {enter}}, a255, 1},
        {"Tab after 250 needs 6", {{a250}, {tab}, {enter}}, a250, 1},
        {"Tab after 248 needs 8", {{std::string(248, 'a')}, {tab}, {enter}}, std::string(248, 'a'), 1},
        {"Tab after 247 needs 1",
         {{std::string(247, 'a')}, {tab}, {enter}},
         std::string(248, 'a').replace(247, 1, " "),
         0},
    };
}

TEST(LineEditor, LengthLimitAndGroups) {
    for (const LimitCase& c : limit_cases()) {
        Rig rig;
        rig.at_command_prompt();
        for (const Script& burst : c.bursts) rig.burst(burst);
        EXPECT_EQ(rig.input.read_line(""), c.line) << c.name;
        EXPECT_EQ(rig.bells(), c.bells) << c.name;
    }
}

TEST(LineEditor, CharactersOneAtATimeStopAt255) {
    Rig rig;
    rig.at_command_prompt();
    rig.one_at_a_time({letters(256), enter});
    EXPECT_EQ(rig.input.read_line(""), letters(255));
    EXPECT_EQ(rig.bells(), 1);
}

TEST(LineEditor, FullLineOnTheScreen) {
    // 255 characters from column 55 of row 21: 26 in row 21, 80 each in
    // rows 22 and 23, 69 in row 24.
    Rig rig;
    rig.at_command_prompt();
    const std::string line = letters(255);
    rig.watch();
    rig.burst({line});
    // Changes one character at the start, so the cursor is back in row 21 while the line still
    // reaches down to row 24.
    rig.burst({home, "#"});
    rig.burst({enter});
    std::string expected = line;
    expected[0] = '#';
    EXPECT_EQ(rig.input.read_line(""), expected);
    ASSERT_EQ(rig.idle.size(), 3u);
    EXPECT_EQ(rig.idle[1], (Cursor{24, 70}));
    EXPECT_EQ(rig.idle[2], (Cursor{21, 56}));
    EXPECT_EQ(rig.row(21).substr(54), expected.substr(0, 26));
    // Rows 22, 23 and 24 start at indices 26, 106 and 186 of the line.
    EXPECT_EQ(rig.row(22), expected.substr(26, 80));
    EXPECT_EQ(rig.row(23), expected.substr(106, 80));
    EXPECT_EQ(rig.row(24), pad(expected.substr(186), 80));
    EXPECT_EQ(rig.cursor(), (Cursor{22, 1})) << "Enter was pressed in row 21";
}

// --- rows: wrapping, scrolling, Enter -----------------------------------------

TEST(LineEditor, FullRowMovesOnAtOnce) {
    for (const Typing typing : {Typing::Ahead, Typing::OneAtATime}) {
        Rig rig;
        rig.screen->locate(22, 1);
        // A leftover in the cell where the line will go on; only with it can the blanking be seen.
        rig.screen->put_char('Q');
        rig.at_command_prompt();
        rig.watch([&] { return std::string(1, static_cast<char>(rig.screen->cell(22, 1))); });
        const std::string text = letters(26);
        rig.type({text}, typing);
        rig.burst({"A"});
        rig.burst({enter});
        EXPECT_EQ(rig.input.read_line(""), text + "A");
        // The index of the wait after the 26th character: one burst stands before it when typed
        // ahead, 26 when typed singly. It is the wait before A, and one more follows before Enter,
        // hence after_26 + 2 waits in all.
        const std::size_t after_26 = typing == Typing::Ahead ? 1 : 26;
        ASSERT_EQ(rig.idle.size(), after_26 + 2);
        if (typing == Typing::OneAtATime) {
            EXPECT_EQ(rig.idle[25], (Cursor{21, 80})) << "before the 26th key";
        }
        EXPECT_EQ(rig.idle[after_26], (Cursor{22, 1})) << "after the 26th key";
        EXPECT_EQ(rig.seen[after_26], " ") << "the cell where the next character goes is blanked";
        EXPECT_EQ(rig.idle[after_26 + 1], (Cursor{22, 2}));
        EXPECT_EQ(rig.row(21).substr(54), text);
        EXPECT_EQ(rig.row(22).substr(0, 2), "A ");
        EXPECT_EQ(rig.cursor(), (Cursor{23, 1}));
    }
}

TEST(LineEditor, LineThatGrowsPastRow24Scrolls) {
    Rig rig;
    rig.screen->locate(2, 1);
    rig.screen->put_char('M');
    // A text row is 14 pixel lines high, so y = 19 lies in row 2, whose lines run from 14 to 27.
    ScreenTestHooks::set_pixel(*rig.screen, 100, 14 + 5);  // in row 2
    rig.screen->locate(25, 1);
    rig.screen->put_char('z');
    // 26 characters fill row 24 from here and scroll once, so M goes to row 1. B starts the new
    // row 24, and Enter scrolls again, which takes M off the screen and the letters up to row 22.
    rig.screen->locate(24, 55);
    rig.watch([&] { return rig.row(23); });
    const std::string text = letters(26);
    rig.burst({text});
    rig.burst({"B"});
    rig.burst({enter});
    EXPECT_EQ(rig.input.read_line(""), text + "B");
    ASSERT_EQ(rig.idle.size(), 3u);
    EXPECT_EQ(rig.idle[1], (Cursor{24, 1})) << "row 24 filled: the rows scrolled at once";
    EXPECT_EQ(rig.seen[1].substr(54), text);
    // Typed B, then Enter's line end in row 24 scrolls once more.
    EXPECT_EQ(rig.row(22).substr(54), text);
    EXPECT_EQ(rig.row(23).substr(0, 2), "B ");
    EXPECT_EQ(rig.row(24), std::string(80, ' '));
    EXPECT_EQ(rig.row(1), std::string(80, ' ')) << "row 2's M scrolled out with the second scroll";
    EXPECT_FALSE(rig.screen->pixel(100, 19));
    EXPECT_EQ(rig.row(25).substr(0, 1), "z") << "row 25 never scrolls";
    EXPECT_EQ(rig.cursor(), (Cursor{24, 1}));
}

TEST(LineEditor, PlotScrollsWithTheText) {
    Rig rig;
    // y = 33 is 5 lines into row 3, and each scroll takes off 14: 33, 19, 5.
    ScreenTestHooks::set_pixel(*rig.screen, 100, 28 + 5);  // in row 3
    rig.screen->locate(24, 55);
    rig.burst({letters(26), enter});
    EXPECT_EQ(rig.input.read_line(""), letters(26));
    // Two scrolls, by the row-full rule at column 80 and by Enter's line end:
    // the point is now in row 1.
    EXPECT_TRUE(rig.screen->pixel(100, 5));
    EXPECT_FALSE(rig.screen->pixel(100, 33));
    EXPECT_FALSE(rig.screen->pixel(100, 19));
}

// Enter goes to the row below the cursor, not below the line's end. After Home in a line of two
// rows the cursor comes to column 1 of row 22, on top of the line's last four characters, which
// stay on the screen.
TEST(LineEditor, EnterLeavesTheCursorInTheRowWhereItStood) {
    struct EnterCase {
        std::string_view name;
        Script keys;
        Cursor after;
    };
    const std::string text = letters(30);
    const EnterCase cases[] = {
        {"at the end, in row 22", {text, enter}, {23, 1}},
        {"after Home, in row 21", {text, home, enter}, {22, 1}},
        {"after Left in row 22", {text, left, enter}, {23, 1}},
    };
    for (const EnterCase& c : cases) {
        Rig rig;
        rig.at_command_prompt();
        rig.burst(c.keys);
        EXPECT_EQ(rig.input.read_line(""), text) << c.name;
        EXPECT_EQ(rig.cursor(), c.after) << c.name;
        EXPECT_EQ(rig.row(21).substr(54), text.substr(0, 26)) << c.name;
        EXPECT_EQ(rig.row(22).substr(0, 5), text.substr(26) + " ") << c.name;
    }
}

TEST(LineEditor, EnterWritesTheTailOnceMore) {
    // Insert mode pushes the line's end to column 80 without the row-full
    // rule (the cursor stays behind the insertion); Enter's move to the end
    // writes the tail and then moves on, blanking column 1 of row 22.
    Rig rig;
    rig.screen->locate(22, 1);
    rig.screen->put_char('Q');
    rig.at_command_prompt();
    rig.watch([&] { return std::string(1, static_cast<char>(rig.screen->cell(22, 1))); });
    const std::string text = letters(25);
    rig.burst({text, home, ins});
    rig.burst({"X"});
    rig.burst({enter});
    EXPECT_EQ(rig.input.read_line(""), "X" + text);
    ASSERT_EQ(rig.idle.size(), 3u);
    EXPECT_EQ(rig.idle[2], (Cursor{21, 56}));
    EXPECT_EQ(rig.seen[2], "Q") << "nothing has reached row 22 yet";
    EXPECT_EQ(rig.row(21).substr(54), "X" + text);
    EXPECT_EQ(rig.screen->cell(22, 1), ' ');
    EXPECT_EQ(rig.cursor(), (Cursor{22, 1}));
}

TEST(LineEditor, LeftAndRightStepOverTheRowEnd) {
    Rig rig;
    rig.at_command_prompt();
    rig.watch([&] { return rig.row(22); });
    const std::string text = letters(30);
    rig.burst({text});
    rig.burst({home});
    // Parentheses make 26 copies of one key. Together they move from index 0 to index 26, the
    // first character of row 22.
    rig.burst(Script(26, right));
    rig.burst({left});
    rig.burst({"X", enter});
    std::string expected = text;
    // After Left the position is 25, the last cell of row 21, and X overwrites there.
    expected[25] = 'X';
    EXPECT_EQ(rig.input.read_line(""), expected);
    ASSERT_EQ(rig.idle.size(), 5u);
    EXPECT_EQ(rig.idle[1], (Cursor{22, 5}));
    EXPECT_EQ(rig.idle[2], (Cursor{21, 55}));
    EXPECT_EQ(rig.idle[3], (Cursor{22, 1})) << "26 steps right from column 55";
    EXPECT_EQ(rig.seen[3].substr(0, 5), text.substr(26) + " ")
        << "the moved-on cursor rewrote its own character";
    EXPECT_EQ(rig.idle[4], (Cursor{21, 80}));
    EXPECT_EQ(rig.row(21).substr(54), expected.substr(0, 26));
}

TEST(LineEditor, EscBlanksTheCellsOfATwoRowLine) {
    Rig rig;
    rig.at_command_prompt();
    // The 26 cells of row 21 behind the prompt and five of row 22: 31 cells, one more than the 30
    // letters.
    rig.watch([&] { return rig.row(21).substr(54) + rig.row(22).substr(0, 5); });
    rig.burst({letters(30)});
    rig.burst({esc});
    rig.burst({"x", enter});
    EXPECT_EQ(rig.input.read_line(""), "x");
    ASSERT_EQ(rig.idle.size(), 3u);
    EXPECT_EQ(rig.idle[2], (Cursor{21, 55}));
    EXPECT_EQ(rig.seen[2], std::string(31, ' '));
    EXPECT_EQ(rig.row(21).substr(54), pad("x", 26));
    EXPECT_EQ(rig.row(22).substr(0, 5), "     ");
}

TEST(LineEditor, BackspaceAtTheStartRedrawsBothRows) {
    Rig rig;
    rig.at_command_prompt();
    const std::string text = letters(30);
    rig.burst({text, home, backspace, enter});
    EXPECT_EQ(rig.input.read_line(""), text.substr(1));
    EXPECT_EQ(rig.row(21).substr(54), text.substr(1, 26));
    // 29 letters are left, three of them in row 22; the cell freed behind them must be blanked.
    EXPECT_EQ(rig.row(22).substr(0, 5), text.substr(27) + "  ");
    EXPECT_EQ(rig.cursor(), (Cursor{22, 1}));
}

// --- the cursor mark -----------------------------------------------------------

TEST(LineEditor, CursorMarkWhileWaitingOnly) {
    Rig rig;
    rig.at_command_prompt();
    struct Seen {
        Cursor cursor;
        CellMark mark;
        std::size_t marked;
    };
    std::vector<Seen> seen;
    // Looks at the mark under the cursor and at the number of marks on the screen. A count of one
    // means that the mark of the previous wait has been taken away.
    rig.keys.on_idle = [&] {
        seen.push_back({rig.cursor(), cell_mark(*rig.screen, rig.cursor().row, rig.cursor().column),
                        rig.marked_cells().size()});
    };
    rig.burst({"ab"});
    rig.burst({left});
    rig.burst({ins});
    rig.burst({"X"});
    rig.burst({enter});
    EXPECT_EQ(rig.input.read_line(""), "aXb");
    const std::vector<Seen> expected = {
        {{21, 55}, CellMark::Whole, 1},      // an empty line, overwrite mode
        {{21, 57}, CellMark::Whole, 1},      // behind "ab"
        {{21, 56}, CellMark::Whole, 1},      // on the "b"
        {{21, 56}, CellMark::LowerHalf, 1},  // insert mode
        {{21, 57}, CellMark::LowerHalf, 1},  // behind the inserted "X", on the "b"
    };
    ASSERT_EQ(seen.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(seen[i].cursor, expected[i].cursor) << "wait " << i;
        EXPECT_EQ(seen[i].mark, expected[i].mark) << "wait " << i;
        EXPECT_EQ(seen[i].marked, expected[i].marked) << "wait " << i;
    }
    // Enter ends the last wait, and its mark must go with it.
    EXPECT_TRUE(rig.marked_cells().empty());
    EXPECT_EQ(rig.row(21).substr(54, 4), "aXb ");
}

TEST(LineEditor, CursorMarkIsRemovedWhenTheInputEnds) {
    Rig rig;
    rig.at_command_prompt();
    // Without an Enter the read waits again after ab and finds the end of the input. It then ends
    // in a fault instead of returning a line, and the mark drawn for that wait must go on this way
    // out too.
    rig.burst({"ab"});
    EXPECT_EQ(fault_of([&] { (void)rig.input.read_line(""); }), FaultNumber::InputPastEndOfFile);
    EXPECT_TRUE(rig.marked_cells().empty());
}

// Which keys leave insert mode, read off the cursor mark: the whole cell in
// overwrite mode, the lower half in insert mode.
TEST(LineEditor, KeysThatLeaveInsertMode) {
    struct ModeCase {
        std::string_view name;
        PcKey key;
        CellMark mark;
    };
    const ModeCase cases[] = {
        {"Esc", esc, CellMark::Whole},
        {"Ctrl-U", ctrl('U'), CellMark::Whole},
        {"Ctrl-End", ctrl_end, CellMark::Whole},
        {"Ctrl-E", ctrl('E'), CellMark::Whole},
        {"Home", home, CellMark::Whole},
        {"End", end, CellMark::Whole},
        {"Left", left, CellMark::Whole},
        {"Right", right, CellMark::Whole},
        {"Ctrl-Left", ctrl_left, CellMark::Whole},
        {"Ctrl-Right", ctrl_right, CellMark::Whole},
        {"Ctrl-B", ctrl('B'), CellMark::Whole},
        {"Ctrl-F", ctrl('F'), CellMark::Whole},
        {"Ctrl-J", ctrl('J'), CellMark::Whole},
        {"Ins again", ins, CellMark::Whole},
        {"Backspace", backspace, CellMark::LowerHalf},
        {"Del", del, CellMark::LowerHalf},
        {"Tab", tab, CellMark::LowerHalf},
        {"Up", up, CellMark::LowerHalf},
        {"Down", down, CellMark::LowerHalf},
        {"Ctrl-G", ctrl('G'), CellMark::LowerHalf},
        {"Ctrl-L", ctrl('L'), CellMark::LowerHalf},
        {"Ctrl-Home", ctrl_home, CellMark::LowerHalf},
        {"Ctrl-PgDn", ctrl_pg_dn, CellMark::LowerHalf},
        {"Ctrl-T", ctrl('T'), CellMark::LowerHalf},
        {"F1", f1, CellMark::LowerHalf},
        {"Alt-X", alt_x, CellMark::LowerHalf},
        {"PgUp", pg_up, CellMark::LowerHalf},
        {"a dropped key", extended(200), CellMark::LowerHalf},
        {"a typed character", {'x', 45}, CellMark::LowerHalf},
    };
    for (const ModeCase& c : cases) {
        Rig rig;
        rig.at_command_prompt();
        std::vector<CellMark> marks;
        rig.keys.on_idle = [&] {
            marks.push_back(cell_mark(*rig.screen, rig.cursor().row, rig.cursor().column));
        };
        // Leaves the cursor on the e, with text on both sides, so that Backspace, Del and the
        // moves have something to act on and Right does not meet the end of the line. marks[1] is
        // taken before the key under test, marks[2] after it.
        rig.burst({"abc def", left, left, ins});
        rig.burst({c.key});
        rig.burst({enter});
        (void)rig.input.read_line("");
        ASSERT_EQ(marks.size(), 3u) << c.name;
        EXPECT_EQ(marks[1], CellMark::LowerHalf) << c.name;
        EXPECT_EQ(marks[2], c.mark) << c.name;
    }
}

// --- Ctrl-T --------------------------------------------------------------------

TEST(LineEditor, CtrlTShowsAndHidesTheFunctionKeyLine) {
    // Ten fields of eight characters: 1 to 9 with seven blanks behind them, 10 with six.
    const std::string labels =
        "1       2       3       4       5       6       7       8       9       10      ";
    ASSERT_EQ(labels.size(), 80u);
    Rig rig;
    rig.at_command_prompt();
    rig.watch([&] { return rig.row(25); });
    rig.burst({"ab", ctrl('T')});
    // Each Ctrl-T switches the line over: shown after the first, hidden after the second, shown
    // after the third. seen[i] holds row 25 before burst i, so the third state is read from the
    // screen after the call.
    rig.burst({"c", ctrl('T')});
    rig.burst({ctrl('T'), enter});
    EXPECT_EQ(rig.input.read_line(""), "abc");
    ASSERT_EQ(rig.seen.size(), 3u);
    EXPECT_EQ(rig.seen[0], std::string(80, ' '));
    EXPECT_EQ(rig.seen[1], labels);
    EXPECT_EQ(rig.idle[1], (Cursor{21, 57})) << "the text cursor stays";
    EXPECT_EQ(rig.seen[2], std::string(80, ' '));
    EXPECT_EQ(rig.row(25), labels);
    EXPECT_TRUE(rig.screen->function_key_line());
    EXPECT_EQ(rig.bells(), 0);
}

// --- the beep --------------------------------------------------------------------

TEST(LineEditor, BeepWaitsForTheTonePlayer) {
    Rig rig;
    rig.at_command_prompt();
    rig.tones.tone(70, 1.0f);
    rig.burst({up, enter});
    EXPECT_EQ(rig.input.read_line(""), "");
    EXPECT_EQ(rig.sound.events, (std::vector<std::string>{"tone 70 33", "bell"}));
    // The order of the events shows just that the tone began before the bell; this shows that it
    // had ended by then.
    EXPECT_FALSE(rig.sound.sounding_at_bell);
}

// --- break and the end of input --------------------------------------------------

TEST(LineEditor, BreakWritesBehindTheLine) {
    struct BreakCase {
        std::string_view name;
        Prompt prompt;
        Script keys;
        int row;
        std::size_t column;
        std::string shown;
    };
    const std::string text = letters(30);
    const BreakCase cases[] = {
        {"Ctrl-C at the end", Prompt::Command, {"go", ctrl_c}, 21, 55, "go*Break* "},
        {"Ctrl-C after Home", Prompt::Command, {"go", home, ctrl_c}, 21, 55, "go*Break* "},
        {"Ctrl-Break", Prompt::Command, {"go", ctrl_break}, 21, 55, "go*Break* "},
        {"keys behind the break are discarded",
         Prompt::Command,
         {"go", left, ctrl('C'), "more", enter},
         21,
         55,
         "go*Break* "},
        {"in insert mode", Prompt::Command, {"go", home, ins, ctrl_c}, 21, 55, "go*Break* "},
        {"in the value editor", Prompt::Value, {"12", ctrl_c}, 22, 53, "? 12*Break* "},
        {"a two-row line, cursor in the first row",
         Prompt::Command,
         {text, home, ctrl_c},
         22,
         1,
         text.substr(26) + "*Break* "},
    };
    for (const BreakCase& c : cases) {
        Rig rig;
        rig.at(c.prompt);
        rig.burst(c.keys);
        EXPECT_EQ(rig.read_to_break(c.prompt), EndKind::Break) << c.name;
        // The report goes behind the end of the line, not to the cursor: after Home in go it still
        // stands behind the o. For the two-row line that is row 22, although the cursor was in row
        // 21.
        EXPECT_EQ(rig.row(c.row).substr(c.column - 1, c.shown.size()), c.shown) << c.name;
        // In the case with keys behind the break, more and Enter were still in the buffer and must
        // have been thrown away.
        EXPECT_FALSE(rig.keys.key_waiting()) << c.name;
        EXPECT_TRUE(rig.marked_cells().empty()) << c.name;
        EXPECT_EQ(rig.bells(), 0) << c.name;
    }
}

TEST(LineEditor, EndOfInputIsFault62) {
    struct EndCase {
        std::string_view name;
        Prompt prompt;
        Script keys;
        std::string shown;  // from column 55
    };
    const EndCase cases[] = {
        {"nothing typed", Prompt::Command, {}, " "},
        {"typed-ahead characters are shown first", Prompt::Command, {"ab"}, "ab "},
        {"in the value editor", Prompt::Value, {"12"}, "12 "},
    };
    for (const EndCase& c : cases) {
        Rig rig;
        rig.at(c.prompt);
        rig.burst(c.keys);
        EXPECT_EQ(fault_of([&] { (void)rig.read(c.prompt); }), FaultNumber::InputPastEndOfFile) << c.name;
        // Both prompts lead to column 55, the value editor's through its question mark and blank,
        // so one column fits all the cases and the row alone differs.
        EXPECT_EQ(rig.row(c.prompt == Prompt::Value ? 22 : 21).substr(54, c.shown.size()), c.shown) << c.name;
    }
}

// --- read_item -----------------------------------------------------------------

TEST(TakeItem, OneItemOrNone) {
    struct ItemCase {
        std::string_view line;
        // No value means that the line has more than one item, which differs from an empty item:
        // an empty line gives an empty text, a single comma gives no value.
        std::optional<std::string_view> item;
    };
    // Blanks, tabs and line feeds in front are skipped; behind an unquoted item the blanks go but
    // a tab stays. A quote counts only as the first character of the item: it then protects commas
    // and blanks, the next quote ends the item, and anything but white space behind that means
    // more than one item. So "ab"" gives none, since a quote is left over, while an unclosed quote
    // takes the rest of the line.
    constexpr ItemCase cases[] = {
        {"", ""},
        {"   ", ""},
        {" \t\n ", ""},
        {"1,5", std::nullopt},
        {"a,", std::nullopt},
        {",", std::nullopt},
        {"  ,x", std::nullopt},
        {"\"x\" y", std::nullopt},
        {"\"1,5\"", "1,5"},
        {"  abc  ", "abc"},
        {"\"  abc", "  abc"},
        {"ab\"c", "ab\"c"},
        {"x\"y\"", "x\"y\""},
        {"\"x\"  ", "x"},
        {"\"x\"\t\n", "x"},
        {"\"\"", ""},
        {"\"", ""},
        {"\"ab\"\"", std::nullopt},
        {"\"a,b\",", std::nullopt},
        {"\t 12", "12"},
        {"12\t", "12\t"},
        {"a b", "a b"},
        {"  \"q\"", "q"},
        {"1e5 ", "1e5"},
    };
    for (auto [line, item] : cases) {
        const auto taken = take_item(line);
        if (item) {
            ASSERT_TRUE(taken.has_value()) << '[' << line << ']';
            EXPECT_EQ(*taken, *item) << '[' << line << ']';
        } else {
            EXPECT_FALSE(taken.has_value()) << '[' << line << "] gives " << taken.value_or("");
        }
    }
}

TEST(ReadItem, ItemsThroughTheEditor) {
    struct ReadCase {
        std::string_view name;
        Script keys;
        std::string item;
    };
    const ReadCase cases[] = {
        {"a number", {"2.5", enter}, "2.5"},           {"quoted with a comma", {"\"1,5\"", enter}, "1,5"},
        {"blanks around", {"  abc  ", enter}, "abc"},  {"an unclosed quote", {"\"  abc", enter}, "  abc"},
        {"a quote inside", {"ab\"c", enter}, "ab\"c"}, {"an empty line", {enter}, ""},
        {"Tab typed blanks only", {tab, enter}, ""},
    };
    for (const ReadCase& c : cases) {
        Rig rig;
        rig.at_value_prompt();
        rig.burst(c.keys);
        EXPECT_EQ(rig.input.read_item(""), c.item) << c.name;
        // Row 23 means that the line was taken at the first go; after being asked again the cursor
        // ends in row 24.
        EXPECT_EQ(rig.cursor(), (Cursor{23, 1})) << c.name;
        EXPECT_EQ(rig.row(24), std::string(80, ' ')) << c.name << ": no Redo from start";
    }
}

TEST(ReadItem, MoreThanOneItemIsAskedAgain) {
    for (std::string_view refused : {"1,5", "a,", ",", "\"x\" y"}) {
        Rig rig;
        rig.at_value_prompt();
        rig.burst({std::string(refused), enter});
        rig.burst({"7", enter});
        EXPECT_EQ(rig.input.read_item(""), "7") << refused;
        // The message is written in row 24, one empty row below the first answer. Its own line end
        // and the Enter after 7 scroll once each, which lifts it to row 22.
        EXPECT_EQ(rig.row(22).substr(0, 16), "Redo from start ") << refused;
    }
}

TEST(ReadItem, RedoFromStartLayout) {
    Rig rig;
    rig.at_value_prompt();
    // Four rows of 80 characters in one string: row 21 starts at index 0, row 22 at 80, row 23 at
    // 160 and row 24 at 240.
    rig.watch([&] { return rig.row(21) + rig.row(22) + rig.row(23) + rig.row(24); });
    rig.burst({"1,5", enter});
    rig.burst({"7", enter});
    EXPECT_EQ(rig.input.read_item(""), "7");
    ASSERT_EQ(rig.idle.size(), 2u);
    // The second "?" and blank in row 24, after one scroll; typing starts in
    // column 3.
    EXPECT_EQ(rig.idle[1], (Cursor{24, 3}));
    const std::string& asked_again = rig.seen[1];  // rows 21 to 24
    EXPECT_EQ(asked_again.substr(39, 19), "New value is:? 1,5 ");
    EXPECT_EQ(asked_again.substr(80, 80), std::string(80, ' '));
    EXPECT_EQ(asked_again.substr(160, 80), pad("Redo from start", 80));
    EXPECT_EQ(asked_again.substr(240), pad("? ", 80));
    // The line end after "7" scrolls once more.
    EXPECT_EQ(rig.row(20).substr(39, 19), "New value is:? 1,5 ");
    EXPECT_EQ(rig.row(22), pad("Redo from start", 80));
    EXPECT_EQ(rig.row(23), pad("? 7", 80));
    EXPECT_EQ(rig.row(24), std::string(80, ' '));
    EXPECT_EQ(rig.cursor(), (Cursor{24, 1}));
}

TEST(ReadItem, NewLineAfterRedoStartsInOverwriteMode) {
    Rig rig;
    rig.at_value_prompt();
    // The refused line is left in insert mode. If that lasted, ab, Home and X would give Xab; Xb
    // shows that the second line began in overwrite mode.
    rig.burst({ins, "1,5", enter});
    rig.burst({"ab", home, "X", enter});
    EXPECT_EQ(rig.input.read_item(""), "Xb");
}

TEST(ReadItem, CtrlCEndsTheProgramNotTheItem) {
    Rig rig;
    rig.at_value_prompt();
    // 12 would be a whole item by itself, yet the break gives the caller nothing, and the Enter
    // behind it is not read as an answer.
    rig.burst({"12", ctrl_c, enter});
    EXPECT_EQ(rig.read_to_break(Prompt::Value), EndKind::Break);
    EXPECT_EQ(rig.row(22).substr(39, 24), "New value is:? 12*Break*");
}

// --- the control table ---------------------------------------------------------

TEST(ControlTable, EditingCodesOfTypedControlCharacters) {
    // Codes missing here, such as 1, 4 and 26, are typed into the line. The same number can mean
    // something else when it comes from an extended key: Ctrl-PgDn has editing code 26 and beeps,
    // while Ctrl-Z, character 26, is typed.
    const std::vector<int> editing = {2, 3, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 18, 20, 21, 28, 29, 30, 31};
    for (int c = 1; c < 32; ++c) {
        const auto code = control_editing_code(static_cast<std::uint8_t>(c));
        // 27 is not in the list, because it is compared with a named code instead of its own
        // number.
        if (c == 27) {
            EXPECT_EQ(code, std::optional(EditingCode::EraseLine)) << "Esc";
        } else if (std::find(editing.begin(), editing.end(), c) != editing.end()) {
            EXPECT_EQ(code, std::optional(static_cast<EditingCode>(c))) << c;
        } else {
            EXPECT_FALSE(code.has_value()) << c << " is typed into the line";
        }
    }
}

TEST(ControlTable, WordCharacters) {
    // All 256 codes are tried, since char may be signed and codes from 128 up then arrive as
    // negative values. They separate words, as does the underscore.
    for (int c = 0; c < 256; ++c) {
        const bool expected = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        EXPECT_EQ(is_word_character(static_cast<char>(c)), expected) << c;
    }
}

}  // namespace
}  // namespace talwern
