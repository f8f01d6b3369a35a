#include "plot/orbit_run.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "fake_host.hpp"

namespace talwern {
namespace {

using Pixels = std::set<std::pair<int, int>>;

// Keys that arrive at a chosen poll: the first `quiet` polls find nothing,
// then the keys are in the buffer.
struct KeysAtPoll : KeySource {
    long quiet = -1;  // never, unless set
    std::deque<PcKey> keys;
    long polls = 0;
    KeyRead take_key(bool wait) override {
        if (!wait) ++polls;
        if ((quiet >= 0 && polls > quiet) || wait) {
            if (keys.empty()) return {wait ? KeyStatus::Ended : KeyStatus::None, {}};
            const PcKey key = keys.front();
            keys.pop_front();
            return {KeyStatus::Key, key};
        }
        return {KeyStatus::None, {}};
    }
    bool key_waiting() override { return quiet >= 0 && polls >= quiet && !keys.empty(); }
    void discard_keys() override { keys.clear(); }
};

struct Sweep {
    KeysAtPoll keys;
    testing::SteppedClock clock;
    testing::RecordedSound sound;
    testing::PlotScreen plot;
    Keyboard keyboard{keys};
    TonePlayer tones{clock, sound};
    PlotParameters parameters;
    Sweep() { parameters.c_step = (parameters.xlow - parameters.xhigh) / parameters.npts; }
    void run() { run_orbits(*plot.screen, keyboard, tones, parameters); }
};

// The diagram as the rules give it, computed apart from the program: c
// walks down from 0.25 by repeated addition of (-2 - 0.25) / 150 while it
// stays at or above -2; each orbit starts at 0 and each iterate is formed in
// extended precision and rounded to double; iterates after the 50th are
// plotted at column 50 + round((c + 2) * 200) and row round((4 - x) * 27.75),
// both coordinates first rounded to single, and kept when they fall inside
// the plot rectangle. `stop_after` ends the reference after that many iterates.
Pixels reference_diagram(long stop_after = -1, long* columns = nullptr) {
    Pixels lit;
    long iterates = 0;
    long passes = 0;
    const double step = (-2.0 - 0.25) / 150;
    for (double c = 0.25; c >= -2.0; c += step) {
        ++passes;
        double x = 0;
        for (int j = 1; j <= 75; ++j) {
            x = static_cast<double>(static_cast<long double>(x) * x + c);
            if (j > 50) {
                const long px = 50 + std::lrint((static_cast<double>(static_cast<float>(c)) + 2.0) * 200.0);
                const long py = std::lrint((4.0 - static_cast<double>(static_cast<float>(x))) * 27.75);
                if (px >= 50 && px <= 500 && py >= 0 && py <= 222)
                    lit.insert({static_cast<int>(px), static_cast<int>(py)});
            }
            if (++iterates == stop_after) {
                if (columns) *columns = passes;
                return lit;
            }
        }
    }
    if (columns) *columns = passes;
    return lit;
}

Pixels lit_pixels(const Screen& s) {
    Pixels lit;
    for (int y = 0; y < Screen::height; ++y)
        for (int x = 0; x < Screen::width; ++x)
            if (s.pixel(x, y)) lit.insert({x, y});
    return lit;
}

TEST(OrbitRun, CompleteSweepOfTheStartValues) {
    Sweep s;
    s.run();
    long columns = 0;
    const Pixels expected = reference_diagram(-1, &columns);
    EXPECT_EQ(columns, 151);
    EXPECT_EQ(lit_pixels(*s.plot.screen), expected);
    EXPECT_EQ(s.keys.polls, 151 * 75) << "one poll per iterate";
    EXPECT_EQ(s.sound.events, std::vector<std::string>{"tone 70 33"});
}

TEST(OrbitRun, AKeyStopsTheSweepWithinOneIterate) {
    for (long stop_at : {1L, 50L, 51L, 75L, 76L, 1000L, 5555L, 11324L}) {
        Sweep s;
        s.keys.quiet = stop_at - 1;
        s.keys.keys = {{'x', 45}, {'g', 34}};
        s.run();
        EXPECT_EQ(lit_pixels(*s.plot.screen), reference_diagram(stop_at)) << "stopped at poll " << stop_at;
        EXPECT_EQ(s.keys.polls, stop_at);
        EXPECT_EQ(s.sound.events, std::vector<std::string>{"tone 60 33"});
        ASSERT_EQ(s.keys.keys.size(), 1u) << "the stopping key is consumed, the next one waits";
        EXPECT_EQ(s.keys.keys.front().character, 'g');
    }
}

TEST(OrbitRun, PlottedIteratesFollowFromAndTo) {
    Sweep s;
    s.parameters.from = 74;
    s.run();
    std::set<int> columns;
    for (auto [x, y] : lit_pixels(*s.plot.screen)) columns.insert(x);
    EXPECT_EQ(lit_pixels(*s.plot.screen).size(), columns.size()) << "one point per column";

    Sweep none;
    none.parameters.from = 75;
    none.run();
    EXPECT_TRUE(lit_pixels(*none.plot.screen).empty());
    EXPECT_EQ(none.keys.polls, 151 * 75);

    Sweep zero;
    zero.parameters.to = 0;
    zero.run();
    EXPECT_EQ(zero.keys.polls, 0);
    EXPECT_EQ(zero.sound.events, std::vector<std::string>{"tone 70 33"});
}

TEST(OrbitRun, EmptyAndReversedSweeps) {
    Sweep away;
    away.parameters.c_step = 2.25 / 150;  // npts negative: the step points away from xlow
    away.run();
    EXPECT_EQ(away.keys.polls, 0);
    EXPECT_EQ(away.sound.events, std::vector<std::string>{"tone 70 33"});

    Sweep upward;
    upward.parameters.xhigh = -2.0;
    upward.parameters.xlow = 0.25;
    upward.parameters.c_step = 2.25 / 150;
    upward.run();
    EXPECT_EQ(upward.keys.polls, 151 * 75) << "151 passes, the last at 0.24999999999999445";
    EXPECT_FALSE(lit_pixels(*upward.plot.screen).empty());
}

TEST(OrbitRun, EscapingOrbitFaultsAtItsOwnIterate) {
    // c = 1: 1, 2, 5, 26, 677, 458330, ... the twelfth no longer fits a double.
    Sweep s;
    s.parameters.xhigh = 1.0;
    s.parameters.c_step = (s.parameters.xlow - 1.0) / 150;
    EXPECT_EQ(testing::fault_of([&] { s.run(); }), FaultNumber::Overflow);
    EXPECT_EQ(s.keys.polls, 11);
    EXPECT_TRUE(lit_pixels(*s.plot.screen).empty());
    EXPECT_TRUE(s.sound.events.empty());
}

TEST(OrbitRun, PlottedValueFarOutsideTheWindowFaults) {
    // c = -2.5 from the first iterate on: -2.5, 3.75, 11.5625, 131.19, 17209.6,
    // 2.96e8; the sixth lies past the 32-bit pixel range of the window.
    Sweep s;
    s.parameters.xhigh = -2.5;
    s.parameters.xlow = -3.0;
    s.parameters.from = 0;
    s.parameters.c_step = -0.5 / 150;
    EXPECT_EQ(testing::fault_of([&] { s.run(); }), FaultNumber::Overflow);
    EXPECT_EQ(s.keys.polls, 6);
}

}  // namespace
}  // namespace talwern
