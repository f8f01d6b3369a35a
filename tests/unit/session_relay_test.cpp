// The session relay with a backend of the test's own around the headless
// program: the keys the relay types are played into the program as a
// script, and the test's steps act on the relay (or type keys) whenever the
// program waits for a key and nothing is left to type.
#include "host_common/session/session_relay.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "backends/headless/headless_host.hpp"
#include "host_common/session/kept_views.hpp"
#include "navigation/zoom.hpp"

namespace talwern {
namespace {

// What the test does at a read that waits: act on the relay, or type keys.
struct Step {
    std::function<void(SessionRelay&)> act;
    std::string keys;
};
Step acted(std::function<void(SessionRelay&)> act) { return {std::move(act), {}}; }
Step typed(std::string keys) { return {{}, std::move(keys)}; }

// The backend's hooks: it keeps what it is told.
class TestOutputs final : public SessionOutputs {
public:
    void key_prompt_shown(bool shown) override { key_prompt = shown; }
    void type_keys(KeyScript keys) override { to_type.push_back(std::move(keys)); }
    [[nodiscard]] bool still_typing() const override { return typing || !to_type.empty(); }
    [[nodiscard]] bool replaying() const override { return replay; }
    void show_message(std::string_view line) override { messages.emplace_back(line); }
    void session_ended(EndKind, std::string_view why) override { end_line = why; }
    void sweep_ended(const Screen& screen) override { sweep_screens.push_back(take_snapshot(screen)); }

    bool key_prompt = false;
    bool typing = false;  // the keyboard plays keys the relay typed
    bool replay = false;  // the keys typed are a link's
    std::vector<std::string> messages;
    std::deque<KeyScript> to_type;
    std::string end_line;
    std::vector<ScreenSnapshot> sweep_screens;
};

// The keyboard: the keys the relay typed first, then the test's steps. Each
// read is told to the relay, as a backend's keyboard buffer tells it.
class RelayKeys final : public KeySource {
public:
    RelayKeys(VirtualClock& clock, SessionRelay& relay, TestOutputs& outputs, std::deque<Step> steps)
        : clock_(clock), relay_(relay), outputs_(outputs), steps_(std::move(steps)) {}

    KeyRead take_key(Wait wait) override {
        for (;;) {
            if (keys_) {
                const KeyRead read = keys_->take_key(wait);
                if (read.status == KeyStatus::Key) relay_.key_taken(read.key, wait, 0);
                if (read.status != KeyStatus::Ended) return read;
                keys_.reset();
                outputs_.typing = false;
                relay_.refresh();
            }
            if (!outputs_.to_type.empty()) {
                play(std::move(outputs_.to_type.front()), true);
                outputs_.to_type.pop_front();
                continue;
            }
            if (wait == Wait::No) return {KeyStatus::None, {}};
            if (steps_.empty()) return {KeyStatus::Ended, {}};
            Step step = std::move(steps_.front());
            steps_.pop_front();
            if (step.act) {
                step.act(relay_);
            } else {
                play(parse_key_script(step.keys), false);
            }
        }
    }
    bool key_waiting() override { return keys_ && keys_->key_waiting(); }
    void discard_keys() override {
        if (keys_) keys_->discard_keys();
    }

private:
    void play(KeyScript script, bool relays) {
        keys_ = std::make_unique<ScriptedKeys>(std::move(script), clock_);
        outputs_.typing = relays;
    }

    VirtualClock& clock_;
    SessionRelay& relay_;
    TestOutputs& outputs_;
    std::deque<Step> steps_;
    std::unique_ptr<ScriptedKeys> keys_;
};

// What the program showed at each prompt after a sweep.
class SweptViews final : public ProgramNotices {
public:
    void waiting_at_prompt(const PromptParameters& parameters) override {
        if (swept_) after_sweeps.push_back(parameters);
        swept_ = false;
        prompts.push_back(parameters);
    }
    void entered(Activity activity) override {
        if (activity == Activity::Sweep) swept_ = true;
    }

