// The window's own additions that need no window: its command line, the
// help page's waiting polls, and the recording of a session as a key
// script that replays the program's reads exactly.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "backends/sdl/key_queue.hpp"
#include "backends/sdl/options.hpp"
#include "backends/sdl/scaler.hpp"
#include "backends/sdl/screenshot.hpp"
#include "backends/sdl/window_loop.hpp"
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
        {{"--fullscreen", "--scale", "sharp", "--palette=green", "--record", "s.keys", "--play", "p.keys"},
         OptionsAction::Run,
         {true, Scaling::Sharp, Palette::Green, "s.keys", "p.keys"},
         ""},
        {{"--scale=integer", "--palette", "white", "--play=z.keys"},
         OptionsAction::Run,
         {false, Scaling::Integer, Palette::White, "", "z.keys"},
         ""},
        {{"--palette", "amber", "--help", "--record", "s.keys"}, OptionsAction::Help, {}, ""},
        {{"--version"}, OptionsAction::Version, {}, ""},
        {{"--help", "--bogus"}, OptionsAction::Error, {}, "unknown option '--bogus'"},
        {{"--scale", "sharp", "--scale=integer"}, OptionsAction::Error, {}, "--scale given twice"},
        {{"--palette=green", "--palette", "green"}, OptionsAction::Error, {}, "--palette given twice"},
        {{"--record", "a.keys", "--fullscreen", "--record", "b.keys"},
         OptionsAction::Error,
         {},
         "--record given twice"},
        {{"--fullscreen", "--fullscreen"}, OptionsAction::Error, {}, "--fullscreen given twice"},
        {{"--help", "-h"}, OptionsAction::Error, {}, "-h given twice"},
        {{"--version", "--version"}, OptionsAction::Error, {}, "--version given twice"},
        {{"--record", "--record"},
         OptionsAction::Run,
         {false, Scaling::Integer, Palette::Amber, "--record", ""},
         ""},
        {{"--bogus"}, OptionsAction::Error, {}, "unknown option '--bogus'"},
        {{"-x"}, OptionsAction::Error, {}, "unknown option '-x'"},
        {{"keys.txt"}, OptionsAction::Error, {}, "unexpected argument 'keys.txt'"},
        {{"--scale"}, OptionsAction::Error, {}, "--scale needs a value: integer or sharp"},
        {{"--scale", "big"}, OptionsAction::Error, {}, "unknown scaling 'big': integer or sharp"},
        {{"--palette=blue"},
         OptionsAction::Error,
         {},
         "unknown palette 'blue': amber, green, white or afterglow"},
        {{"--record"}, OptionsAction::Error, {}, "--record needs a file name"},
        {{"--record="}, OptionsAction::Error, {}, "--record needs a file name"},
        {{"--play"}, OptionsAction::Error, {}, "--play needs a file name"},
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
        EXPECT_EQ(parsed.options.play_path, c.options.play_path) << line;
    }
}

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
    recorder.waiting(5);
    EXPECT_EQ(file_text(), "{idle}");
    recorder.key_taken({'{', 26}, Wait::Yes, 5);
    recorder.key_taken({0, 59}, Wait::No, 12);
    EXPECT_EQ(file_text(), "{idle}{{{polls 12}{F1}");

    std::string no_error;
    FileRecorder nowhere(::testing::TempDir() + "/no-such-folder/x.keys", no_error);
    EXPECT_FALSE(nowhere.is_open());
    EXPECT_NE(no_error.find("cannot write "), std::string::npos) << no_error;
}

// --- the scaler ---------------------------------------------------------------------------------

// A plane of one-pixel lines: every fourth column, every third row, and
// the checkerboard of a 9 x 14 cell's worth of dots, the finest detail
// the screen has.
Plane fine_plane(int height) {
    Plane plane;
    plane.width = 720;
    plane.height = height;
    plane.lit.assign(static_cast<std::size_t>(720 * height), 0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < 720; ++x) {
            const bool lit = x % 4 == 1 || y % 3 == 2 || (x < 9 && y < 14 && (x + y) % 2 == 0);
            plane.lit[static_cast<std::size_t>(y * 720 + x)] = lit ? 1 : 0;
        }
    }
    return plane;
}

