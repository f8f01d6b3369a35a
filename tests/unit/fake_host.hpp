// A whole host for unit tests that drive the program's stages: the keys of
// a key script, as the headless runner types them, on its virtual clock,
// and streams, a beeper and a display that keep what the program did with
// them. Once the script has run out, a poll or a waiting read finds the end
// of the input.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "core/program.hpp"
#include "host/host.hpp"
#include "host_common/key_script/script.hpp"
#include "host_common/key_script/scripted_keys.hpp"
#include "host_common/key_script/virtual_clock.hpp"
#include "test_support.hpp"

namespace talwern::testing {

// A clock that moves only when the test moves it, and by a fixed step at
// each wait for the beeper.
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

// The keys of a script, typed in batches: each batch after the first comes
// when the program waits for a key and has none, as if the user typed it
// then, and so does the end of the input after the last one. A sweep's
// polls in between find nothing.
inline KeyScript batches(std::initializer_list<std::string> typed) {
    std::string script;
    bool first = true;
    for (const std::string& batch : typed) {
        if (!first) script += "{idle}";
        script += batch;
        first = false;
    }
    return parse_key_script(script + "{idle}");
}

// The characters of the keys still to come, taken by polls until none is
// waiting.
inline std::string keys_left(KeySource& keys) {
    std::string left;
    for (KeyRead read = keys.take_key(Wait::No); read.status == KeyStatus::Key;
         read = keys.take_key(Wait::No))
        left += static_cast<char>(read.key.character);
    return left;
}

struct FakeHost {
    explicit FakeHost(std::string_view script = "") : keys(parse_key_script(script), clock) {}
    explicit FakeHost(KeyScript script) : keys(std::move(script), clock) {}
    FakeHost(const FakeHost&) = delete;
    FakeHost& operator=(const FakeHost&) = delete;

    VirtualClock clock;  // before the keys, which read it
    ScriptedKeys keys;
    RecordedSound sound;
    CollectedStreams streams;
    FakeDisplay display;
    Host host{keys, clock, sound, streams, display};
};

// The fake host, built before the services that run on it.
struct OnFakeHost {
    explicit OnFakeHost(std::string_view script) : fake(script) {}
    FakeHost fake;
};

// The services of one program run on a fake host, wired as the program
// wires them, for tests of a stage.
struct ProgramParts : OnFakeHost, ProgramServices {
    explicit ProgramParts(std::string_view script = "") : OnFakeHost(script), ProgramServices(fake.host) {}
};

}  // namespace talwern::testing
