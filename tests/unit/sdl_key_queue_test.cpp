// The window's keyboard buffer: the help page's waiting polls, and the
// reads it tells the recording of, whose script replays every read the
// program made in the window exactly.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "backends/sdl/key_queue.hpp"
#include "host_common/key_script/script.hpp"
#include "host_common/key_script/scripted_keys.hpp"
#include "host_common/key_script/session_recorder.hpp"
#include "host_common/key_script/virtual_clock.hpp"
#include "services/keyboard/keyboard.hpp"
#include "services/keyboard/line_input.hpp"
#include "services/screen/screen.hpp"
#include "services/tones/tone_player.hpp"

namespace talwern {
namespace {

using namespace std::chrono_literals;

// --- the help page's polls --------------------------------------------------------------------------

TEST(WindowKeyQueue, WhilePollsWaitAPollBlocksForTheKey) {
    KeyQueue keys(KeyQueue::Discard::DropsKeys);
    EXPECT_EQ(keys.take_key(Wait::No).status, KeyStatus::None);
    keys.polls_wait_for_key(true);
    std::thread typist([&] {
        std::this_thread::sleep_for(50ms);
        keys.push({'q', 16});
    });
    const KeyRead read = keys.take_key(Wait::No);
    typist.join();
    EXPECT_EQ(read.status, KeyStatus::Key);
    EXPECT_EQ(read.key, (PcKey{'q', 16}));
    // The close ends such a wait too, and off again a poll answers at once.
    std::thread closer([&] {
        std::this_thread::sleep_for(50ms);
        keys.close();
    });
    EXPECT_EQ(keys.take_key(Wait::No).status, KeyStatus::Closed);
    closer.join();
    keys.polls_wait_for_key(false);
    EXPECT_EQ(keys.take_key(Wait::No).status, KeyStatus::Closed);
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
// that waits and finds nothing). At KeyPrompt the program shows its key
// prompt; at Close the host ends the session and the program polls once
// more.
enum class Read : std::uint8_t { Poll, Wait, Waiting, Discard, KeyPrompt, Close };
struct Step {
    Read read;
    std::string_view typed = "";
    std::string_view typed_later = "";
};

// What a read took: a key, nothing, or the end (the window's close and the
// replay's run-out script are the same end for the program).
struct Answer {
    KeyStatus status;
    PcKey key;
    friend bool operator==(const Answer&, const Answer&) = default;
};

PcKey key_of(char c) { return key_of_byte(static_cast<std::uint8_t>(c)); }

Answer taken(const KeyRead& read) {
    const KeyStatus status = read.status == KeyStatus::Closed ? KeyStatus::Ended : read.status;
    return {status, read.key};
}

// The program's reads in the window, with the keys arriving as `steps`
// say; returns what each read took and the script recorded.
std::vector<Answer> run_in_window(const std::vector<Step>& steps, std::string& script) {
    KeyQueue keys(KeyQueue::Discard::DropsKeys);
    TextRecorder recorder;
    keys.record_to(&recorder);
    std::vector<Answer> answers;
    for (const Step& step : steps) {
        for (const char c : step.typed) keys.push(key_of(c));
        std::thread later;
        if (!step.typed_later.empty()) {
            later = std::thread([&keys, &step] {
                std::this_thread::sleep_for(30ms);
                for (const char c : step.typed_later) keys.push(key_of(c));
            });
        }
        switch (step.read) {
            case Read::Poll: answers.push_back(taken(keys.take_key(Wait::No))); break;
            case Read::Wait: answers.push_back(taken(keys.take_key(Wait::Yes))); break;
            case Read::Waiting: (void)keys.key_waiting(); break;
            case Read::Discard: keys.discard_keys(); break;
            case Read::KeyPrompt: recorder.entered(Activity::KeyPrompt); break;
            case Read::Close:
                keys.close();
                answers.push_back(taken(keys.take_key(Wait::No)));
                break;
        }
        if (later.joinable()) later.join();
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
        switch (step.read) {
            case Read::Poll:
            case Read::Close: answers.push_back(taken(keys.take_key(Wait::No))); break;
            case Read::Wait: answers.push_back(taken(keys.take_key(Wait::Yes))); break;
            case Read::Waiting: (void)keys.key_waiting(); break;
            case Read::Discard: keys.discard_keys(); break;
            case Read::KeyPrompt: keys.key_prompt_shown(true); break;
        }
    }
    return answers;
}

// Each session ends with its last key: past it, the replayed script has
// run out, which is the end of a redirected input. Whether the line
// editor found a key waiting may differ (a line typed key by key replays
// typed ahead); what each read takes may not.
struct SessionCase {
    std::string_view name;
    std::vector<Step> steps;
    std::string_view script;
};

TEST(WindowRecording, TheScriptGivesEveryReadTheKeyItTookInTheWindow) {
    const SessionCase cases[] = {
        {"typed ahead into a line",
         {{Read::Wait, "go\r"}, {Read::Waiting}, {Read::Wait}, {Read::Wait}},
         "go\n"},
        {"a line waited for key by key",
         {{Read::Wait, "", "g"}, {Read::Waiting}, {Read::Wait, "", "o"}, {Read::Wait, "", "\r"}},
         "go\n"},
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
        {"a key in the buffer when a sweep's polls ended",
         {{Read::Wait, "go\r"}, {Read::Wait}, {Read::Wait}, {Read::Poll}, {Read::Poll}, {Read::Wait, "s"}},
         "go\n{polls 2}s"},
        {"none waiting, then the key came before the wait",
         {{Read::Wait, "a"}, {Read::Waiting}, {Read::Wait, "b"}},
         "ab"},
        {"a key typed after a discard",
         {{Read::Wait, "a"},
          {Read::Discard, "zz"},
          {Read::Poll, "b"},
          {Read::Discard},
          {Read::Poll},
          {Read::Wait, "", "c"}},
         "a{polls 0}b{idle}c"},
        {"the key prompt's key",
         {{Read::Wait, "a"}, {Read::Discard}, {Read::KeyPrompt}, {Read::Wait, "", "x"}},
         "a{wait}x"},
        {"the window closed during a sweep",
         {{Read::Wait, "go\r"},
          {Read::Wait},
          {Read::Wait},
          {Read::Poll},
          {Read::Poll},
          {Read::Poll},
          {Read::Close}},
         "go\n{polls 3}"},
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
        }
    }
}

// The window's keyboard with a user who types each key of `typed` only
// once the program waits for one, as someone watching the screen does.
class Typist final : public KeySource {
public:
    Typist(KeyQueue& keys, std::string_view typed) : keys_(keys), typed_(typed) {}