// At every size, the window pixel nearest the middle of each lit screen
// pixel keeps at least a quarter of the lit brightness (no line
// vanishes), and a dark pixel's middle stays dark wherever no reduction
// had to merge it with a lit one.
TEST(WindowScaler, NoLitPixelVanishesAtAnySize) {
    struct Size {
        int width, height;
    };
    const Size sizes[] = {{960, 720},   {720, 348}, {480, 360}, {1000, 700}, {1440, 1044},
                          {1920, 1080}, {333, 250}, {100, 75},  {2560, 1440}};
    for (const int height : {348, 350}) {
        const Plane plane = fine_plane(height);
        for (const Size size : sizes) {
            for (const Scaling scaling : {Scaling::Integer, Scaling::Sharp}) {
                Scaler scaler;
                scaler.configure(size.width, size.height, height, scaling);
                EXPECT_EQ(scaler.take(plane), (OutputRect{0, 0, size.width, size.height}));
                const Placement& p = scaler.placement();
                for (int y = 0; y < height; ++y) {
                    for (int x = 0; x < 720; ++x) {
                        const int wx = p.target.x + static_cast<int>((x + 0.5) * p.target.w / 720);
                        const int wy = p.target.y + static_cast<int>((y + 0.5) * p.target.h / height);
                        const int shown = scaler.brightness(wx, wy);
                        if (plane.pixel(x, y)) {
                            ASSERT_GE(shown, 64)
                                << size.width << " x " << size.height << " at " << x << ", " << y;
                        } else if (p.reduce_x == 1 && p.reduce_y == 1 && !p.linear) {
                            ASSERT_EQ(shown, 0)
                                << size.width << " x " << size.height << " at " << x << ", " << y;
                        }
                    }
                }
            }
        }
    }
}

// With whole factors every screen pixel is a block of exactly sx x sy
// window pixels, each fully lit or dark: lines equally thick.
TEST(WindowScaler, WholeFactorsRepeatEachPixelExactly) {
    const Plane plane = fine_plane(348);
    Scaler scaler;
    scaler.configure(1920, 1080, 348, Scaling::Integer);
    (void)scaler.take(plane);
    const Placement& p = scaler.placement();
    ASSERT_EQ(p.target, (PictureRect{240, 18, 1440, 1044}));
    for (int wy = 0; wy < 1080; ++wy) {
        for (int wx = 0; wx < 1920; ++wx) {
            const bool inside = wx >= 240 && wx < 1680 && wy >= 18 && wy < 1062;
            const bool lit = inside && plane.pixel((wx - 240) / 2, (wy - 18) / 3);
            ASSERT_EQ(scaler.brightness(wx, wy), lit ? 256 : 0) << wx << ", " << wy;
        }
    }
}

// After the first frame only what changed is drawn again: one pixel lit
// gives a rectangle around its block (with the linear step's neighbours),
// and a frame like the last gives nothing.
TEST(WindowScaler, OnlyTheChangedPartIsDrawnAgain) {
    Plane plane = fine_plane(348);
    Scaler scaler;
    scaler.configure(960, 720, 348, Scaling::Sharp);
    EXPECT_EQ(scaler.take(plane), (OutputRect{0, 0, 960, 720}));
    EXPECT_TRUE(scaler.take(plane).empty());
    plane.lit[static_cast<std::size_t>(100 * 720 + 300)] = 1;
    const OutputRect rect = scaler.take(plane);
    // Pixel 300 spans window columns 400 to 401.33, row 100 rows 206.9 to 209;
    // the linear step reaches one window pixel further on each side.
    EXPECT_LE(rect.x0, 400);
    EXPECT_GE(rect.x1, 402);
    EXPECT_GE(rect.x0, 398);
    EXPECT_LE(rect.x1, 404);
    EXPECT_LE(rect.y0, 207);
    EXPECT_GE(rect.y1, 209);
    EXPECT_GE(rect.y0, 204);
    EXPECT_LE(rect.y1, 212);
    EXPECT_GE(scaler.brightness(400, 208), 128);
}

// --- screenshots -----------------------------------------------------------------------------------

Plane small_plane() {
    Plane plane;
    plane.width = 720;
    plane.height = 348;
    plane.lit.assign(720 * 348, 0);
    plane.lit[5] = 1;
    return plane;
}

// The moment of the screenshot tests, in local time, and the name it stamps.
struct Moment {
    std::time_t when;
    std::string stamp;
};
Moment screenshot_moment() {
    std::tm moment{};
    moment.tm_year = 2026 - 1900;
    moment.tm_mon = 11;
    moment.tm_mday = 22;
    moment.tm_hour = 8;
    moment.tm_min = 15;
    moment.tm_sec = 7;
    moment.tm_isdst = -1;
    return {std::mktime(&moment), "talwern-20261222-081507"};
}

