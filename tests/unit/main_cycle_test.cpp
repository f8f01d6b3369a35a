// Whole sessions of the program on a fake host: keys typed in batches (each
// batch arrives when the program waits for a key and has none), the final
// screen taken before the start mode returns, and what went to standard
// output. Each run ends once the keys run out: at a line read that is the
// fault "Input past end of file", at a key poll the end of input.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <regex>
#include <string>

#include "core/program.hpp"
#include "fake_host.hpp"

namespace talwern {
namespace {

struct FinalScreen : testing::FakeDisplay {
    std::vector<std::string> rows;  // 1-based: rows[0] is unused
    std::size_t lit = 0;
    ScreenMode mode = ScreenMode::Text80;
    std::pair<int, int> cursor;
    void final_screen(const Screen& s) override {
        rows.assign(1, "");
        for (int row = 1; row <= 25; ++row) rows.push_back(s.text_row(row));
        lit = 0;
        for (int y = 7; y <= 215; ++y)
            for (int x = 62; x <= 488; ++x) lit += s.pixel(x, y) ? 1 : 0;
        mode = s.mode();
        cursor = {s.cursor_row(), s.cursor_column()};
    }
    // Columns `from` (1-based) onwards of a row.
    [[nodiscard]] std::string at(int row, int column, std::size_t length) const {
        return rows[static_cast<std::size_t>(row)].substr(static_cast<std::size_t>(column - 1), length);
    }
};

struct Session {
    VirtualClock clock;
    ScriptedKeys keys;
    testing::RecordedSound sound;
    testing::CollectedStreams streams;
    FinalScreen display;
    Host host{keys, clock, sound, streams, display};
    ProgramOutcome outcome;

