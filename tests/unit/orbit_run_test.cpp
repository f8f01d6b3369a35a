#include "plot/orbit_run.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <iterator>
#include <limits>
#include <optional>
#include <random>
#include <set>

#include "fake_host.hpp"
#include "plot/private/column_jobs.hpp"
#include "plot/private/orbits_ahead.hpp"
#include "plot/private/row_conversion.hpp"

namespace talwern {
namespace {

using Pixels = std::set<std::pair<int, int>>;

// A sweep on the start window, run by the program's services on a fake
// host. Its keys arrive at a chosen poll: the polls before it find nothing,
// and then "x" and "g" are in the buffer. Without a poll to stop at, no key
// ever comes.
std::string keys_at_poll(long stop_at) {
    if (stop_at <= 0) return "{idle}";
    return "{polls " + std::to_string(stop_at - 1) + "}xg";
}

struct Sweep : testing::ProgramParts {
    explicit Sweep(long stop_at = 0) : Sweep(keys_at_poll(stop_at)) {}
    explicit Sweep(const std::string& script) : ProgramParts(script) {
        screen->set_mode(ScreenMode::GraphicsHerc);
        screen->set_viewport(50, 0, 500, 222);
        screen->set_window(-2.0f, -4.0f, 0.25f, 4.0f);
        parameters.c_step = (parameters.xlow - parameters.xhigh) / parameters.npts;
    }
    PlotParameters parameters;
    void run() { run_orbits(*screen, keyboard, tones, parameters); }
    void run_plainly() { run_orbits_plainly(*screen, keyboard, tones, parameters); }
    // Each poll moves the virtual clock on by a microsecond, and nothing
    // else in a sweep moves it.
    [[nodiscard]] long polls() { return static_cast<long>(fake.clock.now_ns() / VirtualClock::poll_ns); }
};

// The range of a sweep, with the start values unless set.
struct SweepRange {
    double xhigh = 0.25;
    double xlow = -2.0;
    int npts = 150;
    int from = 50;
    int to = 75;
};

// How a sweep on the start window ends, worked out apart from the program.
struct Reference {
    Pixels lit;
    long columns = 0;  // passes of the outer loop begun
    long polls = 0;
    bool faulted = false;
    std::optional<std::pair<int, int>> last_point;  // the last plotted point's pixel
};

// The diagram of the stepped loop and the store roundings, computed apart
// from the program: c walks down from xhigh by repeated addition of (xlow - xhigh) / npts while
// it stays at or above xlow; each orbit starts at 0 and each iterate is
// formed in extended precision and rounded to double (an iterate past the
// double range is the Overflow fault, before its poll); after each iterate
// comes a poll, and iterates after the from-th are plotted at column
// 50 + round((c + 2) * 200) and row round((4 - x) * 27.75), both coordinates
// first rounded to single (a single past its range, or a pixel offset past
// 32 bits, is the Overflow fault, after the poll), and kept when they fall
// inside the plot rectangle. `stop_after` ends the reference at that poll.
// On the start window these conversions are exact in double.
Reference reference_sweep(const SweepRange& range, long stop_after = -1) {
    Reference r;
    const double step = (range.xlow - range.xhigh) / range.npts;
    for (double c = range.xhigh; c >= range.xlow; c += step) {
        ++r.columns;
        double x = 0;
        for (int j = 1; j <= range.to; ++j) {
            x = static_cast<double>(static_cast<Extended>(x) * x + c);
            if (std::isinf(x)) {
                r.faulted = true;
                return r;
            }
            ++r.polls;
            if (j > range.from) {
                const double cs = static_cast<float>(c);
                const double xs = static_cast<float>(x);
                const double dx = std::nearbyint((cs + 2.0) * 200.0);
                const double dy = std::nearbyint((4.0 - xs) * 27.75);
                const auto outside_32_bits = [](double v) { return v < -2147483648.0 || v > 2147483647.0; };
                if (std::isinf(xs) || outside_32_bits(dx) || outside_32_bits(dy)) {
                    r.faulted = true;
                    return r;
                }
                const auto px = static_cast<int>(50 + dx);
                const auto py = static_cast<int>(dy);
                r.last_point = {px, py};
                if (px >= 50 && px <= 500 && py >= 0 && py <= 222) r.lit.insert({px, py});
            }
            if (r.polls == stop_after) return r;
        }
    }
    return r;
}

// The start values' diagram, up to a poll.
Pixels reference_diagram(long stop_after = -1, long* columns = nullptr) {
    const Reference r = reference_sweep({}, stop_after);
    if (columns) *columns = r.columns;
    return r.lit;
}

Pixels lit_pixels(const Screen& s) {
    Pixels lit;
    for (int y = 0; y < Screen::height; ++y) {
        for (int x = 0; x < Screen::width; ++x)
            if (s.pixel(x, y)) lit.insert({x, y});
    }
    return lit;
}

void set_range(Sweep& s, const SweepRange& range) {
    s.parameters.xhigh = range.xhigh;
    s.parameters.xlow = range.xlow;
    s.parameters.npts = static_cast<std::int16_t>(range.npts);
    s.parameters.from = static_cast<std::int16_t>(range.from);
    s.parameters.to = static_cast<std::int16_t>(range.to);
    s.parameters.c_step = (range.xlow - range.xhigh) / range.npts;
}

// The current point as the reference leaves it: the last plotted point, or
// the viewport's centre that setting the viewport left.
PixelPoint reference_current_point(const Reference& r) {
    if (!r.last_point) return {275, 111};
    return {r.last_point->first, r.last_point->second};
}

TEST(OrbitRun, CompleteSweepOfTheStartValues) {
    Sweep s;
    s.run();
    long columns = 0;
    const Pixels expected = reference_diagram(-1, &columns);
    EXPECT_EQ(columns, 151);
    EXPECT_EQ(lit_pixels(*s.screen), expected);
    EXPECT_EQ(s.polls(), 151 * 75) << "one poll per iterate";
    EXPECT_EQ(s.fake.sound.events, std::vector<std::string>{"tone 70 33"});
    EXPECT_EQ(s.screen->current_point(), reference_current_point(reference_sweep({})));
}

// Polls inside the first column (before, at and after from), at the ends of
// columns and of the batches of 32 columns that the workers compute (2400
// polls each), and at the sweep's very last iterate, then every 97th poll
// across the sweep for the ways that start few threads.
std::vector<long> stopping_polls(bool every_97th) {
    std::vector<long> polls = {1,    2,    25,    50,    51,    52,    74,    75,   76,
                               150,  151,  2399,  2400,  2401,  2475,  4800,  4801, 5555,
                               9600, 9601, 11250, 11251, 11300, 11301, 11324, 11325};
    if (every_97th)
        for (long poll = 97; poll <= 151 * 75; poll += 97) polls.push_back(poll);
    return polls;
}

// The ways of running a sweep: computing ahead on the machine's workers,
// on one or three, or on the sweep's own thread as a host without threads
// does; and the plain loop.
enum class Way { Ahead, OneWorker, ThreeWorkers, OwnThread, Plainly };
constexpr Way both_ways[] = {Way::Ahead, Way::Plainly};
constexpr Way all_ways[] = {Way::Ahead, Way::OneWorker, Way::ThreeWorkers, Way::OwnThread, Way::Plainly};
std::string name_of(Way way) {
    switch (way) {
        case Way::Ahead: return "computed ahead";
        case Way::OneWorker: return "one worker";
        case Way::ThreeWorkers: return "three workers";
        case Way::OwnThread: return "on the sweep's thread";
        case Way::Plainly: break;
    }
    return "plainly";
}
void run_sweep(Sweep& s, Way way) {
    switch (way) {
        case Way::Ahead: s.run(); break;
        case Way::OneWorker: run_orbits_ahead(*s.screen, s.keyboard, s.tones, s.parameters, 1); break;
        case Way::ThreeWorkers: run_orbits_ahead(*s.screen, s.keyboard, s.tones, s.parameters, 3); break;
        case Way::OwnThread: run_orbits_ahead(*s.screen, s.keyboard, s.tones, s.parameters, 0); break;
        case Way::Plainly: s.run_plainly(); break;
    }
}

TEST(OrbitRun, ThePlainLoopDrawsTheSameDiagram) {
    Sweep s;
    s.run_plainly();
    EXPECT_EQ(lit_pixels(*s.screen), reference_diagram());
    EXPECT_EQ(s.polls(), 151 * 75);
    EXPECT_EQ(s.fake.sound.events, std::vector<std::string>{"tone 70 33"});
    EXPECT_EQ(s.screen->current_point(), reference_current_point(reference_sweep({})));
}

TEST(OrbitRun, AKeyStopsTheSweepWithinOneIterate) {
    for (const Way way : all_ways) {
        for (long stop_at : stopping_polls(way == Way::OneWorker || way == Way::Plainly)) {
            const std::string at = name_of(way) + ", stopped at poll " + std::to_string(stop_at);
            Sweep s(stop_at);
            run_sweep(s, way);
            const Reference expected = reference_sweep({}, stop_at);
            EXPECT_EQ(lit_pixels(*s.screen), expected.lit) << at;
            EXPECT_EQ(s.polls(), stop_at) << at;
            EXPECT_EQ(s.screen->current_point(), reference_current_point(expected)) << at;
            EXPECT_EQ(s.fake.sound.events, std::vector<std::string>{"tone 60 33"}) << at;
            EXPECT_EQ(testing::keys_left(s.fake.keys), "g")
                << "the stopping key is consumed, the next one waits; " << at;
        }
    }
}

TEST(OrbitRun, InputEndingMidSweepLeavesThePointsBeforeIt) {
    // The poll that finds a redirected input ended ends the program before
    // its iterate is plotted: in the first column, at from, at a column's
    // and a batch's ends, mid-sweep and at the last iterate. The script
    // runs out after its pause, and the next poll finds the end.
    for (const Way way : all_ways) {
        for (long end_at : {1L, 51L, 52L, 75L, 2400L, 2401L, 5555L, 11325L}) {
            const std::string at = name_of(way) + ", input ended at poll " + std::to_string(end_at);
            Sweep s("{polls " + std::to_string(end_at - 1) + "}");
            try {
                run_sweep(s, way);
                ADD_FAILURE() << "the sweep went on; " << at;
            } catch (const ProgramEnd& end) {
                EXPECT_EQ(end.kind, EndKind::EndOfInput) << at;
            }
            EXPECT_EQ(s.polls(), end_at) << at;
            const Pixels before = end_at == 1 ? Pixels{} : reference_sweep({}, end_at - 1).lit;
            EXPECT_EQ(lit_pixels(*s.screen), before) << at;
            EXPECT_TRUE(s.fake.sound.events.empty()) << at;
        }
    }
}

TEST(OrbitRun, LongOrbitsStopAtTheirPoll) {
    // 32767 iterates a column: a stop in the first iterate, around from, at
    // the last iterate of a column and the first of the next, at the end of
    // the first batch of columns computed together, in a chaotic column, and
    // at the last poll; on the machine's workers and on one.
    const SweepRange range{.to = 32767};
    for (long stop_at :
         {1L, 50L, 51L, 32767L, 32768L, 32L * 32767, 32L * 32767 + 1, 140L * 32767 + 4321, 151L * 32767}) {
        Sweep s(stop_at);
        set_range(s, range);
        run_sweep(s, stop_at % 2 == 0 ? Way::Ahead : Way::OneWorker);
        const Reference expected = reference_sweep(range, stop_at);
        EXPECT_EQ(lit_pixels(*s.screen), expected.lit) << "stopped at poll " << stop_at;
        EXPECT_EQ(s.polls(), stop_at);
        EXPECT_EQ(s.screen->current_point(), reference_current_point(expected))
            << "stopped at poll " << stop_at;
        EXPECT_EQ(s.fake.sound.events, std::vector<std::string>{"tone 60 33"})
            << "stopped at poll " << stop_at;
    }
    Sweep whole;
    set_range(whole, range);
    whole.run();
    EXPECT_EQ(whole.polls(), 151L * 32767);
    EXPECT_EQ(lit_pixels(*whole.screen), reference_sweep(range).lit);
    EXPECT_EQ(whole.fake.sound.events, std::vector<std::string>{"tone 70 33"});
}

TEST(OrbitRun, TheSweepAndItsWorkersNeverMissEachOthersWake) {
    // Many short columns, more than the ring holds: the workers wait for
    // slots that the sweep frees and the sweep waits for columns that the
    // workers make ready, thousands of times a sweep, each side storing its
    // state and then loading the other's. A wake missed on either side
    // leaves the sweep waiting for ever, which the test's time limit ends.
    const SweepRange range{.xhigh = -0.1, .xlow = -0.5, .npts = 20000, .from = 4, .to = 8};
    const Reference expected = reference_sweep(range);
    for (unsigned round = 0; round < 24; ++round) {
        const unsigned workers = 1 + round % 3;
        Sweep s;
        set_range(s, range);
        run_orbits_ahead(*s.screen, s.keyboard, s.tones, s.parameters, workers);
        EXPECT_EQ(lit_pixels(*s.screen), expected.lit) << workers << " workers, round " << round;
        EXPECT_EQ(s.polls(), expected.polls) << workers << " workers, round " << round;
    }
}

// Helpers as a host without threads lends them, run here in the test's
// own thread: each job is computed by the helpers' side of the program when
// its result is taken, the oldest and the newest job by turns, so that
// results come out of the order they were posted in and the sweep has
// taken columns before a helper fails. One that fails after so many
// results leaves the rest to the sweep itself, and so does one that loses
// a job: it never answers it, and says that no more will come once it has
// answered the others.
class InProcessHelpers final : public SweepHelpers {
public:
    explicit InProcessHelpers(std::size_t results_before_failing = std::numeric_limits<std::size_t>::max(),
                              std::optional<std::size_t> lost_job = std::nullopt)
        : results_before_failing_(results_before_failing), lost_job_(lost_job) {}