std::vector<std::string> files_in(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Two screenshots in the same second get names of their own, and a folder
// that cannot take them is one line, not a crash; nothing is left half
// written.
TEST(WindowScreenshot, NamedByTheSecondNeverOverwritten) {
    const std::string folder = ::testing::TempDir() + "/talwern-screenshots";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const Plane plane = small_plane();
    const std::time_t when = screenshot_moment().when;
    const std::string base = folder + "/talwern-20261222-081507";
    EXPECT_EQ(save_screenshot(plane, plane, Palette::Amber, when, folder),
              "screenshot saved: " + base + ".png (as shown) and " + base + "-plane.png (the plane)");
    EXPECT_EQ(save_screenshot(plane, plane, Palette::Green, when, folder),
              "screenshot saved: " + base + "-2.png (as shown) and " + base + "-2-plane.png (the plane)");
    for (const std::string name : {".png", "-plane.png", "-2.png", "-2-plane.png"})
        EXPECT_GT(std::filesystem::file_size(base + name), 8u) << name;

    const std::string nowhere = folder + "/no-such-folder";
    const std::string line = save_screenshot(plane, plane, Palette::Amber, when, nowhere);
    EXPECT_EQ(line, "screenshot not saved: cannot write " + nowhere +
                        "/talwern-20261222-081507.png: No such file or directory");
    EXPECT_EQ(save_screenshot(Plane{}, plane, Palette::Amber, when, folder),
              "no screenshot: nothing is shown yet");
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) ++files;
    EXPECT_EQ(files, 4u);
}

// A picture scaled linearly lights each window pixel by the share of the
// lit pixels around its centre, rounded to the nearest of the 256 shades.
// In a 960 x 720 window the picture is 720 x 348, its rows doubled (696)
// and then scaled linearly to 960 x 720. The centre of window pixel (1, 2)
// lies 0.625 of the way from column 0 to column 1 (1.5 x 720 / 960 - 0.5)
// and 0.9167 of the way from doubled row 1 (of picture row 0) to doubled
// row 2 (of picture row 1) (2.5 x 696 / 720 - 0.5 = 1.9167): with picture
// pixel (1, 1) alone lit it shows 0.625 x 0.9167 x 256 = 146.7, shade 147.
TEST(WindowScaler, LinearScalingRoundsToTheNearestShade) {
    Plane plane;
    plane.width = 720;
    plane.height = 348;
    plane.lit.assign(720 * 348, 0);
    plane.lit[720 + 1] = 1;
    Scaler scaler;
    scaler.configure(960, 720, 348, Scaling::Sharp);
    const Placement& p = scaler.placement();
    ASSERT_EQ(p.target, (PictureRect{0, 0, 960, 720}));
    ASSERT_TRUE(p.linear && p.prescale_x == 1 && p.prescale_y == 2 && p.reduce_x == 1 && p.reduce_y == 1);
    (void)scaler.take(plane);
    EXPECT_EQ(scaler.brightness(1, 2), 147);

    // A shade is the lit colour's share, rounded: half of 255 is 128.
    const Shades white = shades_of(palette_colours(Palette::White));
    EXPECT_EQ(white[128], 0xFF808080u);
    EXPECT_EQ(white[1], 0xFF010101u) << "255 / 256 rounds to 1";
    EXPECT_EQ(white[256], 0xFFFFFFFFu);
}

