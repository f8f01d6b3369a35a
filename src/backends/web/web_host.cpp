#include "backends/web/web_host.hpp"

#include <emscripten.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "backends/web/page_calls.hpp"
#include "backends/web/page_display.hpp"
#include "backends/web/page_keys.hpp"
#include "core/program.hpp"
#include "host/host.hpp"
#include "host_common/key_script/script.hpp"
#include "host_common/pc_keys/dom_keys.hpp"
#include "host_common/picture/picture.hpp"
#include "host_common/picture/png.hpp"
#include "host_common/session/session_relay.hpp"
#include "host_common/web_workers/web_workers.hpp"
#include "navigation/key_plan.hpp"
#include "poster/poster.hpp"
#include "services/tones/tone_player.hpp"

namespace talwern {

namespace {

double now_ms() { return emscripten_get_now(); }

// While a link plays, time is virtual and runs far ahead of the page's:
// its tones would all sound at once, so the page plays none.
class PageSound final : public ToneSink {
public:
    explicit PageSound(PageClock& clock) : clock_(clock) {}

    void tone_accepted(int frequency_hz, std::uint16_t divisor, std::int64_t start_period,
                       std::uint16_t length_periods) override {
        if (frequency_hz == 0 || clock_.is_virtual()) return;  // a silent pause, or a link playing
        page_calls::tone(clock_.page_ms(period_start_ns(start_period)),
                         clock_.page_ms(period_start_ns(start_period + length_periods)),
                         static_cast<double>(timer_clock_hz) / divisor);
    }
    void silenced() override { page_calls::silence(); }
    // The console bell: a short tone of its own, as the window's.
    void bell() override {
        if (clock_.is_virtual()) return;
        const double now = now_ms();
        page_calls::tone(now, now + 125, 800);
    }

private:
    PageClock& clock_;
};

// Reports are written at the console: on the screen, with the key prompt.
class PageStreams final : public StandardStreams {
public:
    [[nodiscard]] bool input_is_console() const override { return true; }
    [[nodiscard]] bool output_is_console() const override { return true; }
    void write_output(std::string_view) override {}
};

// What the session relay asks of the page: the keys it types go to the
// page's keyboard buffer, the rest to the page's script.
class PageOutputs final : public SessionOutputs {
public:
    void key_prompt_shown(bool shown) override;
    void type_keys(KeyScript keys) override;
    [[nodiscard]] bool still_typing() const override;
    [[nodiscard]] bool replaying() const override;
    void show_box(const std::optional<PixelBox>& box) override { page_calls::show_box(box); }
    void show_message(std::string_view line) override { page_calls::passing_line(line); }
    void navigation_changed(const NavigationState& state) override;
    // The page's status line shows why the run ended and whether the
    // parameters are kept.
    void session_ended(EndKind, std::string_view why) override { page_calls::ended(why); }
    // A frame of the session's movie.
    void sweep_ended(const Screen& screen) override;
};

// The notices the page's script follows itself: its buttons and status.
// The parameters of the last prompt are the view a poster draws.
class PageNotices final : public ProgramNotices {
public:
    void waiting_at_prompt(const PromptParameters& parameters) override {
        last_prompt = parameters;
        page_calls::at_prompt(parameters);
    }
    void entered(Activity activity) override { page_calls::activity(activity, true); }
    void left(Activity activity) override { page_calls::activity(activity, false); }