    bool available() override { return true; }
    unsigned begin(std::span<const std::byte> setup, unsigned most) override {
        most_ = most;
        jobs_ = ColumnJobs::from_setup(setup);
        return jobs_ != nullptr ? 3 : 0;
    }
    void post(std::span<const std::byte> job) override {
        if (posts_++ != lost_job_) posted_.emplace_back(job.begin(), job.end());
    }
    bool take(std::vector<std::byte>& result) override {
        if (results_ == results_before_failing_ || posted_.empty()) return false;
        const auto job = results_ % 2 == 0 ? posted_.begin() : std::prev(posted_.end());
        result = jobs_->compute(*job);
        posted_.erase(job);
        ++results_;
        return true;
    }
    void end() override {
        posted_.clear();
        ++ends_;
    }

    std::size_t results_ = 0;
    std::size_t posts_ = 0;
    int ends_ = 0;
    unsigned most_ = 0;

private:
    std::size_t results_before_failing_;
    std::optional<std::size_t> lost_job_;
    std::unique_ptr<ColumnJobs> jobs_;
    std::vector<std::vector<std::byte>> posted_;
};

TEST(OrbitRun, HelpersComputeWhatTheSweepTakes) {
    // 151 columns of 32767 iterates, worth helpers: stopped by a key in the
    // first column, in a chaotic one and at the last poll, and run whole;
    // with helpers that never fail and with helpers that fail at once or
    // after a few results, once the sweep has taken the first job's columns
    // or more, the rest computed by the sweep itself.
    const SweepRange range{.to = 32767};
    for (const std::size_t failing_after :
         {std::numeric_limits<std::size_t>::max(), std::size_t{0}, std::size_t{1}, std::size_t{3}}) {
        for (long stop_at : {51L, 140L * 32767 + 4321, 151L * 32767, -1L}) {
            const std::string at = "helpers failing after " + std::to_string(failing_after) + " results, " +
                                   (stop_at > 0 ? "stopped at poll " + std::to_string(stop_at) : "no key");
            InProcessHelpers helpers(failing_after);
            Sweep s(stop_at);
            set_range(s, range);
            run_orbits_ahead(*s.screen, s.keyboard, s.tones, s.parameters, 0, helpers);
            const Reference expected = reference_sweep(range, stop_at);
            EXPECT_EQ(lit_pixels(*s.screen), expected.lit) << at;
            EXPECT_EQ(s.polls(), stop_at > 0 ? stop_at : 151L * 32767) << at;
            EXPECT_EQ(s.screen->current_point(), reference_current_point(expected)) << at;
            EXPECT_EQ(s.fake.sound.events,
                      std::vector<std::string>{stop_at > 0 ? "tone 60 33" : "tone 70 33"})
                << at;
            EXPECT_GT(helpers.most_, 1u) << at;
            if (failing_after > 3 && stop_at != 51) {
                EXPECT_GT(helpers.results_, 1u) << "the helpers computed the columns; " << at;
            }
            EXPECT_EQ(helpers.ends_, 1) << "the sweep lets its helpers go once; " << at;
        }
    }
}

TEST(OrbitRun, HelpersLosingAJobLeaveItToTheSweep) {
    // A sweep of more columns than the ring holds, whose helpers lose one
    // job, the first or one that wraps the ring: by the time they say no
    // more will come, the columns after it have come, and the sweep takes
    // those as it passes them while its own lanes compute the lost ones.
    const SweepRange range{.npts = 20000};
    const Reference expected = reference_sweep(range, -1);
    for (const std::size_t lost : {std::size_t{0}, std::size_t{1}, std::size_t{200}}) {
        const std::string at = "job " + std::to_string(lost) + " lost";
        InProcessHelpers helpers(std::numeric_limits<std::size_t>::max(), lost);
        Sweep s(-1);
        set_range(s, range);
        run_orbits_ahead(*s.screen, s.keyboard, s.tones, s.parameters, 0, helpers);
        EXPECT_EQ(lit_pixels(*s.screen), expected.lit) << at;
        EXPECT_EQ(s.polls(), 20001L * 75) << at;
        EXPECT_EQ(s.screen->current_point(), reference_current_point(expected)) << at;
        EXPECT_GT(helpers.posts_, lost + 1) << at;
        EXPECT_EQ(helpers.results_, helpers.posts_ - 1) << "every job but the lost one answered; " << at;
    }
}

TEST(OrbitRun, PlottedIteratesFollowFromAndTo) {
    Sweep s;
    s.parameters.from = 74;
    s.run();
    std::set<int> columns;
    for (auto [x, y] : lit_pixels(*s.screen)) columns.insert(x);
    EXPECT_EQ(lit_pixels(*s.screen).size(), columns.size()) << "one point per column";

    Sweep none;
    none.parameters.from = 75;
    none.run();
    EXPECT_TRUE(lit_pixels(*none.screen).empty());
    EXPECT_EQ(none.polls(), 151 * 75);

    Sweep zero;
    zero.parameters.to = 0;
    zero.run();
    EXPECT_EQ(zero.polls(), 0);
    EXPECT_EQ(zero.fake.sound.events, std::vector<std::string>{"tone 70 33"});
}

TEST(OrbitRun, FromBelowOnePlotsEveryIterate) {
    for (int from : {0, -5}) {
        Sweep s;
        const SweepRange range{.from = from, .to = 10};
        set_range(s, range);
        s.run();
        EXPECT_EQ(lit_pixels(*s.screen), reference_sweep(range).lit) << "from " << from;
        EXPECT_EQ(s.polls(), 151 * 10);
    }
}

TEST(OrbitRun, EmptyAndReversedSweeps) {
    Sweep away;
    away.parameters.c_step = 2.25 / 150;  // npts negative: the step points away from xlow
    away.run();
    EXPECT_EQ(away.polls(), 0);
    EXPECT_EQ(away.fake.sound.events, std::vector<std::string>{"tone 70 33"});

    Sweep upward;
    upward.parameters.xhigh = -2.0;
    upward.parameters.xlow = 0.25;
    upward.parameters.c_step = 2.25 / 150;
    upward.run();
    EXPECT_EQ(upward.polls(), 151 * 75) << "151 passes, the last at 0.24999999999999445";
    EXPECT_FALSE(lit_pixels(*upward.screen).empty());
}

TEST(OrbitRun, AStepThatCannotMoveCRepeatsItsColumnUntilAKey) {
    // xlow = xhigh: a step of 0 no longer moves c, and the sweep goes on
    // with the same column until a key stops it, here the one taken by poll
    // 1000, iterate 25 of the fourteenth pass. The orbit of -1 cycles through
    // -1 and 0: rows round(5 * 27.75) = 139 and 4 * 27.75 = 111 of column
    // 50 + 200.
    for (const Way way : both_ways) {
        Sweep s(1000);
        s.parameters.xhigh = -1.0;
        s.parameters.xlow = -1.0;
        s.parameters.c_step = 0.0;
        run_sweep(s, way);
        EXPECT_EQ(s.polls(), 1000);
        EXPECT_EQ(lit_pixels(*s.screen), (Pixels{{250, 111}, {250, 139}}));
        EXPECT_EQ(s.fake.sound.events, std::vector<std::string>{"tone 60 33"});
    }
}

TEST(OrbitRun, EscapingOrbitFaultsAtItsOwnIterate) {
    // c = 1: 1, 2, 5, 26, 677, 458330, ... the twelfth no longer fits a double.
    Sweep s;
    s.parameters.xhigh = 1.0;
    s.parameters.c_step = (s.parameters.xlow - 1.0) / 150;
    EXPECT_EQ(testing::fault_of([&] { s.run(); }), FaultNumber::Overflow);
    EXPECT_EQ(s.polls(), 11);
    EXPECT_TRUE(lit_pixels(*s.screen).empty());
    EXPECT_TRUE(s.fake.sound.events.empty());
}

TEST(OrbitRun, EscapeFaultsWhenNothingIsPlotted) {
    // from = to: every orbit is computed and nothing plotted; c = 1 still
    // faults at the store of its twelfth iterate.
    Sweep s;
    s.parameters.xhigh = 1.0;
    s.parameters.from = 75;
    s.parameters.c_step = (s.parameters.xlow - 1.0) / 150;
    EXPECT_EQ(testing::fault_of([&] { s.run(); }), FaultNumber::Overflow);
    EXPECT_EQ(s.polls(), 11);
    EXPECT_TRUE(s.fake.sound.events.empty());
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
    EXPECT_EQ(s.polls(), 6);
}

// The fault that ends a sweep, with where it was raised.
std::optional<RunFault> run_fault_of(const std::function<void()>& action) {
    try {
        action();
    } catch (const RunFault& fault) {
        return fault;
    }
    return std::nullopt;
}

TEST(OrbitRun, PointsBeforeAFaultStayLit) {
    // c = -1 cycles through 0 and -1 exactly. On a window 1e-7 high around
    // 0, the point at 0 lies on row 111 and the one at -1 more than 2^31
    // rows away: the third iterate faults as it is plotted, after its poll,
    // and the second one's point is lit.
    for (const Way way : both_ways) {
        Sweep s;
        s.screen->set_window(-2.0f, -5e-8f, 0.25f, 5e-8f);
        s.parameters.xhigh = -1.0;
        s.parameters.from = 1;
        EXPECT_EQ(testing::fault_of([&] { run_sweep(s, way); }), FaultNumber::Overflow);
        EXPECT_EQ(s.polls(), 3);
        EXPECT_EQ(lit_pixels(*s.screen), (Pixels{{250, 111}}));
        EXPECT_EQ(s.screen->current_point(), (PixelPoint{250, 111}));
    }
}

TEST(OrbitRun, LaterColumnsEscapeAtTheirOwnIterate) {
    // The sweep reaches below -2 after many columns: the first orbit that
    // escapes, in a group of columns computed ahead, faults at its own
    // iterate, in its store or in the plotting of a point past the pixel
    // range, whichever comes first in the iterate's order, with the points
    // before drawn.
    // The last two plot nothing: the escape shows only in the store.
    for (const SweepRange range :
         {SweepRange{.xlow = -2.2}, SweepRange{.xlow = -2.6, .from = 0, .to = 20},
          SweepRange{.xlow = -2.6, .from = 30, .to = 40}, SweepRange{.xlow = -2.6, .from = 40, .to = 40},
          SweepRange{.xlow = -2.6, .from = 100, .to = 40}}) {
        const Reference expected = reference_sweep(range);
        ASSERT_TRUE(expected.faulted) << "xlow " << range.xlow;
        ASSERT_GT(expected.columns, 8) << "the escape lies past the first group of columns";

        Sweep ahead;
        set_range(ahead, range);
        const std::optional<RunFault> fault = run_fault_of([&] { ahead.run(); });
        ASSERT_TRUE(fault) << "xlow " << range.xlow;
        EXPECT_EQ(fault->number(), FaultNumber::Overflow);
        EXPECT_EQ(ahead.polls(), expected.polls) << "xlow " << range.xlow;
        EXPECT_EQ(lit_pixels(*ahead.screen), expected.lit) << "xlow " << range.xlow;
        EXPECT_TRUE(ahead.fake.sound.events.empty());

        // The same statement raised it as in the plain loop.
        Sweep plain;
        set_range(plain, range);
        const std::optional<RunFault> plain_fault = run_fault_of([&] { plain.run_plainly(); });
        ASSERT_TRUE(plain_fault);
        EXPECT_EQ(fault->address().segment, plain_fault->address().segment);
        EXPECT_EQ(fault->address().offset, plain_fault->address().offset);
        EXPECT_EQ(plain.polls(), expected.polls);
        EXPECT_EQ(ahead.screen->current_point(), plain.screen->current_point());
    }
}

TEST(OrbitRun, AKeyBeforeTheEscapeStopsTheSweepInstead) {
    const SweepRange range{.xlow = -2.2};
    const long fault_polls = reference_sweep(range).polls;
    for (long stop_at : {fault_polls - 75, fault_polls - 1, fault_polls}) {
        const Reference expected = reference_sweep(range, stop_at);
        Sweep s(stop_at);
        set_range(s, range);
        const std::optional<RunFault> fault = run_fault_of([&] { s.run(); });
        if (expected.faulted) {
            // The key waits at the poll of the faulting plot: the plot comes first.
            ASSERT_TRUE(fault) << "stopped at poll " << stop_at;
            EXPECT_TRUE(s.fake.sound.events.empty());
        } else {
            EXPECT_FALSE(fault) << "stopped at poll " << stop_at;
            EXPECT_EQ(s.fake.sound.events, std::vector<std::string>{"tone 60 33"})
                << "stopped at poll " << stop_at;
        }
        EXPECT_EQ(s.polls(), std::min(stop_at, fault_polls));
        EXPECT_EQ(lit_pixels(*s.screen), expected.lit) << "stopped at poll " << stop_at;
    }
}

// A sweep on another window, run both ways: the same pixels, polls, tone
// and current point, or the same fault from the same statement.
void expect_same_as_plain(const std::array<float, 4>& window, const SweepRange& range, long stop_at) {
    const auto sweep_on = [&](Sweep& s) {
        s.screen->set_window(window[0], window[1], window[2], window[3]);
        set_range(s, range);
    };
    Sweep ahead(stop_at);
    sweep_on(ahead);
    const std::optional<RunFault> fault = run_fault_of([&] { ahead.run(); });
    Sweep plain(stop_at);
    sweep_on(plain);
    const std::optional<RunFault> plain_fault = run_fault_of([&] { plain.run_plainly(); });
    const std::string where = "window " + std::to_string(window[1]) + " ... " + std::to_string(window[3]) +
                              ", stopped at poll " + std::to_string(stop_at);
    ASSERT_EQ(fault.has_value(), plain_fault.has_value()) << where;
    if (fault) {
        EXPECT_EQ(fault->number(), plain_fault->number()) << where;
        EXPECT_EQ(fault->address().offset, plain_fault->address().offset) << where;
    }
    EXPECT_EQ(ahead.polls(), plain.polls()) << where;
    EXPECT_EQ(lit_pixels(*ahead.screen), lit_pixels(*plain.screen)) << where;
    EXPECT_EQ(ahead.screen->current_point(), plain.screen->current_point()) << where;
    EXPECT_EQ(ahead.fake.sound.events, plain.fake.sound.events) << where;
}

TEST(OrbitRun, OtherWindowsPlotAsThePlainLoop) {
    // A window narrower than the sweep (columns and points outside it), a
    // thin one whose offsets pass 16 bits but not 32, and one so thin that
    // the first plotted point passes the 32-bit range and faults.
    const std::array<std::array<float, 4>, 3> windows = {{
        {-1.0f, 0.3f, 0.0f, 0.7f},
        {-2.0f, 0.5f, 0.25f, 0.50001f},
        {-2.0f, 0.5f, 0.25f, 0.5000001f},
    }};
    for (const auto& window : windows)
        for (long stop_at : {-1L, 51L, 3000L}) expect_same_as_plain(window, {.from = 50, .to = 75}, stop_at);
}

// The row of a point as plot_point converts it: the offset from the edge
// times the scale in extended precision, rounded to nearest with ties to
// even, where a value past 32 bits faults; outside the viewport's rows it
// is the span.
struct ExpectedRow {
    std::uint16_t row;
    bool past_32_bits;
};
ExpectedRow expected_row(float y, const Screen::AxisMapping& rows) {
    const std::optional<std::int32_t> pixel = rows.pixel(y);
    if (!pixel) return {static_cast<std::uint16_t>(rows.span), true};
    const std::int32_t offset = *pixel - rows.origin;
    const bool inside = offset >= 0 && offset < rows.span;
    return {static_cast<std::uint16_t>(inside ? offset : rows.span), false};
}

// Each way of converting a run of points ahead: the one the sweep uses, the
// portable one, and SSE2's, AVX2's and AVX-512's where they are built and
// run; and row_of, a point at a time.
using RowsOf = bool (*)(const float*, std::size_t, const Screen::AxisMapping&, std::uint16_t*);
bool rows_one_by_one(const float* y, std::size_t count, const Screen::AxisMapping& rows, std::uint16_t* out) {
    bool outside = false;
    for (std::size_t i = 0; i < count; ++i) out[i] = row_of(y[i], rows, outside);
    return outside;
}
const std::vector<std::pair<const char*, RowsOf>>& conversions() {
    static const std::vector<std::pair<const char*, RowsOf>> all = [] {
        std::vector<std::pair<const char*, RowsOf>> ways = {
            {"rows_of", &rows_of}, {"portable", &rows_of_portable}, {"row_of", &rows_one_by_one}};
#if TALWERN_ROWS_SSE2
        ways.emplace_back("SSE2", &rows_of_sse2);
#endif
#if TALWERN_ROWS_SSE2 && defined(__x86_64__)
        if (__builtin_cpu_supports("avx2") != 0) ways.emplace_back("AVX2", &rows_of_avx2);
        if (__builtin_cpu_supports("avx512f") != 0 && __builtin_cpu_supports("avx512vl") != 0)
            ways.emplace_back("AVX-512", &rows_of_avx512);
#endif
        return ways;
    }();
    return all;
}

void expect_rows(const std::vector<float>& ys, const Screen::AxisMapping& rows, const std::string& what) {
    for (const auto& [name, convert] : conversions()) {
        std::vector<std::uint16_t> out(ys.size(), 0xABCD);
        const bool past = convert(ys.data(), ys.size(), rows, out.data());
        bool expected_past = false;
        for (std::size_t i = 0; i < ys.size(); ++i) {
            const ExpectedRow expected = expected_row(ys[i], rows);
            expected_past = expected_past || expected.past_32_bits;
            EXPECT_EQ(out[i], expected.row) << name << ", " << what << ": y = " << ys[i] << " ("
                                            << std::hexfloat << ys[i] << std::defaultfloat << ")";
        }
        EXPECT_EQ(past, expected_past) << name << ", " << what;
    }
}

TEST(OrbitRows, RoundAsPlotPointDoes) {
    // The start window's rows: x from -5 to 5 in steps of 1/1024 and on odd
    // steps, across the viewport's edges.
    const Screen::AxisMapping start_rows{4.0, -27.75, 0, 223};
    std::vector<float> ys;
    for (int i = -5 * 1024; i <= 5 * 1024; ++i) ys.push_back(static_cast<float>(i) / 1024);
    for (int i = 0; i < 20000; ++i) ys.push_back(-4.5f + static_cast<float>(i) * 0.00045f);
    expect_rows(ys, start_rows, "start window");

    // Exact halves round to even.
    const Screen::AxisMapping unit_rows{0.0, 1.0, 0, 348};
    ys.clear();
    for (int k = -20; k <= 400; ++k) ys.push_back(static_cast<float>(k) + 0.5f);
    expect_rows(ys, unit_rows, "halves");

    // A scale and an edge that double precision cannot hold exactly, and
    // points a few units in the last place around each half: where double
    // and extended precision part, the extended result must win.
    const Screen::AxisMapping awkward_rows{0.1, -1.0 / 3.0, 0, 348};
    ys.clear();
    for (int k = -30; k <= 360; ++k) {
        float y = static_cast<float>(0.1 - 3.0 * (k + 0.5));
        for (int step = 0; step < 4; ++step) y = std::nextafter(y, -1e30f);
        for (int step = 0; step < 9; ++step, y = std::nextafter(y, 1e30f)) ys.push_back(y);
    }
    expect_rows(ys, awkward_rows, "awkward scale");

    // Far off: past 2^30 rows the x87 decides; past 2^31 the offset faults.
    // Each twice, so that they fill a vector of eight too.
    const Screen::AxisMapping thin_rows{5e-8, -2.22e9, 0, 223};
    const std::vector<float> thin = {0.0f, -0.3f, -0.5f, -0.9f, -1.0f, 1.0f, 0.2f};
    std::vector<float> twice = thin;
    twice.insert(twice.end(), thin.begin(), thin.end());
    expect_rows(twice, thin_rows, "thin window");
    const float infinity = std::numeric_limits<float>::infinity();
    expect_rows({1e30f, -1e30f, 3.4e38f, infinity, -infinity, 0.0f, 1e30f, -1e30f, 3.4e38f, infinity,
                 -infinity, 0.0f},
                start_rows, "beyond the single range");

    // Runs of every length up to 17, so that the last points past each
    // vector of two and of eight come in too.
    for (std::size_t count = 0; count <= 17; ++count) {
        std::vector<float> run;
        for (std::size_t i = 0; i < count; ++i) run.push_back(3.9f - static_cast<float>(i) * 1.7f);
        expect_rows(run, start_rows, "run of " + std::to_string(count));
    }
}

TEST(OrbitRows, NextToAHalfPixel) {
    // Points whose offsets lie within 2^-40 or so of a half, where the
    // double conversion rounds one way and the extended one the other:
    // an edge that needs all of a double's bits, near 1, and points so
    // small that subtracting them from it rounds in double precision
    // (|y| under half the edge's last place) but not in extended. The
    // crossing D = h / scale of a half h lies between edge - y and edge,
    // so the extended offset lies below h and the double one, h plus
    // (edge - D) * scale, above it; with D's significand near 1 and h's
    // near 2, the double one often lies a whole unit past h.
    std::mt19937_64 random(20260522);
    std::uniform_real_distribution<double> unit(0, 1);
    std::vector<std::pair<Screen::AxisMapping, std::vector<float>>> cases;
    long crossings = 0;
    for (int trial = 0; trial < 400; ++trial) {
        const long double half = 180 + trial % 42 + 0.5L;
        const double scale = static_cast<double>(half / (1 + unit(random) / 16));
        const long double crossing = half / scale;
        const double edge = static_cast<double>(crossing);
        const Screen::AxisMapping rows{edge, -scale, 0, 223};
        std::vector<float> ys;
        float y = static_cast<float>((edge - crossing) * (1 + 1.0L / 64));
        for (int step = 0; step < 3; ++step) y = std::nextafter(y, -1.0f);
        for (int step = 0; step < 7; ++step, y = std::nextafter(y, 1.0f)) {
            ys.push_back(y);
            // The double conversion alone, with no guard but the half itself.
            const double offset = (static_cast<double>(y) - rows.edge) * rows.scale;
            const double rounded = std::nearbyint(offset);
            if (std::fabs(offset - rounded) < 0.5 && rounded != expected_row(y, rows).row) ++crossings;
        }
        // Twice, so that a vector of eight meets them as well as pairs.
        ys.insert(ys.end(), ys.begin(), ys.end());
        cases.emplace_back(rows, ys);
    }
    ASSERT_GT(crossings, 20) << "the construction makes points where double precision alone rounds wrongly";
    for (const auto& [rows, ys] : cases) expect_rows(ys, rows, "edge " + std::to_string(rows.edge));
}

}  // namespace
}  // namespace talwern