// The window's own keys, each the one action or none: the program gets
// every press that is none of them (Ctrl-PrtSc and Ctrl-Scroll Lock, its
// Break, among them).
TEST(WindowKeys, EachKeyToItsAction) {
    struct WindowKeyCase {
        const char* name;
        SDL_Scancode scancode;
        std::uint16_t modifiers;
        bool repeat;
        WindowKey action;
    };
    const WindowKeyCase cases[] = {
        {"Alt-Enter", SDL_SCANCODE_RETURN, KMOD_LALT, false, WindowKey::Fullscreen},
        {"right Alt-Enter", SDL_SCANCODE_RETURN, KMOD_RALT, false, WindowKey::Fullscreen},
        {"Alt with the keypad's Enter", SDL_SCANCODE_KP_ENTER, KMOD_LALT | KMOD_NUM, false,
         WindowKey::Fullscreen},
        {"Shift-Alt-Enter", SDL_SCANCODE_RETURN, KMOD_LALT | KMOD_LSHIFT, false, WindowKey::Fullscreen},
        {"Alt-Enter held, repeating", SDL_SCANCODE_RETURN, KMOD_LALT, true, WindowKey::None},
        {"Ctrl-Alt-Enter", SDL_SCANCODE_RETURN, KMOD_LALT | KMOD_LCTRL, false, WindowKey::None},
        {"Enter", SDL_SCANCODE_RETURN, KMOD_NONE, false, WindowKey::None},
        {"the keypad's Enter", SDL_SCANCODE_KP_ENTER, KMOD_NUM, false, WindowKey::None},
        {"Scroll Lock", SDL_SCANCODE_SCROLLLOCK, KMOD_NONE, false, WindowKey::Palette},
        {"Shift-Scroll Lock", SDL_SCANCODE_SCROLLLOCK, KMOD_LSHIFT, false, WindowKey::Palette},
        {"Ctrl-Scroll Lock, Break", SDL_SCANCODE_SCROLLLOCK, KMOD_LCTRL, false, WindowKey::None},
        {"Alt-Scroll Lock", SDL_SCANCODE_SCROLLLOCK, KMOD_LALT, false, WindowKey::None},
        {"Print Screen", SDL_SCANCODE_PRINTSCREEN, KMOD_NONE, false, WindowKey::Screenshot},
        {"Shift-Print Screen", SDL_SCANCODE_PRINTSCREEN, KMOD_LSHIFT, false, WindowKey::Screenshot},
        {"Ctrl-PrtSc", SDL_SCANCODE_PRINTSCREEN, KMOD_LCTRL, false, WindowKey::None},
        {"right Ctrl-PrtSc", SDL_SCANCODE_PRINTSCREEN, KMOD_RCTRL, false, WindowKey::None},
        {"Print Screen held, repeating", SDL_SCANCODE_PRINTSCREEN, KMOD_NONE, true, WindowKey::None},
        {"Alt-F4", SDL_SCANCODE_F4, KMOD_LALT, false, WindowKey::None},
        {"Alt-Space", SDL_SCANCODE_SPACE, KMOD_LALT, false, WindowKey::None},
    };
    for (const WindowKeyCase& c : cases)
        EXPECT_EQ(window_key(c.scancode, c.modifiers, c.repeat), c.action) << c.name;
}

// A name is free only where both files' names are: a plane left from
// another screenshot of the same second keeps its name, and its bytes.
TEST(WindowScreenshot, ANameIsFreeOnlyWhereBothFilesNamesAre) {
    const Moment moment = screenshot_moment();
    for (const std::string taken : {"-plane.png", ".png"}) {
        const std::string folder = ::testing::TempDir() + "/talwern-screenshot-taken" + taken;
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        const std::string base = folder + "/" + moment.stamp;
        std::FILE* left = std::fopen((base + taken).c_str(), "wb");
        ASSERT_NE(left, nullptr);
        std::fputs("kept", left);
        std::fclose(left);
        const Plane plane = small_plane();
        EXPECT_EQ(save_screenshot(plane, plane, Palette::Amber, moment.when, folder),
                  "screenshot saved: " + base + "-2.png (as shown) and " + base + "-2-plane.png (the plane)")
            << taken << " taken";
        EXPECT_EQ(files_in(folder), (std::vector<std::string>{moment.stamp + "-2-plane.png",
                                                              moment.stamp + "-2.png", moment.stamp + taken}))
            << taken << " taken";
        EXPECT_EQ(std::filesystem::file_size(base + taken), 4u) << taken << " was overwritten";
    }
}

// The two files go together: where the plane cannot be written, the
// picture as shown, written just before, goes again. Here the folder's
// path is so long that the shown file's name (28 more bytes) fits the
// system's limit of 4095 bytes and the plane's (34 more) does not.
TEST(WindowScreenshot, ThePictureAsShownGoesWhenThePlaneCannotBeWritten) {
    const Moment moment = screenshot_moment();
    const std::string top = ::testing::TempDir() + "/talwern-screenshot-long";
    std::filesystem::remove_all(top);
    std::string folder = top;
    constexpr std::size_t length = 4064;
    while (folder.size() < length)
        folder += "/" + std::string(std::min<std::size_t>(200, length - folder.size() - 1), 'd');
    ASSERT_EQ(folder.size(), length);
    std::filesystem::create_directories(folder);
    const std::string shown = folder + "/" + moment.stamp + ".png";
    const std::string raw = folder + "/" + moment.stamp + "-plane.png";
    ASSERT_LE(shown.size(), 4095u);
    ASSERT_GT(raw.size(), 4095u);
    const Plane plane = small_plane();
    EXPECT_EQ(save_screenshot(plane, plane, Palette::Amber, moment.when, folder),
              "screenshot not saved: cannot write " + raw + ": File name too long");
    EXPECT_EQ(files_in(folder), std::vector<std::string>{});
    std::filesystem::remove_all(top);
}

}  // namespace
}  // namespace talwern
