#include "backends/sdl/window_host.hpp"

#include <SDL2/SDL.h>
#include <unistd.h>

#include <atomic>
#include <optional>
#include <string>
#include <thread>

#include "backends/sdl/audio.hpp"
#include "backends/sdl/key_queue.hpp"
#include "backends/sdl/presenter.hpp"
#include "backends/sdl/process.hpp"
#include "backends/sdl/program_clock.hpp"
#include "backends/sdl/window_display.hpp"
#include "backends/sdl/window_loop.hpp"
#include "core/program.hpp"
#include "host_common/key_script/session_recorder.hpp"
#include "host_common/messages/messages.hpp"

namespace talwern {

namespace {

// The recording, when one is asked for; false when its file cannot be
// written, which ends the run before it starts.
bool open_recording(const WindowOptions& options, std::optional<FileRecorder>& recorder) {
    if (options.record_path.empty()) return true;
    std::string error;
    recorder.emplace(options.record_path, error);
    if (recorder->is_open()) return true;
    tell_user(error);
    return false;
}

// The window, or none (with one line that says why): the program then
// runs without its graphics mode.
bool open_window(Presenter& presenter, const WindowOptions& options) {
    std::string reason;
    if (presenter.open(options, reason)) return true;
    tell_user("no display could be opened (" + reason + "); the graphics mode is not available");
    return false;
}

// The program's run on a thread of its own, from construction.
class ProgramThread {
public:
    ProgramThread(Host& host, WindowDisplay& display)
        : thread_([this, &host, &display] {
              program_started();
              exit_status_ = run_talwern(host, [&](const Program& started) {
                                 display.attach(started.screen());
                             }).exit_status;
              program_ended(exit_status_);
              finished_.store(true, std::memory_order_release);
              finished_.notify_all();
          }) {}
    ProgramThread(const ProgramThread&) = delete;
    ProgramThread& operator=(const ProgramThread&) = delete;

    [[nodiscard]] const std::atomic<bool>& finished() const { return finished_; }

    // The program's exit status, once it has ended.
    int join() {
        thread_.join();
        return exit_status_;
    }

private:
    std::atomic<bool> finished_{false};
    int exit_status_ = 0;
    std::thread thread_;
};

int run_program(const WindowOptions& options) {
    std::optional<FileRecorder> recorder;
    if (!open_recording(options, recorder)) return 2;

    const StreamKind input = stream_kind(STDIN_FILENO);
    KeyQueue keys(input == StreamKind::Console ? KeyQueue::Discard::DropsKeys
                                               : KeyQueue::Discard::KeepsInput);
    if (recorder) keys.record_to(&*recorder);
    // From here on a signal, or the display lost, ends the run.
    const EndWatch watch(keys);
    Presenter presenter;
    const bool window = open_window(presenter, options);

    ProgramClock clock;
    SdlSound sound(clock);
    // With no window there is no console to write on: reports go to
    // standard output, as if it were redirected.
    ProcessStreams streams(input, window ? stream_kind(STDOUT_FILENO) : StreamKind::Redirected);
    WindowDisplay display(window);
    // The recorder hears where the program waits and where its lines start.
    Host host{keys,    clock,   sound,
              streams, display, recorder ? static_cast<ProgramNotices&>(*recorder) : ProgramNotices::none()};

    std::optional<InputReader> reader;
    if (input == StreamKind::Redirected) reader.emplace(STDIN_FILENO, keys);

    ProgramThread program(host, display);
    if (window) {
        const KeysFrom keys_from = input == StreamKind::Console ? KeysFrom::Window : KeysFrom::Input;
        WindowLoop(presenter, display, keys, keys_from, clock, options.palette).run(program.finished());
    } else {
        // Without a window there is nothing to show and no key to take.
        program.finished().wait(false, std::memory_order_acquire);
    }
    const int status = program.join();
    if (recorder) {
        const bool console = streams.input_is_console() && streams.output_is_console();
        tell_user(replay_hint(options.record_path, console, window));
    }
    return status;
}

}  // namespace

int run_window_program(const WindowOptions& options) {
    install_termination_handlers();
    // SDL would turn SIGINT into a quit event of its own; ours do the same
    // for SIGTERM too, and also without a window.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    const int exit_status = run_program(options);
    SDL_Quit();
    return exit_status;
}

}  // namespace talwern