    KeyRead take_key(Wait wait) override {
        std::thread later;
        if (wait == Wait::Yes && !keys_.key_waiting() && next_ < typed_.size()) {
            later = std::thread([this] {
                std::this_thread::sleep_for(1ms);
                keys_.push(key_of(typed_[next_++]));
            });
        }
        const KeyRead read = keys_.take_key(wait);
        if (later.joinable()) later.join();
        return read;
    }
    bool key_waiting() override { return keys_.key_waiting(); }
    void discard_keys() override { keys_.discard_keys(); }

private:
    KeyQueue& keys_;
    std::string_view typed_;
    std::size_t next_ = 0;
};

// What the line editor made of a line, and what it left on the screen.
struct EditedLine {
    std::string line;
    int bells = 0;
    std::string cells;
    friend bool operator==(const EditedLine&, const EditedLine&) = default;
};

struct CountedBells final : ToneSink {
    int bells = 0;
    void tone_accepted(int, std::uint16_t, std::int64_t, std::uint16_t) override {}
    void silenced() override {}
    void bell() override { ++bells; }
};

struct NoDisplay final : Display {
    [[nodiscard]] bool graphics_available() const override { return true; }
};

EditedLine edit_line(KeySource& source, SessionRecorder* recorder) {
    VirtualClock clock;
    CountedBells sound;
    NoDisplay display;
    const auto screen = std::make_unique<Screen>(display);
    Keyboard keyboard(source);
    TonePlayer tones(clock, sound);
    LineInput input(*screen, keyboard, tones);
    screen->locate(21, 40);
    if (recorder != nullptr) recorder->waiting_at_prompt({});
    EditedLine edited;
    edited.line = input.read_line("");
    edited.bells = sound.bells;
    for (int row = 1; row <= Screen::rows; ++row) edited.cells += screen->text_row(row);
    return edited;
}

// A line typed key by key records as the line itself, and replays typed
// ahead into the same line; past the longest line the editor refuses a
// group of typed-ahead keys where it takes single keys up to the limit, so
// from there on each key keeps the {idle} that holds it back.
TEST(WindowRecording, ALineTypedKeyByKeyRecordsAsTheLine) {
    struct LineCase {
        std::string typed;
        std::string script;
    };
    const std::string full(255, 'q');
    const LineCase cases[] = {
        {"go\r", "go\n"},
        {"npts\t7\r", "npts{Tab}7\n"},
        {full + "q\r", full + "{idle}q{idle}\n"},
        {std::string(250, 'q') + "\t\r", std::string(250, 'q') + "{idle}{Tab}{idle}\n"},
    };
    for (const LineCase& c : cases) {
        KeyQueue queue(KeyQueue::Discard::DropsKeys);
        TextRecorder recorder;
        queue.record_to(&recorder);
        Typist typist(queue, c.typed);
        const EditedLine in_window = edit_line(typist, &recorder);
        EXPECT_EQ(recorder.text, c.script) << c.typed.size() << " keys";

        VirtualClock clock;
        ScriptedKeys replayed(parse_key_script(recorder.text), clock);
        EXPECT_EQ(edit_line(replayed, nullptr), in_window) << c.typed.size() << " keys";
    }
}

}  // namespace
}  // namespace talwern
