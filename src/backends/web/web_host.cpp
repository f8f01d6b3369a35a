#include "backends/web/web_host.hpp"

#include <emscripten.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/program.hpp"
#include "host/host.hpp"
#include "host_common/pc_keys/dom_keys.hpp"
#include "host_common/picture/picture.hpp"
#include "host_common/picture/png.hpp"
#include "host_common/web_workers/web_workers.hpp"
#include "services/tones/tone_player.hpp"

namespace talwern {

namespace {

// --- the page's side (web/talwern-page.js) -----------------------------------

// Gives the page its turn: frames, input, timers. Resolves in the next task.
EM_ASYNC_JS(void, page_yield, (), { await Module.talwernPage.nextTask(); });

// Until a key has been pushed, or `milliseconds` have passed (0: no limit).
EM_ASYNC_JS(void, page_wait_for_key, (double milliseconds),
            { await Module.talwernPage.keyOrTimeout(milliseconds); });

EM_ASYNC_JS(void, page_sleep, (double milliseconds), { await Module.talwernPage.sleep(milliseconds); });

// Until the page asks for a new run.
EM_ASYNC_JS(void, page_wait_for_restart, (), { await Module.talwernPage.restartRequested(); });

// Until a helper of the sweep's has a result, or one failed.
EM_ASYNC_JS(void, page_wait_for_helper, (), { await Module.talwernHelpers.wait(); });

EM_JS(void, page_key_pushed, (), { Module.talwernPage.keyPushed(); });
EM_JS(void, page_program_state, (int running), { Module.talwernPage.programState(running); });
// The screen's colours, `width` x `height` pixels of four bytes, of which
// the rectangle at (x, y) of w x h changed.
EM_JS(void, page_show_plane,
      (const std::uint32_t* colours, int width, int height, int x, int y, int w, int h), {
          Module.talwernPage.showPlane(new Uint8ClampedArray(HEAPU8.buffer, colours, width * height * 4),
                                       width, height, x, y, w, h);
      });
// A square wave from `start_ms` to `end_ms` of the page's clock (performance.now()).
EM_JS(void, page_tone, (double start_ms, double end_ms, double frequency_hz),
      { Module.talwernPage.tone(start_ms, end_ms, frequency_hz); });
EM_JS(void, page_silence, (), { Module.talwernPage.silence(); });
EM_JS(void, page_hand_over, (const char* bytes, int size, const char* kind),
      { Module.talwernPage.handOver(HEAPU8.slice(bytes, bytes + size), UTF8ToString(kind)); });

// --- the host ------------------------------------------------------------------

double now_ms() { return emscripten_get_now(); }

class PageClock final : public HostClock {
public:
    std::int64_t now_ns() override { return static_cast<std::int64_t>((now_ms() - start_ms_) * 1e6); }
    void wait_for_player() override { page_sleep(1); }
    void key_prompt_pause() override { page_sleep(200); }

    // A moment of the program's clock on the page's.
    [[nodiscard]] double page_ms(std::int64_t ns) const { return start_ms_ + static_cast<double>(ns) / 1e6; }

private:
    const double start_ms_ = now_ms();
};

// The keyboard buffer. The page pushes keys between the program's turns;
// a poll that finds nothing counts towards the program's turn, and when
// the turn has run for `slice_ms` the page gets its own.
class PageKeys final : public KeySource {
public:
    KeyRead take_key(Wait wait) override {
        if (wait == Wait::Yes || polls_wait_) {
            while (keys_.empty()) page_wait_for_key(0);
            turn_start_ms_ = now_ms();
        } else if (--polls_until_check_ == 0) {
            check_the_time();
        }
        if (keys_.empty()) return {KeyStatus::None, {}};
        const PcKey key = keys_.front();
        keys_.pop_front();
        return {KeyStatus::Key, key};
    }
    // Nothing is typed between the program's turns, so the polls up to the
    // next look at the time find nothing.
    std::uint64_t take_empty_polls(std::uint64_t count) override {
        if (!keys_.empty() || polls_until_check_ <= 1) return 0;
        const std::uint64_t made = std::min<std::uint64_t>(count, polls_until_check_ - 1);
        polls_until_check_ -= static_cast<std::uint32_t>(made);
        return made;
    }
    // The help page polls until a key comes: it waits for one instead, and
    // costs the page nothing meanwhile.
    void polls_wait_for_key(bool on) override { polls_wait_ = on; }
    bool key_waiting() override { return !keys_.empty(); }
    void discard_keys() override { keys_.clear(); }

