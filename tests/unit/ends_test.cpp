/*
 * Checks what a run leaves behind when it ends: the report of a fault, a stop or a break, and the
 * closing step that silences the sound, returns the screen to text mode and, for some ends at the
 * console, waits for a key. Tests call the report writers or end_program directly on fake
 * services, then read the output, screen, sound, clock or remaining keys. Fault reports go to the
 * screen at the console and to standard output otherwise, so the console flag decides where a test
 * looks.
 */
#include "services/ends/ends.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <regex>

#include "fake_host.hpp"
#include "services/keyboard/keyboard.hpp"
#include "services/screen/screen.hpp"
#include "services/tones/tone_player.hpp"

namespace talwern {
namespace {

// The console flag is set only after the services are built, so they have to ask the streams when
// they write and not keep an earlier answer. Starting in graphics mode gives end_program a mode to
// undo, which the Text80 checks rely on.
struct Tail : testing::ProgramParts {
    explicit Tail(bool console, std::string_view typed = "") : ProgramParts(typed) {
        fake.streams.console = console;
        screen->set_mode(ScreenMode::GraphicsHerc);
    }
};

TEST(Ends, FaultReportToRedirectedOutput) {
    Tail t(false, "x");
    t.ends.write_fault_report(RunFault(FaultNumber::Overflow, {0x1F3A, 0x0C93}));
    EXPECT_EQ(t.fake.streams.output, "\r\nOverflow in module TALWERN  at address 1F3A:0C93\r\n");
    t.tones.tone(70, 1.0f);
    t.ends.end_program(EndKind::Fault);
    EXPECT_EQ(t.fake.streams.output, "\r\nOverflow in module TALWERN  at address 1F3A:0C93\r\n")
        << "no key prompt";
    EXPECT_EQ(t.fake.sound.events.back(), "silence");
    EXPECT_EQ(t.screen->mode(), ScreenMode::Text80);
}

TEST(Ends, EveryMessageWithItsNumber) {
    const std::pair<FaultNumber, const char*> messages[] = {
        {FaultNumber::IllegalFunctionCall, "Illegal function call"},
        {FaultNumber::Overflow, "Overflow"},
        {FaultNumber::DivisionByZero, "Division by zero"},
        {FaultNumber::TypeMismatch, "Type mismatch"},
        {FaultNumber::InputPastEndOfFile, "Input past end of file"},
    };
    for (auto [number, message] : messages) {
        Tail t(false);
        // The offset 0x0001 shows that the address is padded to four digits.
        t.ends.write_fault_report(RunFault(number, {0xABCD, 0x0001}));
        EXPECT_EQ(t.fake.streams.output,
                  std::string("\r\n") + message + " in module TALWERN  at address ABCD:0001\r\n");
    }
}

TEST(Ends, StopReport) {
    Tail t(false);
    const Here where = Here::current();
    // Stays empty if raise_stop returns without throwing; the assertion below then ends the test
    // before the value is read.
    std::optional<ProgramEnd> end;
    try {
        raise_stop(where);
    } catch (const ProgramEnd& e) {
        end = e;
    }
    ASSERT_TRUE(end);
    EXPECT_EQ(end->kind, EndKind::Stop);
    EXPECT_EQ(end->address.segment, ProgramAddress::of(where).segment);
    EXPECT_EQ(end->address.offset, ProgramAddress::of(where).offset);
    EXPECT_TRUE(t.fake.streams.output.empty()) << "the report waits for the top of the run";
    t.ends.write_end_report(*end);
    // The digits depend on the captured place, so only their form is fixed. regex_match has to
    // cover the whole output, including the two line breaks in front, where a fault report has
    // one.
    EXPECT_TRUE(std::regex_match(
        t.fake.streams.output,
        std::regex("\r\n\r\nSTOP in module TALWERN  at address [0-9A-F]{4}:[0-9A-F]{4}\r\n")))
        << t.fake.streams.output;
}

TEST(Ends, ConsoleReportOnTheScreenThenTheKeyPrompt) {
    Tail t(true, "typed ahead");
    // From row 21 the report's leading line break puts it on row 22, and its closing one leaves
    // the cursor on row 23.
    t.screen->locate(21, 55);
    t.ends.write_fault_report(RunFault(FaultNumber::DivisionByZero, {0x0012, 0x00AB}));
    EXPECT_TRUE(t.fake.streams.output.empty());
    const std::string report = "Division by zero in module TALWERN  at address 0012:00AB";
    EXPECT_EQ(t.screen->text_row(22).substr(0, report.size()), report);
    EXPECT_EQ(t.screen->cursor_row(), 23);

    // Keys typed before the prompt do not dismiss it; the wait then takes
    // the next key, which the script here does not have: the end of input
    // cuts the wait short.
    t.ends.end_program(EndKind::Fault);
    EXPECT_TRUE(t.fake.keys.run_out());
    EXPECT_GE(t.fake.clock.now_ns(), 200'000'000) << "the pause before the prompt's wait";
    EXPECT_EQ(t.screen->mode(), ScreenMode::Text80);
}

TEST(Ends, KeyPromptOnlyForTheEndsThatAskAndAtTheConsole) {
    struct Case {
        EndKind kind;
        bool console;
        bool prompt;
    };
    const Case cases[] = {
        {EndKind::Fault, true, true},       {EndKind::Stop, true, true},    {EndKind::Break, true, true},
        {EndKind::EndOfInput, true, false}, {EndKind::Fault, false, false}, {EndKind::Stop, false, false},
    };
    for (const Case& c : cases) {
        Tail t(c.console);
        t.screen->locate(10, 1);
        t.ends.end_program(c.kind);
        // At the console the prompt shows as the 0.2 s pause on the virtual clock; with redirected
        // output it would show as text in the stream.
        const bool prompted = c.console ? t.fake.clock.now_ns() >= 200'000'000
                                        : t.fake.streams.output.find("Hit any key") != std::string::npos;
        EXPECT_EQ(prompted, c.prompt) << end_kind_name(c.kind) << " console " << c.console;
    }
}

TEST(Ends, AnyKeyDismissesTheKeyPrompt) {
    // A key the program has no use for (an unknown extended key), typed
    // when the prompt waits, still ends the wait; the keys after it are not
    // taken.
    Tail t(true, "{idle}{Ext 250}a");
    t.ends.end_program(EndKind::Stop);
    EXPECT_EQ(testing::keys_left(t.fake.keys), "a");
}

TEST(Ends, BreakDiscardsKeysAndWritesBreak) {
    Tail t(false, "abc");
    std::optional<EndKind> end;
    try {
        raise_break();
    } catch (const ProgramEnd& e) {
        end = e.kind;
        t.ends.write_end_report(e);
    }
    EXPECT_EQ(end, EndKind::Break);
    // All three keys were waiting when the break came and have to be gone once its report is
    // written.
    EXPECT_TRUE(t.fake.keys.run_out());
    EXPECT_EQ(t.fake.streams.output, "*Break*");
}

TEST(Ends, OnlyTheStopAndABreakHaveAnEndReport) {
    for (EndKind kind : {EndKind::EndOfInput, EndKind::HostClosed}) {
        Tail t(false, "abc");
        t.ends.write_end_report(ProgramEnd{kind});
        EXPECT_TRUE(t.fake.streams.output.empty()) << end_kind_name(kind);
        EXPECT_EQ(testing::keys_left(t.fake.keys), "abc") << end_kind_name(kind);
    }
}

TEST(Ends, StartFailure) {
    testing::CollectedStreams streams;
    // Takes the streams alone, so it needs none of the services a Tail builds.
    write_start_failure(streams, "Out of memory");
    EXPECT_EQ(streams.output, "\r\nOut of memory\r\n");
}

}  // namespace
}  // namespace talwern
