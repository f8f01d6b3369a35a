// The window host's parts that need no window: the keyboard buffer between
// the threads, the redirected standard input, the beeper's samples, the
// picture and the standard output.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "backends/sdl/key_queue.hpp"
#include "backends/sdl/process.hpp"
#include "backends/sdl/tone_renderer.hpp"
#include "backends/sdl/window_display.hpp"
#include "services/screen/glyphs.hpp"
#include "services/screen/private/sweep_path.hpp"
#include "services/screen/private/test_hooks.hpp"

namespace talwern {
namespace {

// --- the keyboard buffer ----------------------------------------------------------

TEST(SdlKeyQueue, KeysComeInTheOrderTyped) {
    KeyQueue keys(KeyQueue::Discard::DropsKeys);
    // With nothing queued, a read that does not wait answers None. A waiting read here would hang
    // the test, since no other thread could push a key.
    EXPECT_EQ(keys.take_key(Wait::No).status, KeyStatus::None);
    EXPECT_FALSE(keys.key_waiting());
    keys.push({'g', 34});
    keys.push({0, 59});
    EXPECT_TRUE(keys.key_waiting());
    const KeyRead first = keys.take_key(Wait::No);
    EXPECT_EQ(first.status, KeyStatus::Key);
    EXPECT_EQ(first.key, (PcKey{'g', 34}));
    // A waiting read returns at once while a key is queued, so this single-threaded call does not
    // block.
    const KeyRead second = keys.take_key(Wait::Yes);
    EXPECT_EQ(second.status, KeyStatus::Key);
    EXPECT_EQ(second.key, (PcKey{0, 59}));
    EXPECT_EQ(keys.take_key(Wait::No).status, KeyStatus::None);
    EXPECT_FALSE(keys.key_waiting());
}

// The end takes its place behind the keys already queued: 'x' still comes out first, and 'y',
// pushed after the end, is dropped.
TEST(SdlKeyQueue, TheEndOfTheInputComesAfterItsKeys) {
    KeyQueue keys(KeyQueue::Discard::KeepsInput);
    keys.push({'x', 0});
    keys.end_input();
    keys.push({'y', 0});  // nothing follows the end
    EXPECT_EQ(keys.take_key(Wait::No).key, (PcKey{'x', 0}));
    EXPECT_EQ(keys.take_key(Wait::No).status, KeyStatus::Ended);
    // The end stays once reached. A second read finds it again, and a waiting read returns with it
    // instead of blocking.
    EXPECT_EQ(keys.take_key(Wait::Yes).status, KeyStatus::Ended);
}

// Unlike the end of the input, the close does not queue behind the keys: the 'a' pushed before it
// is never handed out, and key_waiting() no longer reports it.
TEST(SdlKeyQueue, TheCloseOutranksKeysAndTheEnd) {
    KeyQueue keys(KeyQueue::Discard::DropsKeys);
    keys.push({'a', 30});
    keys.end_input();
    keys.close();
    EXPECT_EQ(keys.take_key(Wait::No).status, KeyStatus::Closed);
    EXPECT_EQ(keys.take_key(Wait::Yes).status, KeyStatus::Closed);
    EXPECT_FALSE(keys.key_waiting());
}

// take_empty_polls(n) answers n polls in one call while nothing is queued, and 0 as soon as a key,
// the end or the close is there. It consumes none of these, so the next take_key still finds 'a'.
TEST(SdlKeyQueue, EmptyPollsInABatchOnlyWhileNothingWaits) {
    KeyQueue keys(KeyQueue::Discard::KeepsInput);
    EXPECT_EQ(keys.take_empty_polls(1000), 1000u);
    keys.push({'a', 30});
    EXPECT_EQ(keys.take_empty_polls(1000), 0u) << "the poll after a batch finds the key";
    EXPECT_EQ(keys.take_key(Wait::No).key, (PcKey{'a', 30}));
    EXPECT_EQ(keys.take_empty_polls(5), 5u);
    keys.end_input();
    EXPECT_EQ(keys.take_empty_polls(5), 0u) << "the poll after a batch ends the input";
    keys.close();
    EXPECT_EQ(keys.take_empty_polls(5), 0u);
}

TEST(SdlKeyQueue, AWaitingReadWakesForAKeyAndForTheClose) {
    KeyQueue keys(KeyQueue::Discard::DropsKeys);
    // Written by the helper threads and read here only after join(), which orders the two accesses
    // without a lock.
    KeyRead got;
    std::thread reader([&] { got = keys.take_key(Wait::Yes); });
    // The push may come before or after the reader starts to wait. The result must be the same
    // either way, so the test needs no sleep.
    keys.push({13, 28});
    reader.join();
    EXPECT_EQ(got.status, KeyStatus::Key);
    EXPECT_EQ(got.key, (PcKey{13, 28}));

    std::thread waiter([&] { got = keys.take_key(Wait::Yes); });
    // The first thread took the only key, so nothing but the close can end this read.
    keys.close();
    waiter.join();
    EXPECT_EQ(got.status, KeyStatus::Closed);
}

TEST(SdlKeyQueue, DiscardDropsTypedKeysButNotAFilesBytes) {
    KeyQueue typed(KeyQueue::Discard::DropsKeys);
    typed.push({'a', 30});
    typed.push({'b', 48});
    typed.discard_keys();
    EXPECT_FALSE(typed.key_waiting());
    EXPECT_EQ(typed.take_key(Wait::No).status, KeyStatus::None);

    KeyQueue file(KeyQueue::Discard::KeepsInput);
    file.push({'a', 0});
    // For KeepsInput the discard has no effect: bytes of a file are input the program has yet to
    // read, not keys typed too early.
    file.discard_keys();
    EXPECT_EQ(file.take_key(Wait::No).key, (PcKey{'a', 0}));
}

TEST(SdlKeyQueue, RoomForTheReaderEndsWithTheClose) {
    KeyQueue keys(KeyQueue::Discard::KeepsInput);
    keys.push({'a', 0});
    // One key is queued, which is below the limit of 2, so the call returns true without waiting.
    EXPECT_TRUE(keys.wait_for_room(2));
    // Starts as true so that the false checked below can only come from wait_for_room. With one
    // key queued and a limit of 1 there is no room, and nobody takes the key, so only the close
    // can end the wait.
    bool room = true;
    std::thread reader([&] { room = keys.wait_for_room(1); });
    keys.close();
    reader.join();
    EXPECT_FALSE(room);
}

// --- the redirected standard input --------------------------------------------------

struct ByteCase {
    std::uint8_t byte;
    // Empty when the byte is dropped and gives no key at all.
    std::optional<PcKey> key;
};

// The carriage return alone gets a scan code, 28. Line feed and zero are dropped, so a line ending
// in CR LF gives one Enter, not two. The other bytes keep their value with scan code 0, up to 255,
// which must not turn negative on the way.
TEST(SdlInputBytes, EachByteIsAKeyOrNothing) {
    const ByteCase cases[] = {
        {13, PcKey{13, 28}}, {10, std::nullopt}, {0, std::nullopt},    {'g', PcKey{'g', 0}},
        {27, PcKey{27, 0}},  {3, PcKey{3, 0}},   {255, PcKey{255, 0}}, {' ', PcKey{' ', 0}},
    };
    // The cast makes a failure print the byte as a number instead of a raw character.
    for (const ByteCase& c : cases) EXPECT_EQ(key_for_input_byte(c.byte), c.key) << int{c.byte};
}

// Owns both ends of a pipe; -1 marks an end already closed. A test may close either end early, and
// the destructor closes what is left.
struct Pipe {
    int read_end = -1, write_end = -1;
    Pipe() {
        int ends[2];
        EXPECT_EQ(pipe(ends), 0);
        read_end = ends[0];
        write_end = ends[1];
    }
    ~Pipe() {
        close_read();
        close_write();
    }
    void close_read() {
        if (read_end >= 0) close(read_end);
        // Forgetting the number keeps the destructor from closing it again, when the system may
        // already have given it to another file.
        read_end = -1;
    }
    // A reader of the pipe sees the end of the file only once the write end is closed.
    void close_write() {
        if (write_end >= 0) close(write_end);
        write_end = -1;
    }
    void write_all(std::string_view bytes) const {
        EXPECT_EQ(write(write_end, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
};

TEST(SdlInputReader, ReadsAFileAsKeysToItsEnd) {
    Pipe input;
    KeyQueue keys(KeyQueue::Discard::KeepsInput);
    // Declared after the pipe and the queue, so it is destroyed before them: the reader uses both
    // until it has stopped.
    InputReader reader(input.read_end, keys);
    // The explicit length of 6 keeps the zero byte and the 'x' behind it; a plain literal would
    // stop at the zero.
    input.write_all(std::string("go\r\n\0x", 6));
    // Without this the reader would never meet the end, and the last waiting read below would
    // block for good.
    input.close_write();
    std::vector<PcKey> got;
    for (;;) {
        const KeyRead read = keys.take_key(Wait::Yes);
        if (read.status != KeyStatus::Key) {
            EXPECT_EQ(read.status, KeyStatus::Ended);
            break;
        }
        got.push_back(read.key);
    }
    // Six bytes give four keys, as the line feed and the zero are dropped.
    EXPECT_EQ(got, (std::vector<PcKey>{{'g', 0}, {'o', 0}, {13, 28}, {'x', 0}}));
}

TEST(SdlInputReader, ALongFileArrivesWhole) {
    Pipe input;
    KeyQueue keys(KeyQueue::Discard::KeepsInput);
    InputReader reader(input.read_end, keys);
    const std::string many(3000, 'k');
    // Writing on a thread of its own lets the keys be taken while bytes still arrive, so neither a
    // full pipe nor a full queue can stall the test.
    std::thread writer([&] {
        input.write_all(many);
        input.close_write();
    });
    std::size_t count = 0;
    while (keys.take_key(Wait::Yes).status == KeyStatus::Key) ++count;
    writer.join();
    EXPECT_EQ(count, many.size());
}

TEST(SdlInputReader, StopsWhileTheInputStaysOpen) {
    Pipe input;
    KeyQueue keys(KeyQueue::Discard::KeepsInput);
    {
        // Destroyed at the end of this inner scope while the write end is still open. The
        // destructor must stop the reader without an end of file to wake it.
        InputReader reader(input.read_end, keys);
        input.write_all("a");
        // Taking the key first proves that the reader was running before it is told to stop.
        EXPECT_EQ(keys.take_key(Wait::Yes).key, (PcKey{'a', 0}));
    }
    // The reader has closed the queue on its way out, with the writer still there.
    EXPECT_EQ(keys.take_key(Wait::Yes).status, KeyStatus::Closed);
}

// --- the beeper's samples ------------------------------------------------------------

constexpr int rate = 48000;
// A millisecond in nanoseconds, the unit of the tone times. At 48000 samples a second it spans 48
// samples, so 5 ms are 240.
constexpr std::int64_t ms = 1'000'000;

// Renders `count` samples into a fresh buffer. The first one is number `first_sample`, counted
// from the moment `anchor_ns`.
std::vector<std::int16_t> render(ToneRenderer& renderer, std::size_t count, std::int64_t anchor_ns = 0,
                                 std::int64_t first_sample = 0) {
    std::vector<std::int16_t> samples(count);
    renderer.render(samples.data(), count, anchor_ns, first_sample);
    return samples;
}

// Counts the changes between neighbours within [from, to), so a change exactly at `from` is left
// out. Zero counts as not positive. A 1000 Hz tone of 240 samples has ten halves of 24 and
// therefore nine changes.
int sign_changes(const std::vector<std::int16_t>& samples, std::size_t from, std::size_t to) {
    int changes = 0;
    for (std::size_t i = from + 1; i < to; ++i)
        if ((samples[i] > 0) != (samples[i - 1] > 0)) ++changes;
    return changes;
}

TEST(SdlToneRenderer, ASquareWaveOfTheTonesPitchFromItsStartToItsEnd) {
    ToneRenderer renderer(rate);
    // 1000 Hz: 24 samples up, 24 down, for 10 ms = 480 samples.
    renderer.add_tone({2 * ms, 12 * ms, 1000});
    const auto samples = render(renderer, 960);
    // 2 ms are 96 samples and 12 ms are 576. The start belongs to the tone, the end does not.
    for (std::size_t i = 0; i < 96; ++i) EXPECT_EQ(samples[i], 0) << i;
    for (std::size_t i = 96; i < 576; ++i) {
        // The phase counts from the tone's own start, not from the buffer's: samples 96 to 119 are
        // high, 120 to 143 low.
        const bool high = (i - 96) % 48 < 24;
        EXPECT_EQ(samples[i] > 0, high) << i;
        EXPECT_NE(samples[i], 0) << i;
    }
    for (std::size_t i = 576; i < 960; ++i) EXPECT_EQ(samples[i], 0) << i;
    EXPECT_TRUE(renderer.idle());
}

TEST(SdlToneRenderer, ConsecutiveTonesFollowWithoutAGap) {
    ToneRenderer renderer(rate);
    renderer.add_tone({0, 5 * ms, 1000});
    renderer.add_tone({5 * ms, 10 * ms, 500});
    const auto samples = render(renderer, 480);
    for (std::size_t i = 0; i < 480; ++i) EXPECT_NE(samples[i], 0) << i;
    EXPECT_EQ(sign_changes(samples, 0, 240), 9);    // five periods of 48 samples
    EXPECT_EQ(sign_changes(samples, 240, 480), 4);  // two and a half of 96
    EXPECT_GT(samples[240], 0);                     // the second starts with its own first half
}

TEST(SdlToneRenderer, APauseIsSilentAndKeepsItsPlace) {
    ToneRenderer renderer(rate);
    // A frequency of 0 is a pause. It still takes up its 5 ms, so the next tone starts at sample
    // 240.
    renderer.add_tone({0, 5 * ms, 0});
    renderer.add_tone({5 * ms, 10 * ms, 1000});
    const auto samples = render(renderer, 480);
    for (std::size_t i = 0; i < 240; ++i) EXPECT_EQ(samples[i], 0) << i;
    for (std::size_t i = 240; i < 480; ++i) EXPECT_NE(samples[i], 0) << i;
}

// Half of 48000 is 24000, and 33144 lies above it: a period would be shorter than two samples, too
// few for a high and a low one.
TEST(SdlToneRenderer, APitchAboveHalfTheSampleRateIsSilent) {
    ToneRenderer renderer(rate);
    renderer.add_tone({0, 5 * ms, 33144});  // the divisor 36 of 32767 Hz
    for (const std::int16_t sample : render(renderer, 240)) EXPECT_EQ(sample, 0);
}

TEST(SdlToneRenderer, SilenceStopsEverything) {
    ToneRenderer renderer(rate);
    renderer.add_tone({0, 1000 * ms, 1000});
    renderer.add_tone({1000 * ms, 2000 * ms, 500});
    renderer.add_bell({0, 100 * ms, 800});
    EXPECT_NE(render(renderer, 10)[0], 0);
    renderer.silence();
    EXPECT_TRUE(renderer.idle());
    // Goes on at sample 10, where the first tone would still have nearly a second to run.
    for (const std::int16_t sample : render(renderer, 100, 0, 10)) EXPECT_EQ(sample, 0);
}

TEST(SdlToneRenderer, TheBellSoundsWhereNoToneDoes) {
    ToneRenderer tone_alone(rate);
    tone_alone.add_tone({0, 5 * ms, 1000});
    ToneRenderer with_bell(rate);
    with_bell.add_tone({0, 5 * ms, 1000});
    with_bell.add_bell({0, 10 * ms, 800});
    const auto alone = render(tone_alone, 480);
    const auto both = render(with_bell, 480);
    // The bell is not mixed into a tone: for the first 5 ms the samples equal those without a
    // bell. It is heard only from sample 240, when the tone is over, to its own end at 480.
    for (std::size_t i = 0; i < 240; ++i) EXPECT_EQ(both[i], alone[i]) << i;
    for (std::size_t i = 240; i < 480; ++i) EXPECT_NE(both[i], 0) << i;
}

TEST(SdlToneRenderer, BuffersCutTheSoundNowhere) {
    const auto make = [] {
        ToneRenderer renderer(rate);
        renderer.add_tone({3 * ms, 40 * ms, 440});
        renderer.add_tone({40 * ms, 57 * ms, 70});
        return renderer;
    };
    ToneRenderer whole = make();
    // With the anchor at 1 ms the tones begin at samples 96 and 1872 and end at 2688. None of
    // these is a multiple of 512, so every edge falls inside a piece.
    const auto once = render(whole, 3000, 1 * ms);
    ToneRenderer pieces = make();
    std::vector<std::int16_t> cut;
    for (std::int64_t first = 0; first < 3000; first += 512) {
        // 3000 is five pieces of 512 and a last one of 440.
        const auto count = static_cast<std::size_t>(std::min<std::int64_t>(512, 3000 - first));
        const auto part = render(pieces, count, 1 * ms, first);
        cut.insert(cut.end(), part.begin(), part.end());
    }
    EXPECT_EQ(cut, once);
}

TEST(SdlToneMailbox, DeliversInTheOrderPosted) {
    ToneMailbox mailbox;
    ToneRenderer renderer(rate);
    mailbox.post_tone({0, 5 * ms, 1000});
    // Silence drops what was posted before it and leaves what comes after, so only the 500 Hz tone
    // survives. Delivered in another order, the result would differ.
    mailbox.post_silence();
    mailbox.post_tone({0, 5 * ms, 500});
    mailbox.deliver(renderer);
    ToneRenderer expected(rate);
    expected.add_tone({0, 5 * ms, 500});
    EXPECT_EQ(render(renderer, 240), render(expected, 240));
    mailbox.deliver(renderer);  // nothing new: the 5 ms are over, the rest is silent
    for (const std::int16_t sample : render(renderer, 240, 0, 240)) EXPECT_EQ(sample, 0);
    EXPECT_TRUE(renderer.idle());
}

TEST(SdlAudioTimeline, IdleBuffersFollowTheClockBusyOnesCountSamples) {
    // The 20 ms are taken off the clock's reading whenever the timeline sets a new anchor: 100
    // becomes 80, and later 300 becomes 280.
    AudioTimeline timeline(20 * ms);
    const auto first = timeline.next_buffer(100 * ms, true, 512);
    EXPECT_EQ(first.anchor_ns, 80 * ms);
    EXPECT_EQ(first.first_sample, 0);
    // While a tone sounds the clock's reading does not matter.
    const auto second = timeline.next_buffer(117 * ms, false, 512);
    EXPECT_EQ(second.anchor_ns, 80 * ms);
    EXPECT_EQ(second.first_sample, 512);
    const auto third = timeline.next_buffer(118 * ms, false, 256);
    // The count grows by the lengths of the buffers before this one, 512 + 512; its own 256 would
    // only show in the next.
    EXPECT_EQ(third.first_sample, 1024);
    const auto idle = timeline.next_buffer(300 * ms, true, 512);
    EXPECT_EQ(idle.anchor_ns, 280 * ms);
    EXPECT_EQ(idle.first_sample, 0);
}

// --- the picture ----------------------------------------------------------------------------

struct RectCase {
    int width, height;
    PictureRect rect;
};

// The tighter side decides and the rest is split evenly. 1280 x 720 is limited by its height: 720
// * 4 / 3 = 960 wide, with (1280 - 960) / 2 = 160 to the left. 800 x 800 is limited by its width:
// 600 high, with 100 above.
TEST(SdlPicture, TheFourByThreeRectangleLetterboxed) {
    const RectCase cases[] = {
        {960, 720, {0, 0, 960, 720}},       {1280, 720, {160, 0, 960, 720}}, {800, 800, {0, 100, 800, 600}},
        {1920, 1080, {240, 0, 1440, 1080}}, {720, 348, {128, 0, 464, 348}},  {4, 3, {0, 0, 4, 3}},
    };
    for (const RectCase& c : cases) {
        const PictureRect rect = picture_rect(c.width, c.height);
        EXPECT_EQ(rect, c.rect) << c.width << " x " << c.height << ": " << rect.x << " " << rect.y << " "
                                << rect.w << " " << rect.h;
    }
}

struct PictureScreen {
    // Declared before the screen, which is built on it, so it is constructed first and destroyed
    // last. The `true` means there is a window, without which graphics are not available.
    WindowDisplay display{true};
    std::unique_ptr<Screen> screen = std::make_unique<Screen>(display);
};

TEST(SdlWindowDisplay, KeepsTheLastPictureWhenTheScreenGoes) {
    PictureScreen s;
    s.display.attach(*s.screen);
    s.screen->set_mode(ScreenMode::GraphicsHerc);
    ScreenTestHooks::set_pixel(*s.screen, 100, 200);
    const Plane frame = s.display.picture(CursorShown::Yes);
    EXPECT_EQ(frame.height, Screen::height);
    EXPECT_TRUE(frame.pixel(100, 200));

    const ScreenState attached = s.display.state();
    // Has to come before the start mode is restored, or the picture kept would be that of the
    // restored screen and not the program's last one.
    s.display.final_screen(*s.screen);
    s.screen->restore_start_mode();
    s.screen.reset();
    // Letting the screen go is a change of its own, and the last one.
    const ScreenState detached = s.display.state();
    EXPECT_NE(detached, attached);
    EXPECT_FALSE(detached.cursor_blinks);
    const Plane after = s.display.picture(CursorShown::Yes);
    EXPECT_EQ(after.height, Screen::height);
    EXPECT_TRUE(after.pixel(100, 200));
    // The dark neighbour shows that the picture itself was kept, not a plane filled with lit
    // pixels.
    EXPECT_FALSE(after.pixel(101, 200));
    EXPECT_EQ(s.display.state(), detached);
}

// Every change to what the screen shows moves the count on; reading it
// back, or moving the world window, does not.
TEST(SdlWindowDisplay, TheChangeCountFollowsWhatTheScreenShows) {
    PictureScreen s;
    s.display.attach(*s.screen);
    std::uint32_t before = s.display.state().changes;
    // Compares with the count at the last check and then takes the new one as its base, so each
    // call covers just the steps since the one before. It asks only for a difference, as one step
    // may count more than once.
    const auto moved = [&](const char* what) {
        const std::uint32_t now = s.display.state().changes;
        EXPECT_NE(now, before) << what;
        before = now;
    };
    s.screen->print_text("a", LineEnd::No);
    moved("a character");
    EXPECT_TRUE(s.display.state().cursor_blinks);
    s.screen->locate(5, 5);
    moved("the cursor");
    s.screen->set_mode(ScreenMode::GraphicsHerc);
    moved("the mode");
    EXPECT_FALSE(s.display.state().cursor_blinks);
    ScreenTestHooks::set_pixel(*s.screen, 3, 3);
    moved("a pixel");
    s.screen->set_viewport(10, 10, 100, 100);
    s.screen->set_window(0, 0, 1, 1);
    SweepPath::column_plotter(*s.screen, 20).plot(5);
    moved("a sweep's pixel");
    s.screen->invert_cell(2, 2, Screen::CellPart::Whole);
    moved("the line editor's cursor mark");
    s.screen->clear();
    moved("a clear");
    (void)s.screen->pixel(3, 3);
    (void)s.screen->text_row(1);
    s.screen->set_window(0, 0, 2, 2);
    // The base is still the count after the clear, so this covers both reads and the moved window
    // together.
    EXPECT_EQ(s.display.state().changes, before) << "nothing shown changed";
}

// --- scaling -----------------------------------------------------------------------------------

struct PlacementCase {
    int width, height, picture_height;
    Scaling scaling;
    // The values stand in the order target, reduce_x, reduce_y, prescale_x, prescale_y, linear.
    Placement placement;
};

// For 1920 x 1080 and 348 rows, two by three gives 720 * 2 = 1440 by 348 * 3 = 1044, with margins
// of 240 and 18. For 120 x 90, reducing by 4 and 3 leaves 180 x 116, at most 1.5 times the target
// each way. A window without width gets an empty placement.
TEST(SdlScaling, WholeFactorsWhereTheyFitSharpBilinearElsewhere) {
    const PlacementCase cases[] = {
        // Two by three from 1440 x 1044 up, centred; 4:3 within 3.5%.
        {1440, 1044, 348, Scaling::Integer, {{0, 0, 1440, 1044}, 1, 1, 2, 3, false}},
        {1920, 1080, 348, Scaling::Integer, {{240, 18, 1440, 1044}, 1, 1, 2, 3, false}},
        {1920, 1080, 350, Scaling::Integer, {{240, 15, 1440, 1050}, 1, 1, 2, 3, false}},
        {3840, 2160, 348, Scaling::Integer, {{480, 36, 2880, 2088}, 1, 1, 4, 6, false}},
        // Asked for sharp-bilinear, the 4:3 rectangle is filled.
        {1920, 1080, 348, Scaling::Sharp, {{240, 0, 1440, 1080}, 1, 1, 2, 3, true}},
        // No whole factors near 4:3 fit: one by two would be 720 x 696,
        // far too tall. Enlarged one by two, then linear to 960 x 720.
        {960, 720, 348, Scaling::Integer, {{0, 0, 960, 720}, 1, 1, 1, 2, true}},
        {1439, 1080, 348, Scaling::Integer, {{0, 0, 1439, 1079}, 1, 1, 1, 3, true}},
        // Smaller than the picture across by more than 1.5 (720 into 464):
        // reduced to 360 first, then linear; the rows fit unreduced.
        {720, 348, 348, Scaling::Integer, {{128, 0, 464, 348}, 2, 1, 1, 1, true}},
        // The smallest window a window manager allows: 720 into 480 linearly.
        {480, 360, 348, Scaling::Integer, {{0, 0, 480, 360}, 1, 1, 1, 1, true}},
        {360, 270, 348, Scaling::Sharp, {{0, 0, 360, 270}, 2, 1, 1, 1, true}},
        {120, 90, 348, Scaling::Sharp, {{0, 0, 120, 90}, 4, 3, 1, 1, true}},
        {0, 100, 348, Scaling::Sharp, {}},
    };
    for (const PlacementCase& c : cases) {
        const Placement p = place_picture(c.width, c.height, c.picture_height, c.scaling);
        EXPECT_EQ(p, c.placement) << c.width << " x " << c.height << ": " << p.target.x << " " << p.target.y
                                  << " " << p.target.w << " " << p.target.h << " reduce " << p.reduce_x << " "
                                  << p.reduce_y << " prescale " << p.prescale_x << " " << p.prescale_y
                                  << " linear " << p.linear;
    }
}

// The promise behind the placement: at any output size, what is left to
// shrink linearly after the reduction is at most a factor of 1.5, and the
// whole factors never make the picture larger than the target.
TEST(SdlScaling, NoLineVanishesAtAnySize) {
    for (const int picture : {348, 350}) {
        // The odd steps bring in both even and odd sizes. The checks inside are ASSERTs, so the
        // first bad size ends the test instead of printing thousands.
        for (int w = 4; w <= 2000; w += 7) {
            for (int h = 3; h <= 1500; h += 11) {
                for (const Scaling scaling : {Scaling::Integer, Scaling::Sharp}) {
                    const Placement p = place_picture(w, h, picture, scaling);
                    const int rw = reduced_size(picture_width, p.reduce_x);
                    const int rh = reduced_size(picture, p.reduce_y);
                    // Says rw / target.w <= 1.5 without fractions. A width of 480 just meets it: 2
                    // * 720 = 3 * 480.
                    ASSERT_LE(2 * rw, 3 * p.target.w) << w << " x " << h;
                    ASSERT_LE(2 * rh, 3 * p.target.h) << w << " x " << h;
                    // Where the target is smaller than the reduced picture, the maximum is rw
                    // itself, which forces the whole factor down to 1.
                    ASSERT_LE(rw * p.prescale_x, std::max(p.target.w, rw)) << w << " x " << h;
                    ASSERT_LE(rh * p.prescale_y, std::max(p.target.h, rh)) << w << " x " << h;
                    ASSERT_LE(p.target.x + p.target.w, w);
                    ASSERT_LE(p.target.y + p.target.h, h);
                    // Without linear filtering each picture pixel must cover a whole block, so the
                    // target has to be an exact multiple of the unreduced picture.
                    if (!p.linear) {
                        ASSERT_EQ(p.target.w, picture_width * p.prescale_x);
                        ASSERT_EQ(p.target.h, picture * p.prescale_y);
                    }
                }
            }
        }
    }
}

TEST(SdlWindowDisplay, GraphicsOnlyWithAWindow) {
    EXPECT_TRUE(WindowDisplay(true).graphics_available());
    EXPECT_FALSE(WindowDisplay(false).graphics_available());
}

// --- standard output ----------------------------------------------------------------------------

TEST(SdlProcessStreams, WritesTheReportAndSurvivesAReaderGone) {
    // Writing to a pipe nobody reads raises SIGPIPE, which by default ends the process. Ignored,
    // it leaves only a failed write. The setting lasts for the rest of the test process.
    std::signal(SIGPIPE, SIG_IGN);
    Pipe output;
    ProcessStreams streams(StreamKind::Redirected, StreamKind::Redirected, output.write_end);
    EXPECT_FALSE(streams.input_is_console());
    EXPECT_FALSE(streams.output_is_console());
    streams.write_output("\r\nSTOP");
    streams.write_output(" in module\r\n");
    // Must come before the loop, whose last read would otherwise wait for more. The text is short
    // enough to sit in the pipe until then.
    output.close_write();
    std::string got;
    char buffer[64];
    // A read may return only part of the text, so the pieces are joined until it reports the end
    // with 0.
    for (ssize_t n; (n = read(output.read_end, buffer, sizeof buffer)) > 0;)
        got.append(buffer, static_cast<std::size_t>(n));
    EXPECT_EQ(got, "\r\nSTOP in module\r\n");

    Pipe gone;
    ProcessStreams broken(StreamKind::Console, StreamKind::Redirected, gone.write_end);
    gone.close_read();
    broken.write_output("lost");
    // The first write meets the missing reader; the second shows that output after such a failure
    // is still accepted quietly.
    broken.write_output("lost too");
    EXPECT_TRUE(broken.input_is_console());
}

}  // namespace
}  // namespace talwern