    void push(PcKey key) {
        keys_.push_back(key);
        page_key_pushed();
    }
    void restart() {
        keys_.clear();
        polls_wait_ = false;
    }

private:
    // Checking the time costs a call out to the page; a sweep polls tens of
    // millions of times a second, and a hundred times as many where its
    // columns were computed ahead, so only every so many polls look: as
    // many again when the last so many took under a millisecond, half as
    // many when they took over a quarter of the turn. At most a few
    // columns' polls: between two polls the sweep may compute a column.
    static constexpr std::uint32_t fewest_polls_between_checks = 4096;
    static constexpr std::uint32_t most_polls_between_checks = 1u << 18;
    static constexpr double slice_ms = 12;

    void check_the_time() {
        const double now = now_ms();
        const double since = now - last_check_ms_;
        if (since < 1 && polls_between_checks_ < most_polls_between_checks) polls_between_checks_ *= 2;
        if (since > slice_ms / 4 && polls_between_checks_ > fewest_polls_between_checks)
            polls_between_checks_ /= 2;
        polls_until_check_ = polls_between_checks_;
        last_check_ms_ = now;
        if (now - turn_start_ms_ >= slice_ms) give_turn();
    }

    void give_turn() {
        page_yield();
        turn_start_ms_ = now_ms();
        last_check_ms_ = turn_start_ms_;
    }

    std::deque<PcKey> keys_;
    std::uint32_t polls_between_checks_ = fewest_polls_between_checks;
    std::uint32_t polls_until_check_ = fewest_polls_between_checks;
    bool polls_wait_ = false;
    double turn_start_ms_ = now_ms();
    double last_check_ms_ = turn_start_ms_;
};

class PageSound final : public ToneSink {
public:
    explicit PageSound(PageClock& clock) : clock_(clock) {}