    std::vector<PromptParameters> prompts;
    std::vector<PromptParameters> after_sweeps;

private:
    bool swept_ = false;
};

struct RelayRun {
    ProgramOutcome outcome;
    std::vector<PromptParameters> prompts;
    std::vector<PromptParameters> after_sweeps;
};

// One session of the program, with the relay's session started first; the
// input ends when no step is left. The relay outlives it.
RelayRun run_session(SessionRelay& relay, TestOutputs& outputs, std::deque<Step> steps,
                     bool console = false) {
    EventLog log;
    VirtualClock clock;
    RelayKeys keys(clock, relay, outputs, std::move(steps));
    LoggedSound sound(log);
    ReplayStreams streams(console, [](std::string_view) {});
    HeadlessDisplay display(true, log);
    relay.session_started();
    Host host{keys, clock, sound, streams, display, relay};
    RelayRun run;
    run.outcome = run_talwern(host, [&](const Program& program) { relay.attach(&program.screen()); });
    relay.attach(nullptr);
    return run;
}

void drag(SessionRelay& relay, PixelBox box) {
    relay.pressed(PointerButton::Left, {box.left, box.top});
    relay.moved({box.right, box.bottom});
    relay.released(PointerButton::Left, {box.right, box.bottom});
}

constexpr PixelBox box_a{70, 20, 100, 60};
constexpr PixelBox box_b{200, 100, 300, 150};

// Once a gesture's keys have all been taken the next gesture acts: a relay
// that never learnt so would let only the first gesture of a session type.
TEST(SessionRelay, EveryGestureOfASessionTypesItsKeys) {
    TestOutputs outputs;
    SweptViews views;
    SessionRelay relay(outputs, views);
    const PromptParameters a = zoom_to_box(start_parameters(), box_a).target;
    const PromptParameters b = zoom_to_box(a, box_b).target;
    const PromptParameters c = zoom_in_at(b, {275, 111}).target;
    run_session(relay, outputs,
                {acted([](SessionRelay& r) { drag(r, box_a); }),
                 acted([](SessionRelay& r) { drag(r, box_b); }), acted([](SessionRelay& r) {
                     EXPECT_TRUE(r.navigation().can_go_back);
                     r.wheel(1, {275, 111});
                 }),
                 acted([](SessionRelay& r) { r.go_back(); })});
    EXPECT_EQ(views.after_sweeps, (std::vector<PromptParameters>{a, b, c, b}));
}

// Half a command word typed, then a gesture: its keys erase the line first,
// or the program would read "xlxlow" and the zoom would go wrong.
TEST(SessionRelay, AGestureAfterHalfALineErasesItFirst) {
    TestOutputs outputs;
    SweptViews views;
    SessionRelay relay(outputs, views);
    const PromptParameters a = zoom_to_box(start_parameters(), box_a).target;
    run_session(relay, outputs, {typed("xl"), acted([](SessionRelay& r) { drag(r, box_a); })});
    EXPECT_EQ(views.after_sweeps, (std::vector<PromptParameters>{a}));
}

// The end's line and the key prompt reach the backend; the next session
// starts with the parameters of the last prompt typed in, and after a
// fresh start on the key prompt with the program's own.
TEST(SessionRelay, TheEndAndTheNextSession) {
    TestOutputs outputs;
    SweptViews views;
    SessionRelay relay(outputs, views);
    bool at_key_prompt = false;
    const RelayRun first =
        run_session(relay, outputs,
                    {acted([](SessionRelay& r) { drag(r, box_a); }), typed("npts\n0.4\n"),
                     acted([&](SessionRelay& r) { at_key_prompt = r.at_key_prompt() && outputs.key_prompt; }),
                     typed(" ")},
                    true);
    EXPECT_EQ(first.outcome.fault, FaultNumber::DivisionByZero);
    EXPECT_TRUE(at_key_prompt);
    EXPECT_FALSE(outputs.key_prompt) << "the key prompt has been left";
    EXPECT_EQ(outputs.end_line,
              "Division by zero: npts \"0.4\" rounds to 0; the view is kept for the next session");
    const PromptParameters kept = views.prompts.back();
    EXPECT_TRUE(relay.session_over());
    EXPECT_TRUE(relay.navigation().next_start_kept);

    views.prompts.clear();
    run_session(relay, outputs,
                {typed("npts\n0.4\n"),
                 acted([](SessionRelay& r) { EXPECT_TRUE(r.start_fresh_at_key_prompt()); }), typed(" ")},
                true);
    EXPECT_EQ(views.prompts.front(), start_parameters()) << "the program starts as ever";
    EXPECT_EQ(views.prompts[views.prompts.size() - 1], kept) << "the kept parameters were typed in";
    EXPECT_FALSE(relay.start_fresh_at_key_prompt()) << "no key prompt now";

    views.prompts.clear();
    run_session(relay, outputs, {});
    EXPECT_EQ(views.prompts, (std::vector<PromptParameters>{start_parameters()})) << "a fresh start";
}

// The backend sees the screen each time a sweep ends, run to its end or
// stopped by a key; a sweep whose orbit escapes ends the program instead.
TEST(SessionRelay, TheScreenAsEachSweepEnds) {
    TestOutputs outputs;
    SessionRelay relay(outputs);
    const RelayRun run = run_session(
        relay, outputs, {typed("go\n"), typed("go\n{polls 2000} "), typed("xlow\n-2.1\n{idle}go\n")});
    EXPECT_EQ(run.outcome.fault, FaultNumber::Overflow);
    ASSERT_EQ(outputs.sweep_screens.size(), 2u);
    // The whole sweep's points (again, on the first's) against the first
    // columns only: the stopped one lit fewer pixels right of its start.
    const auto lit_right_of = [](const ScreenSnapshot& screen, int column) {
        int lit = 0;
        for (int y = plot_box.top + 1; y < plot_box.bottom; ++y)
            for (int x = column; x < plot_box.right; ++x) lit += screen.pixel(x, y) ? 1 : 0;
        return lit;
    };
    EXPECT_EQ(outputs.sweep_screens[0].mode, ScreenMode::GraphicsHerc);
    EXPECT_GT(lit_right_of(outputs.sweep_screens[0], 400), 0) << "the whole sweep reached the right";
    // The second sweep's points erase nothing: the screen is the first's plus its own.
    EXPECT_EQ(lit_right_of(outputs.sweep_screens[1], 400), lit_right_of(outputs.sweep_screens[0], 400));
}

// A click on the plot, pressed and let go at one pixel.
void click(SessionRelay& relay) {
    relay.pressed(PointerButton::Left, {200, 100});
    relay.released(PointerButton::Left, {200, 100});
}

const std::string escaped = "Overflow: an orbit escaped, as they do for c below -2 or above 0.25";

// After a sweep whose orbit escaped, the next session takes up the last
// view whose sweep ended well, not the one that faulted (whose sweep
// would fault again), and says so; with none, the start values.
TEST(SessionRelay, AfterAnEscapedOrbitTheLastViewThatSweptWell) {
    const PromptParameters a = zoom_to_box(start_parameters(), box_a).target;
    struct Case {
        std::string_view name;
        std::deque<Step> steps;
        std::string line;
        PromptParameters next;
    };
    Case cases[] = {
        {"a zoom swept first",
         {typed("go\n"), acted([](SessionRelay& r) { drag(r, box_a); }), typed("xlow\n-2.1\n{idle}go\n")},
         escaped + "; the last view whose sweep ended well is kept for the next session",
         a},
        {"no sweep before",
         {typed("xlow\n-2.1\n{idle}go\n")},
         escaped + "; the next session starts with the start values",
         start_parameters()},
    };
    for (Case& c : cases) {
        TestOutputs outputs;
        SweptViews views;
        SessionRelay relay(outputs, views);
        const RelayRun first = run_session(relay, outputs, std::move(c.steps));
        EXPECT_EQ(first.outcome.fault, FaultNumber::Overflow) << c.name;
        EXPECT_EQ(outputs.end_line, c.line) << c.name;
        views.prompts.clear();
        run_session(relay, outputs, {});
        EXPECT_EQ(views.prompts.back(), c.next) << c.name;
    }
}

// The view brought back by the next session lost its points with the
// screen: where a sweep had drawn them (the view swept, then a fault at the
// prompt; a break in the sweep) a click on the plot sweeps it again; where
// the view kept was never swept, a click does nothing.
TEST(SessionRelay, AClickSweepsTheKeptViewAgainWhereItsPointsWereDrawn) {
    const PromptParameters a = zoom_to_box(start_parameters(), box_a).target;
    PromptParameters edited = a;
    edited.xhigh = -1.5;
    struct Case {
        std::string_view name;
        std::string keys;  // typed after the zoom to a
        PromptParameters kept;
        bool offered;
    };
    const Case cases[] = {
        {"a fault after the sweep", "npts\n0.4\n", a, true},
        {"a break in the sweep", "go\n{polls 50}{Ctrl-C}", a, true},
        {"an edit after the sweep", "xhigh\n-1.5\n{idle}npts\n0.4\n", edited, false},
    };
    for (const Case& c : cases) {
        TestOutputs outputs;
        SweptViews views;
        SessionRelay relay(outputs, views);
        run_session(relay, outputs, {acted([](SessionRelay& r) { drag(r, box_a); }), typed(c.keys)});
        ASSERT_TRUE(relay.session_over()) << c.name;
        views = SweptViews{};
        outputs.messages.clear();
        bool clicked = false;
        run_session(relay, outputs, {acted([&](SessionRelay& r) {
                        clicked = true;
                        click(r);
                        EXPECT_FALSE(r.sweep_again()) << c.name << ": the offer is taken up once";
                    })});
        EXPECT_TRUE(clicked) << c.name;
        EXPECT_EQ(views.prompts.back(), c.kept) << c.name;
        EXPECT_EQ(views.after_sweeps,
                  c.offered ? std::vector<PromptParameters>{c.kept} : std::vector<PromptParameters>{})
            << c.name;
        const bool said = std::find(outputs.messages.begin(), outputs.messages.end(),
                                    "The view is back without its points: a click or a tap on the plot "
                                    "sweeps it again") != outputs.messages.end();
        EXPECT_EQ(said, c.offered) << c.name;
    }
}

// A key typed at the prompt takes the offer back: the click after it draws
// no box and sweeps nothing.
TEST(SessionRelay, AKeyTypedWithdrawsTheOffer) {
    TestOutputs outputs;
    SweptViews views;
    SessionRelay relay(outputs, views);
    run_session(relay, outputs, {typed("go\n"), typed("npts\n0.4\n")});
    views = SweptViews{};
    run_session(relay, outputs, {typed("x"), acted([](SessionRelay& r) { click(r); })});
    EXPECT_TRUE(views.after_sweeps.empty());
}

// Keys played from a link: the history holds the views they swept, each
// once, and not each bound typed on the way there.
TEST(SessionRelay, ALinksHistoryIsTheViewsItSwept) {
    TestOutputs outputs;
    SessionRelay relay(outputs);
    outputs.replay = true;
    run_session(relay, outputs,
                {typed("xlow\n-1.5\n{idle}xhigh\n-1\n{idle}go\n{idle}ylow\n-1\n{idle}yhigh\n1\n{idle}go\n"),
                 acted([&](SessionRelay& r) {
                     outputs.replay = false;
                     r.refresh();
                     EXPECT_TRUE(r.navigation().can_go_back);
                 })});
    const std::optional<Navigator::Kept> kept = read_kept(relay.kept_views());
    ASSERT_TRUE(kept);
    const PlotBounds start = bounds_of(start_parameters());
    const PlotBounds first{-1.5, -1, start.ylow, start.yhigh}, second{-1.5, -1, -1, 1};
    EXPECT_EQ(kept->history, (std::vector<PlotBounds>{start, first, second}));
    EXPECT_EQ(kept->at, 2u);
}

// What a page keeps across a reload reads back to the same history and
// view, which the next session (in a relay of its own) brings back; text
// that is not such is ignored.
TEST(SessionRelay, TheViewsKeptAcrossAReload) {
    TestOutputs outputs;
    SweptViews views;
    SessionRelay relay(outputs, views);
    const PromptParameters a = zoom_to_box(start_parameters(), box_a).target;
    const PromptParameters b = zoom_to_box(a, box_b).target;
    run_session(
        relay, outputs,
        {acted([](SessionRelay& r) { drag(r, box_a); }), acted([](SessionRelay& r) { drag(r, box_b); }),
         acted([](SessionRelay& r) { r.go_back(); }), typed("npts\n0.4\n")});
    const std::string text = relay.kept_views();
    const std::optional<Navigator::Kept> kept = read_kept(text);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->history,
              (std::vector<PlotBounds>{bounds_of(start_parameters()), bounds_of(a), bounds_of(b)}));
    EXPECT_EQ(kept->at, 1u);
    EXPECT_EQ(kept->next_start, a);
    EXPECT_EQ(kept->swept, a);
    EXPECT_TRUE(kept->offer_sweep);