    std::optional<PromptParameters> last_prompt;
};

struct Page {
    PageClock clock;
    PageOutputs outputs;
    PageNotices notices;
    SessionRelay relay{outputs, notices};
    TextRecorder recording;
    // The relay hears when the keys it typed have been taken.
    PageKeys keys{clock, relay, [this] { relay.refresh(); }};
    PageSound sound{clock};
    PageStreams streams;
    PageDisplay display;
    DomKeyTranslator translator;
    WebWorkers helpers{page_calls::wait_for_helper};
    std::optional<KeyScript> link;      // to play at the start of the next run
    std::unique_ptr<PosterJob> poster;  // the poster being made
};

Page& page() {
    static Page the_page;
    return the_page;
}

void PageOutputs::key_prompt_shown(bool shown) { page().keys.key_prompt_shown(shown); }
void PageOutputs::type_keys(KeyScript keys) { page().keys.play(std::move(keys)); }
bool PageOutputs::still_typing() const { return page().keys.playing(); }
bool PageOutputs::replaying() const { return page().keys.playing_link(); }
void PageOutputs::sweep_ended(const Screen& screen) { page().display.film(screen); }

// While keys play (a link, a gesture's edits) the page's back and forward
// do nothing (talwern_navigate): they show so.
void PageOutputs::navigation_changed(const NavigationState& state) {
    NavigationState shown = state;
    if (still_typing()) shown.can_go_back = shown.can_go_forward = false;
    page_calls::navigation(shown);
}

void push_keys(const std::vector<PcKey>& keys) { page().keys.push(keys); }

}  // namespace

void run_web_page() {
    Page& p = page();
    Host host{p.keys, p.clock, p.sound, p.streams, p.display, p.relay, p.helpers};
    p.relay.record_to(&p.recording);
    for (;;) {
        // A link replays a session from the program's start; otherwise the
        // run begins where the last one left the parameters, typed in by
        // the host.
        if (p.link) p.relay.start_fresh();
        p.recording = TextRecorder{};
        p.keys.start_run(std::move(p.link));
        p.link.reset();
        p.relay.session_started();
        page_calls::run_started();
        run_talwern(host, [&](const Program& started) {
            p.display.attach(started.screen());
            p.relay.attach(&started.screen());
        });
        page_calls::run_over();
        p.relay.refresh();
        page_calls::wait_for_restart();
    }
}

}  // namespace talwern

// --- what the page calls -------------------------------------------------------------

