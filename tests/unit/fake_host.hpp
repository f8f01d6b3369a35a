// A whole host for unit tests that drive the program's stages: keys from a
// queue (a waiting read of an empty queue is the end of the input), a
// clock that only moves when asked, and streams that collect the output.
#pragma once
#include <deque>
#include <string>
#include <vector>

#include "host/host.hpp"
#include "services/ends/ends.hpp"
#include "services/keyboard/keyboard.hpp"
#include "services/tones/tone_player.hpp"
#include "test_support.hpp"

namespace talwern::testing {

struct QueuedKeys : KeySource {
    std::deque<PcKey> keys;
    KeyRead take_key(bool wait) override {
        if (keys.empty()) return {wait ? KeyStatus::Ended : KeyStatus::None, {}};
        const PcKey key = keys.front();
        keys.pop_front();
        return {KeyStatus::Key, key};
    }
    bool key_waiting() override { return !keys.empty(); }
    void discard_keys() override { keys.clear(); }
    void type(std::string_view text) {
        for (char c : text) keys.push_back({static_cast<std::uint8_t>(c == '\n' ? 13 : c), 0});
    }
};

// Typed-ahead keys in batches: each batch reaches the buffer only when the
// program waits for a key and finds none, as if the user typed it then.
struct BatchedKeys : KeySource {
    std::deque<std::string> batches;
    QueuedKeys buffer;
    long polls = 0;
    explicit BatchedKeys(std::initializer_list<std::string> typed = {}) : batches(typed) {
        if (!batches.empty()) {
            buffer.type(batches.front());
            batches.pop_front();
        }
    }
    KeyRead take_key(bool wait) override {
        if (!wait) ++polls;
        if (wait && buffer.keys.empty() && !batches.empty()) {
            buffer.type(batches.front());
            batches.pop_front();
        }
        return buffer.take_key(wait);
    }
    bool key_waiting() override { return buffer.key_waiting(); }
    void discard_keys() override { buffer.discard_keys(); }
};

struct SteppedClock : HostClock {
    std::int64_t ns = 0;
    std::int64_t now_ns() override { return ns; }
    void wait_for_player() override { ns += 100'000; }
    void key_prompt_pause() override { ns += 200'000'000; }
};

struct RecordedSound : ToneSink {
    std::vector<std::string> events;
    void tone_accepted(int frequency, std::uint16_t, std::int64_t, std::uint16_t length) override {
        events.push_back("tone " + std::to_string(frequency) + " " + std::to_string(length));
    }
    void silenced() override { events.emplace_back("silence"); }
    void bell() override { events.emplace_back("bell"); }
};

struct CollectedStreams : StandardStreams {
    bool console = false;
    std::string output;
    [[nodiscard]] bool input_is_console() const override { return console; }
    [[nodiscard]] bool output_is_console() const override { return console; }
    void write_output(std::string_view bytes) override { output += bytes; }
};

struct FakeHost {
    QueuedKeys keys;
    SteppedClock clock;
    RecordedSound sound;
    CollectedStreams streams;
    FakeDisplay display;
    Host host{keys, clock, sound, streams, display};
};

// The services of one program run on a fake host, for tests of a stage.
struct ProgramParts {
    FakeHost fake;
    std::unique_ptr<Screen> screen = std::make_unique<Screen>(fake.display);
    Keyboard keyboard{fake.keys};
    TonePlayer tones{fake.clock, fake.sound};
    Ends ends{*screen, keyboard, tones, fake.streams, fake.clock, fake.display};
};

}  // namespace talwern::testing