    TestOutputs reloaded_outputs;
    SweptViews reloaded_views;
    SessionRelay reloaded(reloaded_outputs, reloaded_views);
    reloaded.take_up(text);
    EXPECT_EQ(reloaded.kept_views(), text);
    run_session(reloaded, reloaded_outputs,
                {acted([](SessionRelay& r) { r.go_forward(); }), acted([](SessionRelay& r) { r.go_back(); }),
                 acted([](SessionRelay& r) { EXPECT_TRUE(r.navigation().can_go_back); })});
    EXPECT_EQ(reloaded_views.prompts.back(), a);
    EXPECT_EQ(reloaded_views.after_sweeps, (std::vector<PromptParameters>{b, a}));

    // Each line of the text changed in turn makes it no such text.
    const std::string bit = "3ff0000000000000", bad_bits = "3ff000000000000g";
    const std::string good = "talwern views 2\nat 0\nview " + bit + " " + bit + " " + bit + " " + bit +
                             "\nnext " + bit + " " + bit + " " + bit + " " + bit + " 150 50 75\n";
    ASSERT_TRUE(read_kept(good));
    for (const auto& [from, to] :
         std::vector<std::pair<std::string, std::string>>{{"views 2", "views 1"},
                                                          {"at 0", "at 1"},
                                                          {"at 0", "at -1"},
                                                          {"view " + bit, "view " + bad_bits},
                                                          {" 150 ", " 150.5 "},
                                                          {" 75", " 40000"},
                                                          {" 75", ""},
                                                          {"next", "nxt"}}) {
        std::string bad = good;
        bad.replace(bad.find(from), from.size(), to);
        EXPECT_FALSE(read_kept(bad)) << bad;
    }
    EXPECT_FALSE(read_kept(""));
}

}  // namespace
}  // namespace talwern
