#include "backends/sdl/window_host.hpp"

#include <SDL2/SDL.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <optional>
#include <string>
#include <thread>

#include "backends/sdl/audio.hpp"
#include "backends/sdl/key_queue.hpp"
#include "backends/sdl/keymap.hpp"
#include "backends/sdl/presenter.hpp"
#include "backends/sdl/program_clock.hpp"
#include "backends/sdl/screenshot.hpp"
#include "backends/sdl/window_display.hpp"
#include "core/program.hpp"
#include "host_common/key_script/session_recorder.hpp"

namespace talwern {

void ProcessStreams::write_output(std::string_view bytes) {
    while (!failed_ && !bytes.empty()) {
        const ssize_t written = write(output_fd_, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            failed_ = true;
        } else {
            bytes.remove_prefix(static_cast<std::size_t>(written));
        }
    }
}

namespace {

std::atomic<bool> termination_requested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler needs a lock-free flag");

void request_termination(int) { termination_requested.store(true, std::memory_order_relaxed); }

void install_signal_handlers() {
    // A reader gone from our standard output is a write error, not the end.
    std::signal(SIGPIPE, SIG_IGN);
    struct sigaction action {};
    action.sa_handler = &request_termination;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

// The cursor of the monochrome adapter blinks every 16 frames of its 50 Hz.
constexpr std::int64_t blink_phase_ns = 160'000'000;
bool cursor_phase_on(const ProgramClock& clock) { return clock.elapsed_ns() / blink_phase_ns % 2 == 0; }

// Milliseconds until the blink phase changes, rounded up.
std::uint64_t ms_to_next_blink(const ProgramClock& clock) {
    const std::int64_t left = blink_phase_ns - clock.elapsed_ns() % blink_phase_ns;
    return static_cast<std::uint64_t>((left + 999'999) / 1'000'000);
}

// The text of the event queued behind the one just taken, when that is a
// text event.
std::optional<std::string> following_text() {
    SDL_Event next;
    if (SDL_PeepEvents(&next, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1 &&
        next.type == SDL_TEXTINPUT)
        return std::string(next.text.text);
    return std::nullopt;
}

// The window's own keys, caught before the keys are translated, so the
// program never sees them: none of them gives the PC program a key.
enum class WindowKey : std::uint8_t { None, Fullscreen, Palette, Screenshot };

WindowKey window_key(const SDL_KeyboardEvent& event) {
    if (event.repeat != 0) return WindowKey::None;
    const auto modifiers = static_cast<std::uint16_t>(event.keysym.mod);
    const bool alt = (modifiers & KMOD_ALT) != 0, ctrl = (modifiers & KMOD_CTRL) != 0;
    switch (event.keysym.scancode) {
        case SDL_SCANCODE_RETURN:
        case SDL_SCANCODE_KP_ENTER: return alt && !ctrl ? WindowKey::Fullscreen : WindowKey::None;
        // Scroll Lock only lit a lamp on the PC; with Ctrl it is Break.
        case SDL_SCANCODE_SCROLLLOCK: return !ctrl && !alt ? WindowKey::Palette : WindowKey::None;
        // Print Screen printed the screen; with Ctrl it is a key the program reads.
        case SDL_SCANCODE_PRINTSCREEN: return !ctrl ? WindowKey::Screenshot : WindowKey::None;
        default: return WindowKey::None;
    }
}

// How often the window looks at the screen's change count: once a refresh
// while things happen, and once in `idle_check_ms` after a second with no
// event and no frame. A key wakes the window at once, and the cursor's
// blink is waited for to the millisecond.
constexpr std::uint64_t idle_check_ms = 100;
constexpr std::uint64_t quiet_after_ms = 1000;

// The window's side of the run, on the main thread: events become keys or
// the close, and a frame is shown when the picture has changed since the
// last one (or the cursor's blink phase has, or the window needs it), at
// most one a refresh. In between the thread sleeps in SDL's wait for events.
void run_window(Presenter& presenter, WindowDisplay& display, KeyQueue& keys, bool window_keys,
                const ProgramClock& clock, const std::atomic<bool>& finished, Palette palette) {
    KeyTranslator translator;
    bool closing = false;
    const auto close = [&] {
        if (closing) return;
        closing = true;
        keys.close();
        presenter.hide();
    };
    Plane frame;
    bool stale = true;  // the window needs all of the picture again
    bool palette_changed = false;
    WindowDisplay::State shown{};
    bool shown_phase = false;
    std::uint64_t last_frame_ticks = 0;
    std::uint64_t last_activity_ticks = 0;

    const auto handle = [&](const SDL_Event& event) {
        switch (event.type) {
            case SDL_QUIT: close(); break;
            case SDL_WINDOWEVENT:
                if (event.window.event == SDL_WINDOWEVENT_CLOSE) close();
                if (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
                    event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
                    stale = true;
                break;
            case SDL_KEYDOWN: {
                const auto& key = event.key.keysym;
                const std::optional<std::string> text = following_text();
                const auto pc_key =
                    translator.key_down(key.sym, key.scancode, key.mod,
                                        text ? std::optional<std::string_view>(*text) : std::nullopt);
                switch (window_key(event.key)) {
                    case WindowKey::Fullscreen: presenter.toggle_fullscreen(); break;
                    case WindowKey::Palette:
                        palette = next_palette(palette);
                        palette_changed = true;
                        break;
                    case WindowKey::Screenshot:
                        std::fprintf(stderr, "%s\n",
                                     save_screenshot(frame, display.frame(false), palette, std::time(nullptr))
                                         .c_str());
                        break;
                    case WindowKey::None:
                        if (window_keys && pc_key) keys.push(*pc_key);
                        break;
                }
                break;
            }
            case SDL_TEXTINPUT:
                if (window_keys)
                    for (const PcKey key : translator.text_input(event.text.text)) keys.push(key);
                break;
            default: break;
        }
    };

    while (!finished.load(std::memory_order_acquire)) {
        // Until the next frame may come, or the next look when it may already.
        const std::uint64_t now = SDL_GetTicks64();
        const std::uint64_t next_frame = last_frame_ticks + presenter.frame_ms();
        const std::uint64_t interval =
            now - last_activity_ticks < quiet_after_ms ? presenter.frame_ms() : idle_check_ms;
        std::uint64_t timeout = next_frame > now ? next_frame - now : interval;
        if (shown.cursor_blinks) timeout = std::min(timeout, ms_to_next_blink(clock));
        SDL_Event event;
        if (SDL_WaitEventTimeout(&event, static_cast<int>(std::max<std::uint64_t>(timeout, 1))) != 0) {
            handle(event);
            while (SDL_PollEvent(&event) != 0) handle(event);
            last_activity_ticks = SDL_GetTicks64();
        }
        if (termination_requested.load(std::memory_order_relaxed)) close();
        if (closing || SDL_GetTicks64() < next_frame) continue;

        const WindowDisplay::State state = display.state();
        const bool phase = cursor_phase_on(clock);
        if (!stale && !palette_changed && state == shown && (!state.cursor_blinks || phase == shown_phase))
            continue;
        frame = display.frame(phase);
        if (presenter.present(frame, palette, stale)) {
            last_frame_ticks = SDL_GetTicks64();
            if (state != shown) last_activity_ticks = last_frame_ticks;
        }
        shown = state;
        shown_phase = phase;
        stale = palette_changed = false;
    }
}

// Without a window there is nothing to show and no key to take; the main
// thread only watches for the signals.
void wait_without_window(KeyQueue& keys, const std::atomic<bool>& finished) {
    while (!finished.load(std::memory_order_acquire)) {
        if (termination_requested.load(std::memory_order_relaxed)) keys.close();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

int run_program(const WindowOptions& options) {
    std::optional<FileRecorder> recorder;
    if (!options.record_path.empty()) {
        std::string error;
        recorder.emplace(options.record_path, error);
        if (!recorder->is_open()) {
            std::fprintf(stderr, "talwern: %s\n", error.c_str());
            return 2;
        }
    }

    const bool input_console = isatty(STDIN_FILENO) == 1;
    Presenter presenter;
    std::string reason;
    const bool window = presenter.open(options, reason);
    if (!window) {
        std::fprintf(stderr, "talwern: no display could be opened (%s); the graphics mode is not available\n",
                     reason.c_str());
    }

    ProgramClock clock;
    SdlSound sound(clock);
    KeyQueue keys(input_console ? KeyQueue::Discard::DropsKeys : KeyQueue::Discard::KeepsInput);
    if (recorder) keys.record_to(&*recorder);
    // With no window there is no console to write on: reports go to
    // standard output, as if it were redirected.
    ProcessStreams streams(input_console, window && isatty(STDOUT_FILENO) == 1);
    WindowDisplay display(window);
    // The recorder hears where the program waits and where its lines start.
    Host host{keys,    clock,   sound,
              streams, display, recorder ? static_cast<ProgramNotices&>(*recorder) : ProgramNotices::none()};

    std::optional<InputReader> reader;
    if (!input_console) reader.emplace(STDIN_FILENO, keys);

    std::atomic<bool> finished{false};
    int exit_status = 0;
    std::thread program([&] {
        exit_status =
            run_talwern(host, [&](const Program& started) { display.attach(started.screen()); }).exit_status;
        finished.store(true, std::memory_order_release);
    });
    if (window) {
        run_window(presenter, display, keys, input_console, clock, finished, options.palette);
    } else {
        wait_without_window(keys, finished);
    }
    program.join();
    reader.reset();
    if (recorder) {
        const bool console = streams.input_is_console() && streams.output_is_console();
        std::fprintf(stderr, "%s\n", replay_hint(options.record_path, console, window).c_str());
    }
    return exit_status;
}

}  // namespace

int run_window_program(const WindowOptions& options) {
    install_signal_handlers();
    // SDL would turn SIGINT into a quit event of its own; ours do the same
    // for SIGTERM too, and also without a window.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    const int exit_status = run_program(options);
    SDL_Quit();
    return exit_status;
}

}  // namespace talwern