extern "C" {

// A keydown (or its repeat) of the page, or a key of its key strip, which
// the page hands over as the same physical key would come, its modifiers
// in `flags` (page_calls::KeyFlag). Returns 1 when the press is the program's, so that the page keeps
// it from the browser.
EMSCRIPTEN_KEEPALIVE int talwern_key_down(const char* code, const char* key, const char* layout_key,
                                          int flags) {
    using namespace talwern;
    const DomKeyDown event{.code = code,
                           .key = key,
                           .layout_key = layout_key,
                           .shift = (flags & page_calls::key_shift) != 0,
                           .ctrl = (flags & page_calls::key_ctrl) != 0,
                           .alt = (flags & page_calls::key_alt) != 0,
                           .alt_graph = (flags & page_calls::key_alt_graph) != 0,
                           .num_lock = (flags & page_calls::key_num_lock) != 0,
                           .right_alt_held = (flags & page_calls::key_right_alt_held) != 0};
    const DomKeys keys = page().translator.key_down(event);
    push_keys(keys.keys);
    return keys.claimed ? 1 : 0;
}

// A keyup of the page: letting go of Alt after a decimal code typed on
// the keypad types that code's character. Returns 1 when it did.
EMSCRIPTEN_KEEPALIVE int talwern_key_up(const char* code) {
    using namespace talwern;
    const DomKeys keys = page().translator.key_up(code);
    push_keys(keys.keys);
    return keys.claimed ? 1 : 0;
}

// Pasted text, typed as keys. Returns 0 when it was typed, or the first
// character (a Unicode code point) that the PC's character set lacks, and
// then nothing was typed.
EMSCRIPTEN_KEEPALIVE int talwern_paste(const char* utf8) {
    using namespace talwern;
    const PastedKeys pasted = keys_of_pasted_text(utf8);
    if (pasted.refused) return static_cast<int>(*pasted.refused);
    push_keys(pasted.keys);
    return 0;
}

// A pointer over the screen, at the pixel (x, y) of the 720 x 348 plane:
// `kind` a page_calls::PointerEvent (for the wheel, `amount` notches, above
// 0 nearer), `button` a PointerButton. Returns 1 where the point lies on the plot, whose
// gestures are the screen's own (the page then keeps its context menu
// from the browser).
EMSCRIPTEN_KEEPALIVE int talwern_pointer(int kind, int button, int x, int y, int amount) {
    using namespace talwern;
    SessionRelay& relay = page().relay;
    const PlanePoint point{x, y};
    if (!page().keys.playing()) {
        const auto pointer_button = static_cast<PointerButton>(button);
        switch (static_cast<page_calls::PointerEvent>(kind)) {
            case page_calls::PointerEvent::Pressed: relay.pressed(pointer_button, point); break;
            case page_calls::PointerEvent::Moved: relay.moved(point); break;
            case page_calls::PointerEvent::Released: relay.released(pointer_button, point); break;
            case page_calls::PointerEvent::Wheel: relay.wheel(amount, point); break;
        }
    }
    return plot_box.contains(point) ? 1 : 0;
}

// Two fingers on the screen: their middle at (from_x, from_y) as they touched
// and at (x, y) now, `spread` times as far apart; `lifted` 1 as one of
// them leaves (the gesture's view is then typed).
EMSCRIPTEN_KEEPALIVE void talwern_fingers(int lifted, int from_x, int from_y, int x, int y, double spread) {
    using namespace talwern;
    SessionRelay& relay = page().relay;
    if (page().keys.playing()) return;
    if (lifted != 0) {
        relay.fingers_lifted();
    } else {
        relay.fingers({from_x, from_y}, {x, y}, spread);
    }
}

// c and x at the pixel (x, y) of the plane, as the page shows them beside
// the screen ("c = -1.5, x = 0.25"); the empty text where none is shown.
EMSCRIPTEN_KEEPALIVE const char* talwern_reading(int x, int y) {
    using namespace talwern;
    static std::string reading;
    reading = page().relay.reading_at({x, y}).value_or("");
    return reading.c_str();
}

// The page's back, forward and home buttons: `where` a page_calls::Navigate.
EMSCRIPTEN_KEEPALIVE void talwern_navigate(int where) {
    using namespace talwern;
    SessionRelay& relay = page().relay;
    if (page().keys.playing()) return;
    switch (static_cast<page_calls::Navigate>(where)) {
        case page_calls::Navigate::Back: relay.go_back(); break;
        case page_calls::Navigate::Forward: relay.go_forward(); break;
        case page_calls::Navigate::Home: relay.go_home(); break;
    }
}

// The next run starts with the program's own start values, not the
// parameters kept from this one.
EMSCRIPTEN_KEEPALIVE void talwern_start_fresh() { talwern::page().relay.start_fresh(); }

// A key script to play at the start of the run (the page's link). Returns
// the empty text when it is one, else why not, in one line; a script
// refused plays nothing.
EMSCRIPTEN_KEEPALIVE const char* talwern_play_link(const char* bytes, int size) {
    using namespace talwern;
    static std::string refusal;
    refusal.clear();
    try {
        page().link = parse_key_script({bytes, static_cast<std::size_t>(size)});
    } catch (const ScriptError& error) {
        page().link.reset();
        refusal = error.what();
    }
    return refusal.c_str();
}

// Hands the page the session of this run so far as a key script.
EMSCRIPTEN_KEEPALIVE void talwern_make_link() {
    talwern::page_calls::hand_over(talwern::page().recording.text(), "link");
}

// Hands the page the view of this run's last prompt as a short link: the
// keys that type its parameters from the program's start values, and go,
// whatever came before; the link plays until the sweep has ended. Empty where there is no such view.
EMSCRIPTEN_KEEPALIVE void talwern_make_view_link() {
    using namespace talwern;
    std::string keys;
    if (const std::optional<PromptParameters> view = page().relay.last_prompt()) {
        const KeyPlan plan = plan_view(start_parameters(), *view, PlanStart::Prompt, AfterEdits::Sweep);
        // Played to the sweep's end, as talwern-replay plays it too.
        if (plan.refused.empty()) keys = plan.keys + "{idle}";
    }
    page_calls::hand_over(keys, "view-link");
}

// The history of views and the view kept, as text for the page to keep
// across a reload (session_relay.hpp), and that text taken up again before
// the first run.
EMSCRIPTEN_KEEPALIVE const char* talwern_kept_views() {
    static std::string kept;
    kept = talwern::page().relay.kept_views();
    return kept.c_str();
}

EMSCRIPTEN_KEEPALIVE void talwern_take_up_views(const char* kept) { talwern::page().relay.take_up(kept); }

// An animation frame of the page at `now_ms` on its clock: the picture
// goes to the page when it changed.
EMSCRIPTEN_KEEPALIVE void talwern_present(double now_ms) {
    talwern::page().display.present(static_cast<std::int64_t>(now_ms));
}

// The palette the screen is shown in, by its name (talwern_palette_names).
EMSCRIPTEN_KEEPALIVE void talwern_set_palette(const char* name) {
    using namespace talwern;
    if (const auto palette = palette_named(name)) page().display.set_palette(*palette);
}

// Hands the page a PNG of the screen as it shows it: in its palette, at
// the 4:3 shape.
EMSCRIPTEN_KEEPALIVE void talwern_save_png() {
    using namespace talwern;
    const PageDisplay& display = page().display;
    if (display.shown().lit.empty()) return;
    const std::string png =
        png_file(render(display.shown(), display.palette(), Framing{.scale = 1, .aspect = true}));
    page_calls::hand_over(png, "png");
}

// Hands the page the session's movie so far (an animated PNG), and says
// how many frames it has: none before a sweep has ended, and then nothing
// is handed over.
EMSCRIPTEN_KEEPALIVE int talwern_save_movie() {
    const talwern::Movie& movie = talwern::page().display.movie();
    if (!movie.empty()) talwern::page_calls::hand_over(movie.file(), "movie");
    return static_cast<int>(movie.frames());
}

// A poster of the last view the prompt showed, of `width` x `height`:
// false when there is none or the size is refused. The page then counts
// it a few columns at a time with talwern_poster_step, having its turn
// between them, and hands it over with talwern_poster_finish.
EMSCRIPTEN_KEEPALIVE int talwern_poster_begin(int width, int height) {
    using namespace talwern;
    Page& p = page();
    p.poster.reset();
    if (!p.notices.last_prompt) return 0;
    try {
        p.poster = std::make_unique<PosterJob>(*p.notices.last_prompt, PosterSize{width, height});
    } catch (const PosterError&) {
        return 0;
    }
    return 1;
}

// Counts some more of the poster's columns; the share of them done.
EMSCRIPTEN_KEEPALIVE double talwern_poster_step(int columns) {
    using namespace talwern;
    PosterJob* const job = page().poster.get();
    if (job == nullptr) return 1;
    (void)job->count_some(static_cast<std::uint64_t>(std::max(columns, 1)));
    return static_cast<double>(job->columns_done()) / static_cast<double>(job->columns());
}

// Hands the page the poster's PNG, in the screen's palette, shaded by the
// logarithm of its counts (`log_shade`) or in proportion to them.
EMSCRIPTEN_KEEPALIVE void talwern_poster_finish(int log_shade) {
    using namespace talwern;
    Page& p = page();
    if (!p.poster || p.poster->columns_done() < p.poster->columns()) return;
    const std::string png = poster_png(p.poster->counts(), log_shade != 0 ? Shade::Log : Shade::Linear,
                                       palette_colours(p.display.palette()));
    p.poster.reset();
    page_calls::hand_over(png, "poster");
}

}  // extern "C"
