// The window's own additions that need no window: its command line, the
// help page's waiting polls, and the recording of a session as a key
// script that replays the program's reads exactly.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "host/headless/script.hpp"
#include "host/headless/scripted_keys.hpp"
#include "host/headless/virtual_clock.hpp"
#include "host/sdl/key_queue.hpp"
#include "host/sdl/options.hpp"
#include "host/sdl/session_recorder.hpp"

namespace talwern {
namespace {

using namespace std::chrono_literals;

// --- the command line ---------------------------------------------------------------------------

struct OptionsCase {
    std::vector<std::string_view> arguments;
    OptionsAction action;
    WindowOptions options;
    std::string_view error;
};

TEST(WindowOptions, EachOptionAndEachMistake) {
    const OptionsCase cases[] = {
        {{}, OptionsAction::Run, {}, ""},
        {{"--fullscreen", "--scale", "sharp", "--palette=green", "--record", "s.keys"},
         OptionsAction::Run,
         {true, Scaling::Sharp, Palette::Green, "s.keys"},
         ""},
        {{"--scale=integer", "--palette", "white"},
         OptionsAction::Run,
         {false, Scaling::Integer, Palette::White, ""},
         ""},
        {{"--palette", "amber", "--help", "--bogus"}, OptionsAction::Help, {}, ""},
        {{"--version"}, OptionsAction::Version, {}, ""},
        {{"--bogus"}, OptionsAction::Error, {}, "unknown option '--bogus'"},
        {{"-x"}, OptionsAction::Error, {}, "unknown option '-x'"},
        {{"keys.txt"}, OptionsAction::Error, {}, "unexpected argument 'keys.txt'"},
        {{"--scale"}, OptionsAction::Error, {}, "--scale needs a value: integer or sharp"},
        {{"--scale", "big"}, OptionsAction::Error, {}, "unknown scaling 'big': integer or sharp"},
        {{"--palette=blue"}, OptionsAction::Error, {}, "unknown palette 'blue': amber, green or white"},
        {{"--record"}, OptionsAction::Error, {}, "--record needs a file name"},
        {{"--record="}, OptionsAction::Error, {}, "--record needs a file name"},
        {{"--scaled"}, OptionsAction::Error, {}, "unknown option '--scaled'"},
    };
    for (const OptionsCase& c : cases) {
        std::string line;
        for (const std::string_view argument : c.arguments) line += std::string(argument) + " ";
        const ParsedOptions parsed = parse_window_options(c.arguments);
        EXPECT_EQ(parsed.action, c.action) << line;
        EXPECT_EQ(parsed.error, c.error) << line;
        if (c.action != OptionsAction::Run) continue;
        EXPECT_EQ(parsed.options.fullscreen, c.options.fullscreen) << line;
        EXPECT_EQ(parsed.options.scaling, c.options.scaling) << line;
        EXPECT_EQ(parsed.options.palette, c.options.palette) << line;
        EXPECT_EQ(parsed.options.record_path, c.options.record_path) << line;
    }
}

// --- the help page's polls --------------------------------------------------------------------------

TEST(WindowKeyQueue, WhilePollsWaitAPollBlocksForTheKey) {
    KeyQueue keys(KeyQueue::Discard::DropsKeys);
    EXPECT_EQ(keys.take_key(false).status, KeyStatus::None);
    keys.polls_wait_for_key(true);
    std::thread typist([&] {
        std::this_thread::sleep_for(50ms);
        keys.push({'q', 16});
    });
    const KeyRead read = keys.take_key(false);
    typist.join();
    EXPECT_EQ(read.status, KeyStatus::Key);
    EXPECT_EQ(read.key, (PcKey{'q', 16}));
    // The close ends such a wait too, and off again a poll answers at once.
    std::thread closer([&] {
        std::this_thread::sleep_for(50ms);
        keys.close();
    });
    EXPECT_EQ(keys.take_key(false).status, KeyStatus::Closed);
    closer.join();
    keys.polls_wait_for_key(false);
    EXPECT_EQ(keys.take_key(false).status, KeyStatus::Closed);
}

// --- the recording ----------------------------------------------------------------------------------

class TextRecorder final : public SessionRecorder {
public:
    std::string text;

private:
    void write(std::string_view piece) override { text += piece; }
};

// One step of the program's side of a session, with the keys the user
// types before it (`typed`) or while it waits (`typed_later`, for a read
// that waits and finds nothing).
enum class Read : std::uint8_t { Poll, Wait, Waiting, Discard };
struct Step {
    Read read;
    std::string_view typed = "";
    std::string_view typed_later = "";
};

struct Answer {
    KeyStatus status;
    PcKey key;
    bool waiting;
    friend bool operator==(const Answer&, const Answer&) = default;
};

PcKey key_of(char c) { return key_of_byte(static_cast<std::uint8_t>(c)); }

// The program's reads in the window, with the keys arriving as `steps`
// say; returns their answers and the script recorded.
std::vector<Answer> run_in_window(const std::vector<Step>& steps, std::string& script) {
    KeyQueue keys(KeyQueue::Discard::DropsKeys);
    TextRecorder recorder;
    keys.record_to(&recorder);
    std::vector<Answer> answers;
    for (const Step& step : steps) {
        for (const char c : step.typed) keys.push(key_of(c));
        std::thread later;
        if (!step.typed_later.empty())
            later = std::thread([&keys, &step] {
                std::this_thread::sleep_for(30ms);
                for (const char c : step.typed_later) keys.push(key_of(c));
            });
        Answer answer{KeyStatus::None, {}, false};
        switch (step.read) {
            case Read::Poll:
            case Read::Wait: {
                const KeyRead read = keys.take_key(step.read == Read::Wait);
                answer.status = read.status;
                answer.key = read.key;
                break;
            }
            case Read::Waiting: answer.waiting = keys.key_waiting(); break;
            case Read::Discard: keys.discard_keys(); break;
        }
        if (later.joinable()) later.join();
        answers.push_back(answer);
    }
    script = recorder.text;
    return answers;
}

// The same reads answered by the recorded script in the headless runner.
std::vector<Answer> run_replayed(const std::vector<Step>& steps, const std::string& script) {
    VirtualClock clock;
    ScriptedKeys keys(parse_key_script(script), clock);
    std::vector<Answer> answers;
    for (const Step& step : steps) {
        Answer answer{KeyStatus::None, {}, false};
        switch (step.read) {
            case Read::Poll:
            case Read::Wait: {
                const KeyRead read = keys.take_key(step.read == Read::Wait);
                answer.status = read.status;
                answer.key = read.key;
                break;
            }
            case Read::Waiting: answer.waiting = keys.key_waiting(); break;
            case Read::Discard: keys.discard_keys(); break;
        }
        answers.push_back(answer);
    }
    return answers;
}

// Each session ends with its last key: past it, the replayed script has
// run out, which is the end of a redirected input.
struct SessionCase {
    std::string_view name;
    std::vector<Step> steps;
    std::string_view script;
};

TEST(WindowRecording, TheScriptAnswersEveryReadAsTheWindowDid) {
    const SessionCase cases[] = {
        {"typed ahead into a line",
         {{Read::Wait, "go\r"}, {Read::Waiting}, {Read::Wait}, {Read::Wait}},
         "go\n"},
        {"a line waited for key by key",
         {{Read::Wait, "", "g"}, {Read::Waiting}, {Read::Wait, "", "o"}, {Read::Wait, "", "\r"}},
         "{idle}g{idle}o{idle}\n"},
        {"a key that stops a sweep after three empty polls",
         {{Read::Wait, "go\r"},
          {Read::Wait},
          {Read::Wait},
          {Read::Poll},
          {Read::Poll},
          {Read::Poll},
          {Read::Poll, "x"},
          {Read::Poll},
          {Read::Wait, "", "s"}},
         "go\n{polls 3}x{idle}s"},
        {"a key found at the sweep's first poll",
         {{Read::Wait, "go\rx"}, {Read::Wait}, {Read::Wait}, {Read::Poll}},
         "go\nx"},
        {"none waiting, then the key came before the wait",
         {{Read::Wait, "a"}, {Read::Waiting}, {Read::Wait, "b"}},
         "a{idle}b"},
        {"a key typed after a discard",
         {{Read::Wait, "a"},
          {Read::Discard, "zz"},
          {Read::Poll, "b"},
          {Read::Discard},
          {Read::Poll},
          {Read::Wait, "", "c"}},
         "a{polls 0}b{idle}c"},
    };
    for (const SessionCase& c : cases) {
        std::string script;
        const std::vector<Answer> window = run_in_window(c.steps, script);
        EXPECT_EQ(script, c.script) << c.name;
        const std::vector<Answer> replayed = run_replayed(c.steps, script);
        ASSERT_EQ(replayed.size(), window.size()) << c.name;
        for (std::size_t i = 0; i < window.size(); ++i) {
            EXPECT_EQ(replayed[i].status, window[i].status) << c.name << ", read " << i;
            EXPECT_EQ(replayed[i].key, window[i].key) << c.name << ", read " << i;
            EXPECT_EQ(replayed[i].waiting, window[i].waiting) << c.name << ", read " << i;
        }
    }
}

// The file is written as the session goes, so that a window closed or a
// process ended by a signal loses nothing: every piece is in the file as
// soon as the program has taken its key.
TEST(WindowRecording, EachKeyIsInTheFileAtOnce) {
    const std::string path = ::testing::TempDir() + "/talwern-recording.keys";
    std::string error;
    FileRecorder recorder(path, error);
    ASSERT_TRUE(recorder.is_open()) << error;
    const auto file_text = [&] {
        std::FILE* file = std::fopen(path.c_str(), "rb");
        std::string text;
        char buffer[256];
        std::size_t got = 0;
        while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, got);
        std::fclose(file);
        return text;
    };
    recorder.waiting();
    EXPECT_EQ(file_text(), "{idle}");
    recorder.key_taken({'{', 26}, true, 0);
    recorder.key_taken({0, 59}, false, 12);
    EXPECT_EQ(file_text(), "{idle}{{{polls 12}{F1}");

    std::string no_error;
    FileRecorder nowhere(::testing::TempDir() + "/no-such-folder/x.keys", no_error);
    EXPECT_FALSE(nowhere.is_open());
    EXPECT_NE(no_error.find("cannot write "), std::string::npos) << no_error;
}

}  // namespace
}  // namespace talwern