    explicit Session(std::initializer_list<std::string> typed, bool console = false)
        : keys(testing::batches(typed), clock) {
        streams.console = console;
        outcome = run_talwern(host);
    }
    [[nodiscard]] bool ended_by(FaultNumber number) const {
        return outcome.kind == EndKind::Fault && outcome.fault == number;
    }
    [[nodiscard]] bool reported(std::string_view message) const {
        return std::regex_match(streams.output,
                                std::regex("\r\n" + std::string(message) +
                                           " in module TALWERN  at address [0-9A-F]{4}:[0-9A-F]{4}\r\n"));
    }
    // Pixels lit inside the frame where no tick reaches: rows 7 to 215, columns 62 to 488.
    [[nodiscard]] std::size_t points() const { return display.lit; }
};

TEST(MainCycle, StartScreen) {
    Session s({});
    EXPECT_TRUE(s.ended_by(FaultNumber::InputPastEndOfFile));
    EXPECT_EQ(s.outcome.exit_status, 0);
    EXPECT_TRUE(s.reported("Input past end of file")) << s.streams.output;
    EXPECT_EQ(s.display.at(21, 4, 33), "Xlow=-2.000000,   Xhigh= 0.250000");
    EXPECT_EQ(s.display.at(22, 4, 33), "Ylow=-4.000000,   Yhigh= 4.000000");
    EXPECT_EQ(s.display.at(23, 4, 34), "  npts=    150    from=  50 to= 75");
    EXPECT_EQ(s.display.at(21, 40, 16), "item to change: ");
    EXPECT_EQ(s.display.cursor, (std::pair{21, 55})) << "the fault comes from inside the line read";
    EXPECT_EQ(s.display.mode, ScreenMode::GraphicsHerc);
    EXPECT_EQ(s.display.switches, (std::vector<ScreenMode>{ScreenMode::GraphicsHerc, ScreenMode::Text80}));
}

TEST(MainCycle, TheStopCommand) {
    for (const char* word : {"stop\n", "end\n", "QUIT\n", "  finish \n"}) {
        Session s({word});
        EXPECT_EQ(s.outcome.kind, EndKind::Stop) << word;
        EXPECT_TRUE(std::regex_match(
            s.streams.output,
            std::regex("\r\n\r\nSTOP in module TALWERN  at address [0-9A-F]{4}:[0-9A-F]{4}\r\n")))
            << s.streams.output;
    }
}

TEST(MainCycle, StopAtTheConsoleReportsOnTheScreenAndPrompts) {
    Session s({"stop\n", "k"}, true);
    EXPECT_EQ(s.outcome.kind, EndKind::Stop);
    EXPECT_TRUE(s.streams.output.empty());
    // Enter left the cursor in row 22; the two line ends put the report in
    // row 24, and the three line ends after it scroll it up to row 21.
    EXPECT_TRUE(std::regex_match(
        s.display.rows[21], std::regex("STOP in module TALWERN  at address [0-9A-F]{4}:[0-9A-F]{4} {36}")))
        << s.display.rows[21];
    EXPECT_EQ(s.display.rows[23], "Hit any key to return to system" + std::string(49, ' '));
    EXPECT_EQ(s.display.cursor, (std::pair{24, 1}));
}

struct EditCase {
    const char* typed;
    int row, column;
    const char* shown;
};
const EditCase edit_cases[] = {
    {"xhigh\n0.5\n", 21, 4, "Xlow=-2.000000,   Xhigh= 0.500000"},
    {"xhigh\n\n", 21, 4, "Xlow=-2.000000,   Xhigh= 0.250000"},
    {"xhigh\n0\n", 21, 4, "Xlow=-2.000000,   Xhigh= 0.250000"},
    {"xhigh\nabc\n", 21, 4, "Xlow=-2.000000,   Xhigh= 0.250000"},
    {"xlo\n-1.5\n", 21, 4, "Xlow=-1.500000,   Xhigh= 0.250000"},
    {"ymin\n-3\n", 22, 4, "Ylow=-3.000000,   Yhigh= 4.000000"},
    {"yh\n2\n", 22, 4, "Ylow=-4.000000,   Yhigh= 2.000000"},
    {"npts\n200.4\n", 23, 4, "  npts=    200    from=  50 to= 75"},
    {"n\n1000\n", 23, 4, "  npts=  1,000    from=  50 to= 75"},
    {"first\n10\n", 23, 4, "  npts=    150    from=  10 to= 75"},
    {"until\n75\n", 23, 4, "  npts=    150    from=  50 to= 75"},
    {"last\n-5\n", 23, 4, "  npts=    150    from=  50 to= -5"},
};

TEST(MainCycle, EditsOfEachKind) {
    for (const EditCase& c : edit_cases) {
        Session s({c.typed});
        EXPECT_TRUE(s.ended_by(FaultNumber::InputPastEndOfFile)) << c.typed;
        EXPECT_EQ(s.display.at(c.row, c.column, std::string_view(c.shown).size()), c.shown) << c.typed;
    }
}

TEST(MainCycle, RangeEditsRelabelTheAxes) {
    Session s({"xhigh\n0.5\n"});
    EXPECT_EQ(s.display.at(18, 52, 9), " 0.500000");
    EXPECT_EQ(s.display.at(18, 2, 9), "-2.000000");
}

TEST(MainCycle, ValueEditorDialogue) {
    // Ended by the input's end while the value editor waits for its answer.
    Session s({"npts\n"});
    EXPECT_TRUE(s.ended_by(FaultNumber::InputPastEndOfFile));
    EXPECT_EQ(s.display.at(20, 40, 14), "Modifying npts");
    EXPECT_EQ(s.display.at(21, 40, 23), "old value = %150.000000");
    EXPECT_EQ(s.display.at(22, 40, 15), "New value is:? ");
}

TEST(MainCycle, FaultsTheUserCanReach) {
    struct Case {
        std::initializer_list<std::string> typed;
        FaultNumber fault;
        const char* message;
    };
    const Case cases[] = {
        {{"npts\n0.4\n"}, FaultNumber::DivisionByZero, "Division by zero"},
        {{"npts\n40000\n"}, FaultNumber::Overflow, "Overflow"},
        {{"xhigh\n-2\n"}, FaultNumber::IllegalFunctionCall, "Illegal function call"},
        {{"xhigh\n1\n", "go\n"}, FaultNumber::Overflow, "Overflow"},
        {{"xlow\n1e400\n"}, FaultNumber::Overflow, "Overflow"},
        {{"xlow\n1.5%\n"}, FaultNumber::TypeMismatch, "Type mismatch"},
    };
    for (const Case& c : cases) {
        Session s(c.typed);
        EXPECT_TRUE(s.ended_by(c.fault)) << *c.typed.begin();
        EXPECT_TRUE(s.reported(c.message)) << s.streams.output;
    }
}

TEST(MainCycle, DivisionByZeroComesBeforeAnyStatusLine) {
    Session s({"npts\n0.4\n"});
    EXPECT_EQ(s.display.at(23, 4, 34), "  npts=    150    from=  50 to= 75") << "the old line stays";
}

TEST(MainCycle, SweepsAccumulateUntilTheRangeChanges) {
    Session one({"go\n"});
    EXPECT_EQ(one.outcome.kind, EndKind::Fault);
    const std::size_t first = one.points();
    EXPECT_GT(first, 500u);

    Session two({"go\n", "npts\n75\n", "go\n"});
    EXPECT_GT(two.points(), first) << "the second sweep adds its points";

    Session erased({"go\n", "xlow\n-2\n"});
    EXPECT_EQ(erased.points(), 0u)
        << "an edit of a range field redraws the plot empty, even with the same value";
    Session kept({"go\n", "from\n49\n"});
    EXPECT_EQ(kept.points(), first) << "an edit of npts, from or to keeps the plot";
}

TEST(MainCycle, TheHelpPageCostsThePoints) {
    Session s({"go\n", "help\nx"});
    EXPECT_EQ(s.points(), 0u);
    EXPECT_EQ(s.display.switches, (std::vector<ScreenMode>{ScreenMode::GraphicsHerc, ScreenMode::Text80,
                                                           ScreenMode::GraphicsHerc, ScreenMode::Text80}));
    EXPECT_EQ(s.display.at(21, 4, 33), "Xlow=-2.000000,   Xhigh= 0.250000");
}

TEST(MainCycle, UnknownWordsBlankTheDialogue) {
    // Codes from 128 up are letters of their own, never blanks: "go" with one
    // of them before or behind it is no command word.
    for (const char* word : {"x low\n", "xlow2\n", "\n", "   \n", "go\xe9\n", "\xa0go\n", "STOP\xff\n"}) {
        Session s({word});
        EXPECT_TRUE(s.ended_by(FaultNumber::InputPastEndOfFile)) << word;
        EXPECT_EQ(s.display.at(20, 40, 39), std::string(39, ' ')) << word;
        EXPECT_EQ(s.display.at(22, 40, 39), std::string(39, ' ')) << word;
        EXPECT_EQ(s.display.at(21, 40, 16), "item to change: ") << word;
    }
}

// The rows' keywords as the guide lists them, with what each row does that
// a user can see: an edit's label and the old value of its parameter while
// the editor waits, a sweep's points and its tone, the stop report, a
// redraw's empty plot, the help page's two mode switches.
enum class Effect { Edit, Run, Stop, Redraw, Help };
struct KeywordRow {
    std::initializer_list<const char*> keywords;
    Effect effect;
    const char* label = "";
    const char* old_value = "";
};
const KeywordRow keyword_rows[] = {
    {{"xl", "xlo", "xlow", "xmin"}, Effect::Edit, "Modifying Xlow", "old value = -2.000000"},
    {{"xh", "xhi", "xhigh", "xmax"}, Effect::Edit, "Modifying Xhigh", "old value =  0.250000"},
    {{"yl", "ylo", "ylow", "ymin"}, Effect::Edit, "Modifying Ylow", "old value = -4.000000"},
    {{"yh", "yhi", "yhigh", "ymax"}, Effect::Edit, "Modifying Yhigh", "old value =  4.000000"},
    {{"go", "start", "begin", "plot", "graph", "run", "execute"}, Effect::Run},
    {{"end", "quit", "finish", "stop"}, Effect::Stop},
    {{"n", "num", "npt", "npts", "number"}, Effect::Edit, "Modifying npts", "old value = %150.000000"},
    {{"to", "until", "last"}, Effect::Edit, "Modifying TO", "old value = 75.000000"},
    {{"from", "first"}, Effect::Edit, "Modifying FROM", "old value = 50.000000"},
    {{"clear", "cls", "new"}, Effect::Redraw},
    {{"help", "?"}, Effect::Help},
};

// The word as typed: as listed, or in capitals between blanks, which the
// prompt folds and trims away.
std::string typed_as(std::string_view keyword, bool shouted) {
    std::string word(keyword);
    if (!shouted) return word + "\n";
    for (char& c : word) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return "  " + word + " \n";
}

void expect_effect(const KeywordRow& row, const std::string& word) {
    switch (row.effect) {
        case Effect::Edit: {
            Session s({word});
            EXPECT_TRUE(s.ended_by(FaultNumber::InputPastEndOfFile)) << word;
            EXPECT_EQ(s.display.at(20, 40, 39),
                      std::string(row.label).append(39 - std::strlen(row.label), ' '))
                << word;
            EXPECT_EQ(s.display.at(21, 40, std::strlen(row.old_value)), row.old_value) << word;
            EXPECT_EQ(s.display.at(22, 40, 15), "New value is:? ") << word;
            break;
        }
        case Effect::Run: {
            Session s({word});
            EXPECT_GT(s.points(), 500u) << word;
            EXPECT_EQ(s.sound.events, (std::vector<std::string>{"tone 70 33", "silence"})) << word;
            EXPECT_TRUE(s.ended_by(FaultNumber::InputPastEndOfFile)) << word;
            break;
        }
        case Effect::Stop: {
            Session s({word});
            EXPECT_EQ(s.outcome.kind, EndKind::Stop) << word;
            break;
        }
        case Effect::Redraw: {
            Session s({"go\n", word});
            EXPECT_EQ(s.points(), 0u) << word;
            EXPECT_EQ(s.display.switches.size(), 2u) << word << ": the redraw switches no mode";
            EXPECT_TRUE(s.ended_by(FaultNumber::InputPastEndOfFile)) << word;
            break;
        }
        case Effect::Help: {
            Session s({word + "x"});  // the page polls: its key is typed ahead
            EXPECT_EQ(s.display.switches,
                      (std::vector<ScreenMode>{ScreenMode::GraphicsHerc, ScreenMode::Text80,
                                               ScreenMode::GraphicsHerc, ScreenMode::Text80}))
                << word;
            EXPECT_TRUE(s.ended_by(FaultNumber::InputPastEndOfFile)) << word;
            break;
        }
    }
}

TEST(MainCycle, EveryKeywordOfEveryRow) {
    for (const KeywordRow& row : keyword_rows) {
        for (const char* keyword : row.keywords) {
            expect_effect(row, typed_as(keyword, false));
            expect_effect(row, typed_as(keyword, true));
        }
    }
}

TEST(MainCycle, BreakAtThePromptAfterGo) {
    Session s({"go\x03"}, true);
    EXPECT_EQ(s.outcome.kind, EndKind::Break);
    EXPECT_EQ(s.display.at(21, 55, 9), "go*Break*");
}

}  // namespace
}  // namespace talwern