    void tone_accepted(int frequency_hz, std::uint16_t divisor, std::int64_t start_period,
                       std::uint16_t length_periods) override {
        if (frequency_hz == 0) return;  // a silent pause
        page_tone(clock_.page_ms(period_start_ns(start_period)),
                  clock_.page_ms(period_start_ns(start_period + length_periods)),
                  static_cast<double>(timer_clock_hz) / divisor);
    }
    void silenced() override { page_silence(); }
    // The console bell: a short tone of its own, as the window's.
    void bell() override {
        const double now = now_ms();
        page_tone(now, now + 125, 800);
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

// The screen as the page shows it, in the palette's colours, four bytes a
// pixel (red, green, blue, alpha) that the page puts on its canvas straight
// from the program's memory. The program's screen is read while it runs; at
// its end the last picture is kept, which the page shows until the next
// run. Only the rows and columns that changed since the last frame are
// coloured and handed over: a sweep changes a few columns a frame.
class PageDisplay final : public Display {
public:
    [[nodiscard]] bool graphics_available() const override { return true; }
    void final_screen(const Screen& screen) override {
        show(plane_of(screen));
        screen_ = nullptr;
    }

    void attach(const Screen& screen) {
        screen_ = &screen;
        drawn_ = std::nullopt;
    }

    // A frame of the page: what changed goes to the page. The screen is
    // looked at only when its change count moved, or the cursor's blink
    // phase in the text mode (the graphics mode has no cursor).
    void frame(bool cursor_on) {
        if (screen_ != nullptr) {
            const Drawn now{screen_->change_count(), screen_->mode() == ScreenMode::Text80 && cursor_on};
            if (now != drawn_) show(plane_of(*screen_, cursor_on));
            drawn_ = now;
        }
        if (changed_.empty()) return;
        page_show_plane(colours_.data(), shown_.width, shown_.height, changed_.left, changed_.top,
                        changed_.right - changed_.left, changed_.bottom - changed_.top);
        changed_ = {};
    }

    void set_palette(Palette palette) {
        palette_ = palette;
        recolour_all();
    }
    [[nodiscard]] Palette palette() const { return palette_; }

    // What the page shows now.
    [[nodiscard]] const Plane& shown() const { return shown_; }

private:
    struct Changed {
        int left = 0, top = 0, right = 0, bottom = 0;  // right and bottom exclusive
        [[nodiscard]] bool empty() const { return right <= left || bottom <= top; }
    };

    void show(Plane plane) {
        if (plane.height != shown_.height || plane.width != shown_.width) {
            shown_ = std::move(plane);
            recolour_all();
            return;
        }
        int left = shown_.width, right = 0, top = shown_.height, bottom = 0;
        const auto width = static_cast<std::size_t>(shown_.width);
        for (int y = 0; y < shown_.height; ++y) {
            const std::uint8_t* now = plane.lit.data() + y * width;
            const std::uint8_t* before = shown_.lit.data() + y * width;
            if (std::memcmp(now, before, width) == 0) continue;
            int first = 0;
            while (now[first] == before[first]) ++first;
            int last = shown_.width - 1;
            while (now[last] == before[last]) --last;
            left = std::min(left, first);
            right = std::max(right, last + 1);
            top = std::min(top, y);
            bottom = y + 1;
        }
        shown_.lit.swap(plane.lit);
        if (right > left && bottom > top) recolour({left, top, right, bottom});
    }

    void recolour_all() { recolour({0, 0, shown_.width, shown_.height}); }

    void recolour(Changed area) {
        colours_.resize(shown_.lit.size());
        const PaletteColours colours = palette_colours(palette_);
        // Bytes red, green, blue, alpha in memory: a little-endian word.
        const auto word = [](Rgb c) {
            return 0xFF000000u | std::uint32_t{c.b} << 16 | std::uint32_t{c.g} << 8 | c.r;
        };
        const std::uint32_t lit = word(colours.lit);
        const std::uint32_t dark = word(colours.dark);
        for (int y = area.top; y < area.bottom; ++y)
            for (int x = area.left; x < area.right; ++x) {
                const std::size_t i = static_cast<std::size_t>(y * shown_.width + x);
                colours_[i] = shown_.lit[i] != 0 ? lit : dark;
            }
        if (changed_.empty()) {
            changed_ = area;
        } else {
            changed_ = {std::min(changed_.left, area.left), std::min(changed_.top, area.top),
                        std::max(changed_.right, area.right), std::max(changed_.bottom, area.bottom)};
        }
    }

    struct Drawn {
        std::uint32_t changes;
        bool cursor_shown;
        friend bool operator==(Drawn, Drawn) = default;
    };

    const Screen* screen_ = nullptr;
    std::optional<Drawn> drawn_;
    Plane shown_;
    std::vector<std::uint32_t> colours_;
    Changed changed_;
    Palette palette_ = Palette::Amber;
};

struct Page {
    PageClock clock;
    PageKeys keys;
    PageSound sound{clock};
    PageStreams streams;
    PageDisplay display;
    DomKeyTranslator translator;
    WebWorkers helpers{page_wait_for_helper};
};

Page& page() {
    static Page the_page;
    return the_page;
}

}  // namespace

void run_web_page() {
    Page& p = page();
    Host host{p.keys, p.clock, p.sound, p.streams, p.display, ProgramNotices::none(), p.helpers};
    for (;;) {
        p.keys.restart();
        page_program_state(1);
        run_talwern(host, [&](const Program& started) { p.display.attach(started.screen()); });
        page_program_state(0);
        page_wait_for_restart();
    }
}

}  // namespace talwern

// --- what the page calls -------------------------------------------------------------

extern "C" {

// A keydown (or its repeat) of the page. `flags`: 1 Shift, 2 Ctrl, 4 Alt,
// 8 AltGraph, 16 NumLock, 32 the right Alt key alone held. Returns 1 when
// the press is the program's, so that the page keeps it from the browser.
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
    for (const PcKey pc_key : keys.keys) page().keys.push(pc_key);
    return keys.claimed ? 1 : 0;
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
    page_hand_over(png.data(), static_cast<int>(png.size()), "png");
}

}  // extern "C"
