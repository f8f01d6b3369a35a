/*
 * Drives a tone player on a simulated clock and checks what it passes to a recording sink:
 * divisor, first period and length in periods of each tone, and the silences and bells. Time moves
 * only when a test sets the clock or the player waits on it, so an unchanged clock proves that a
 * call returned at once. Tones queue end to end, so the expected starts follow from earlier starts
 * and lengths.
 */
#include "services/tones/tone_player.hpp"

#include <gtest/gtest.h>

#include "fake_host.hpp"

namespace talwern {
namespace {

using testing::fault_of;

struct Tones {
    testing::SteppedClock clock;  // waits move it on by 100 microseconds
    struct Accepted {
        int frequency;
        std::uint16_t divisor;
        std::int64_t start;
        std::uint16_t length;
    };
    struct Sink : ToneSink {
        std::vector<Accepted> tones;
        int silences = 0;
        int bells = 0;
        void tone_accepted(int f, std::uint16_t d, std::int64_t s, std::uint16_t l) override {
            tones.push_back({f, d, s, l});
        }
        void silenced() override { ++silences; }
        void bell() override { ++bells; }
    } sink;
    // Declared last because members are built in order: the clock and the sink must exist before
    // the player is given them, and they outlive it.
    TonePlayer player{clock, sink};
};

TEST(TonePlayer, EndOfSweepTones) {
    Tones t;
    t.player.tone(70, 1.0f);
    ASSERT_EQ(t.sink.tones.size(), 1u);
    EXPECT_EQ(t.sink.tones[0].divisor, 17045);  // 1193180 / 70
    EXPECT_EQ(t.sink.tones[0].length, 33);      // n = 22, n + n / 2
    EXPECT_EQ(t.sink.tones[0].start, 1) << "from the first period after the call";
    EXPECT_EQ(t.clock.ns, 0) << "tone returns at once";
    EXPECT_TRUE(t.player.running());
    // The end is exclusive: start 1 plus length 33 gives period 34, so the tone still runs one
    // nanosecond before that period begins.
    t.clock.ns = period_start_ns(34) - 1;
    EXPECT_TRUE(t.player.running());
    t.clock.ns = period_start_ns(34);
    EXPECT_FALSE(t.player.running());

    t.player.tone(60, 1.0f);
    EXPECT_EQ(t.sink.tones[1].divisor, 19886);
    // The call comes at the very start of period 34, and the tone takes the next period, not the
    // one already begun.
    EXPECT_EQ(t.sink.tones[1].start, 35);
}

TEST(TonePlayer, OneToneAtATime) {
    Tones t;
    t.player.tone(70, 1.0f);  // periods 1 ... 33
    t.player.tone(60, 1.0f);  // one may wait: accepted at once, from period 34
    EXPECT_EQ(t.clock.ns, 0);
    EXPECT_EQ(t.sink.tones[1].start, 34);
    // A third waits until the first has one period left and only the second waits.
    t.player.tone(70, 1.0f);
    // The clock moves in steps, so the end of the wait is bounded to period 33, not matched
    // exactly.
    EXPECT_GE(t.clock.ns, period_start_ns(33));
    EXPECT_LT(t.clock.ns, period_start_ns(34));
    // Queued behind the second tone: 34 + 33 = 67.
    EXPECT_EQ(t.sink.tones[2].start, 67);
}

TEST(TonePlayer, SilenceAndBeep) {
    Tones t;
    t.player.silence();
    EXPECT_EQ(t.sink.silences, 0) << "nothing sounded";
    t.player.tone(70, 1.0f);
    t.player.tone(70, 0.0f);
    EXPECT_EQ(t.sink.silences, 1);
    EXPECT_FALSE(t.player.running());

    t.player.tone(70, 1.0f);
    t.player.beep();
    EXPECT_EQ(t.sink.bells, 1);
    EXPECT_GE(t.clock.ns, period_start_ns(t.sink.tones.back().start + 33)) << "the beep waits for the tone";
}

TEST(TonePlayer, LengthsAndDivisors) {
    struct Case {
        std::int16_t frequency;
        float duration;
        std::uint16_t divisor, length;
    };
    const Case cases[] = {
        {0, 1.0f, 18, 33},             // a silent pause: divisor 1193180 / 65535
        {37, 1.0f, 32248, 33},         // the lowest tone
        {32767, 2.0f, 36, 66},         // n = 44
        {1000, 0.05f, 1193, 1},        // n = round(1.1) = 1
        {1000, 3000.0f, 1193, 65535},  // n capped at 65535, then the length too
    };
    for (const Case& c : cases) {
        // A fresh player for each case, so no tone waits behind an earlier one, and index 0 is
        // this case's tone.
        Tones t;
        t.player.tone(c.frequency, c.duration);
        ASSERT_EQ(t.sink.tones.size(), 1u) << c.frequency;
        EXPECT_EQ(t.sink.tones[0].divisor, c.divisor) << c.frequency;
        EXPECT_EQ(t.sink.tones[0].length, c.length) << c.frequency << " " << c.duration;
    }
}

TEST(TonePlayer, Faults) {
    Tones t;
    EXPECT_EQ(fault_of([&] { t.player.tone(70, -1.0f); }), FaultNumber::IllegalFunctionCall);
    // Negative zero compares equal to 0.0f, which silences without a fault, so a test for duration
    // < 0 would miss it.
    EXPECT_EQ(fault_of([&] { t.player.tone(70, -0.0f); }), FaultNumber::IllegalFunctionCall)
        << "the sign bit decides";
    EXPECT_EQ(fault_of([&] { t.player.tone(70, 65536.0f); }), FaultNumber::IllegalFunctionCall);
    EXPECT_EQ(fault_of([&] { t.player.tone(70, 1e10f); }), FaultNumber::Overflow);
    // The divisor, 1193180 / 36 = 33143, would still fit 16 bits; the limit is on the frequency
    // itself, with 0 accepted as a pause.
    EXPECT_EQ(fault_of([&] { t.player.tone(36, 1.0f); }), FaultNumber::IllegalFunctionCall);
    EXPECT_EQ(fault_of([&] { t.player.tone(1, 1.0f); }), FaultNumber::IllegalFunctionCall);
    EXPECT_EQ(fault_of([&] { t.player.tone(-5, 1.0f); }), FaultNumber::IllegalFunctionCall);
    EXPECT_TRUE(t.sink.tones.empty());
    // A duration too short for one period returns before the pitch is checked.
    EXPECT_EQ(fault_of([&] { t.player.tone(5, 0.02f); }), std::nullopt);
    EXPECT_TRUE(t.sink.tones.empty());
}

}  // namespace
}  // namespace talwern
