#include "backends/web/web_host.hpp"

#include <emscripten.h>

#include <cstdint>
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
#include "host_common/web_workers/web_workers.hpp"
#include "navigation/navigator.hpp"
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

// The program's notices, for everyone on the page who follows them: the
// keys (where the program waits), the recorder, the navigation core, and
// the page's buttons and status line.
class PageNotices final : public ProgramNotices {
public:
    void waiting_at_prompt(const PromptParameters& view) override;
    void entered(Activity activity) override;
    void left(Activity activity) override;
    void ended(EndKind kind, int fault_number) override;
};

void follow_navigator();

struct Page {
    PageClock clock;
    Navigator navigator;
    PageKeys keys{clock, navigator, follow_navigator};
    PageSound sound{clock};
    PageStreams streams;
    PageDisplay display;
    PageNotices notices;
    DomKeyTranslator translator;
    WebWorkers helpers{page_calls::wait_for_helper};
    std::optional<KeyScript> link;  // to play at the start of the next run
};

Page& page() {
    static Page the_page;
    return the_page;
}

// What the navigation core has to type and to show, after anything that
// may have changed it: a notice, a pointer event. Its keys go through the
// program's own key path, so the recording holds them.
void follow_navigator() {
    Page& p = page();
    if (const auto plan = p.navigator.take_keys()) {
        if (p.keys.playing()) {
            p.navigator.keys_typed();
        } else {
            p.keys.play(parse_key_script(plan->keys));
        }
    }
    if (const auto line = p.navigator.take_message()) page_calls::passing_line(*line);
    page_calls::show_box(p.navigator.box());
    // While keys play (a link, a gesture's edits) the buttons would do
    // nothing: they show so.
    const bool playing = p.keys.playing();
    page_calls::navigation(p.navigator.pointing_acts() && !playing, p.navigator.can_go_back() && !playing,
                           p.navigator.can_go_forward() && !playing, p.navigator.next_start().has_value());
}

void PageNotices::waiting_at_prompt(const PromptParameters& view) {
    Page& p = page();
    p.keys.recorder_notices().waiting_at_prompt(view);
    p.navigator.waiting_at_prompt(view);
    page_calls::at_prompt(view);
    follow_navigator();
}

void PageNotices::entered(Activity activity) {
    Page& p = page();
    if (activity == Activity::KeyPrompt) p.keys.key_prompt_shown(true);
    p.keys.recorder_notices().entered(activity);
    p.navigator.entered(activity);
    page_calls::activity(activity, true);
    follow_navigator();
}

void PageNotices::left(Activity activity) {
    Page& p = page();
    if (activity == Activity::KeyPrompt) p.keys.key_prompt_shown(false);
    p.keys.recorder_notices().left(activity);
    p.navigator.left(activity);
    page_calls::activity(activity, false);
    follow_navigator();
}

// The navigation core says why the run ended, in one line, and whether the
// view is kept: the page's status line shows it.
void PageNotices::ended(EndKind kind, int fault_number) {
    Page& p = page();
    p.keys.recorder_notices().ended(kind, fault_number);
    p.navigator.ended(kind, fault_number);
    page_calls::ended(p.navigator.take_message().value_or(""));
    follow_navigator();
}

void push_keys(const std::vector<PcKey>& keys) { page().keys.push(keys); }

}  // namespace

void run_web_page() {
    Page& p = page();
    Host host{p.keys, p.clock, p.sound, p.streams, p.display, p.notices, p.helpers};
    for (;;) {
        // A link replays a session from the program's start; otherwise the
        // run begins where the last one left the view, typed in by the host.
        if (p.link) p.navigator.start_fresh();
        const KeyPlan restore = p.navigator.session_started();
        p.keys.start_run(std::move(p.link));
        p.link.reset();
        if (!restore.empty()) p.keys.play(parse_key_script(restore.keys));
        page_calls::run_started();
        run_talwern(host, [&](const Program& started) { p.display.attach(started.screen()); });
        page_calls::run_over();
        follow_navigator();
        page_calls::wait_for_restart();
    }
}

}  // namespace talwern

// --- what the page calls -------------------------------------------------------------

extern "C" {

// A keydown (or its repeat) of the page, or a key of its key strip, which
// the page hands over as the same physical key would come. `flags`: 1
// Shift, 2 Ctrl, 4 Alt, 8 AltGraph, 16 NumLock, 32 the right Alt key alone
// held. Returns 1 when the press is the program's, so that the page keeps
// it from the browser.
EMSCRIPTEN_KEEPALIVE int talwern_key_down(const char* code, const char* key, const char* layout_key,
                                          int flags) {
    using namespace talwern;
    const DomKeyDown event{.code = code,
                           .key = key,
                           .layout_key = layout_key,
                           .shift = (flags & 1) != 0,
                           .ctrl = (flags & 2) != 0,
                           .alt = (flags & 4) != 0,
                           .alt_graph = (flags & 8) != 0,
                           .num_lock = (flags & 16) != 0,
                           .right_alt_held = (flags & 32) != 0};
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
// `kind` 0 pressed, 1 moved, 2 released, 3 the wheel (`amount` notches,
// above 0 nearer); `button` 0 left (or one finger), 1 right, 2 middle, 3
// back, 4 forward. Returns 1 where the point lies on the plot, whose
// gestures are the screen's own (the page then keeps its context menu
// from the browser).
EMSCRIPTEN_KEEPALIVE int talwern_pointer(int kind, int button, int x, int y, int amount) {
    using namespace talwern;
    Navigator& navigator = page().navigator;
    const PlanePoint point{x, y};
    if (!page().keys.playing()) {
        const auto pointer_button = static_cast<PointerButton>(button);
        switch (kind) {
            case 0: navigator.pressed(pointer_button, point); break;
            case 1: navigator.moved(point); break;
            case 2: navigator.released(pointer_button, point); break;
            default: navigator.wheel(amount, point); break;
        }
        follow_navigator();
    }
    return plot_box.contains(point) ? 1 : 0;
}

// The page's back, forward and home buttons.
EMSCRIPTEN_KEEPALIVE void talwern_navigate(int where) {
    using namespace talwern;
    Navigator& navigator = page().navigator;
    if (page().keys.playing()) return;
    if (where < 0) {
        navigator.go_back();
    } else if (where > 0) {
        navigator.go_forward();
    } else {
        navigator.go_home();
    }
    follow_navigator();
}

// The next run starts with the program's own start values, not the view
// kept from this one.
EMSCRIPTEN_KEEPALIVE void talwern_start_fresh() {
    talwern::page().navigator.start_fresh();
    talwern::follow_navigator();
}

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
    talwern::page_calls::hand_over(talwern::page().keys.recording(), "link");
}

// An animation frame of the page: the picture goes to the page when it changed.
EMSCRIPTEN_KEEPALIVE void talwern_frame(int cursor_on) { talwern::page().display.frame(cursor_on != 0); }

// The palette the screen is shown in: "amber", "green" or "white".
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

}  // extern "C"
