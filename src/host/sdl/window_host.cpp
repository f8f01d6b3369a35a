#include "host/sdl/window_host.hpp"

#include <SDL2/SDL.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>

#include "core/program.hpp"
#include "host/sdl/audio.hpp"
#include "host/sdl/key_queue.hpp"
#include "host/sdl/keymap.hpp"
#include "host/sdl/picture.hpp"
#include "host/sdl/presenter.hpp"
#include "host/sdl/program_clock.hpp"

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
bool cursor_phase_on(const ProgramClock& clock) { return clock.elapsed_ns() / 160'000'000 % 2 == 0; }

// The text of the event queued behind the one just taken, when that is a
// text event.
std::optional<std::string> following_text() {
    SDL_Event next;
    if (SDL_PeepEvents(&next, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1 &&
        next.type == SDL_TEXTINPUT)
        return std::string(next.text.text);
    return std::nullopt;
}

// The window's side of the run, on the main thread: events become keys or
// the close, and every refresh shows the screen.
void run_window(Presenter& presenter, WindowDisplay& display, KeyQueue& keys, bool window_keys,
                const ProgramClock& clock, const std::atomic<bool>& finished) {
    KeyTranslator translator;
    bool closing = false;
    const auto close = [&] {
        if (closing) return;
        closing = true;
        keys.close();
        presenter.hide();
    };
    while (!finished.load(std::memory_order_acquire)) {
        SDL_Event event;
        while (SDL_PollEvent(&event) != 0) {
            switch (event.type) {
                case SDL_QUIT: close(); break;
                case SDL_WINDOWEVENT:
                    if (event.window.event == SDL_WINDOWEVENT_CLOSE) close();
                    break;
                case SDL_KEYDOWN:
                    if (window_keys) {
                        const auto& key = event.key.keysym;
                        const std::optional<std::string> text = following_text();
                        const auto pc_key =
                            translator.key_down(key.sym, key.scancode, key.mod,
                                                text ? std::optional<std::string_view>(*text) : std::nullopt);
                        if (pc_key) keys.push(*pc_key);
                    }
                    break;
                case SDL_TEXTINPUT:
                    if (window_keys)
                        for (const PcKey key : translator.text_input(event.text.text)) keys.push(key);
                    break;
                default: break;
            }
        }
        if (termination_requested.load(std::memory_order_relaxed)) close();
        if (closing) {
            SDL_Delay(5);
        } else {
            presenter.present(display, cursor_phase_on(clock));
        }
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

int run_program() {
    const bool input_console = isatty(STDIN_FILENO) == 1;
    Presenter presenter;
    std::string reason;
    const bool window = presenter.open(reason);
    if (!window)
        std::fprintf(stderr, "talwern: no display could be opened (%s); the graphics mode is not available\n",
                     reason.c_str());

    ProgramClock clock;
    SdlSound sound(clock);
    KeyQueue keys(input_console ? KeyQueue::Discard::DropsKeys : KeyQueue::Discard::KeepsInput);
    // With no window there is no console to write on: reports go to
    // standard output, as if it were redirected.
    ProcessStreams streams(input_console, window && isatty(STDOUT_FILENO) == 1);
    WindowDisplay display(window);
    Host host{keys, clock, sound, streams, display};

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
        run_window(presenter, display, keys, input_console, clock, finished);
    } else {
        wait_without_window(keys, finished);
    }
    program.join();
    reader.reset();
    return exit_status;
}

}  // namespace

int run_window_program() {
    install_signal_handlers();
    // SDL would turn SIGINT into a quit event of its own; ours do the same
    // for SIGTERM too, and also without a window.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    const int exit_status = run_program();
    SDL_Quit();
    return exit_status;
}

}  // namespace talwern
