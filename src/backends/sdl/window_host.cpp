#include "backends/sdl/window_host.hpp"

#include <SDL2/SDL.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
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
#include "backends/sdl/window_session.hpp"
#include "core/program.hpp"
#include "host_common/key_script/script.hpp"
#include "host_common/key_script/session_recorder.hpp"
#include "host_common/messages/messages.hpp"

namespace talwern {

namespace {

// The file of a session's recording: the name given for the first, and
// "-2", "-3" ... before its extension for the sessions after a fault.
std::string recording_path(const std::string& path, int session) {
    if (session == 1) return path;
    const std::size_t slash = path.rfind('/');
    const std::size_t dot = path.rfind('.');
    const bool extension =
        dot != std::string::npos && dot != 0 && (slash == std::string::npos || dot > slash + 1);
    const std::string suffix = "-" + std::to_string(session);
    return extension ? path.substr(0, dot) + suffix + path.substr(dot) : path + suffix;
}

// A session's recording, when one is asked for; false when its file
// cannot be written, which ends the run before it starts.
bool open_recording(const std::string& path, std::optional<FileRecorder>& recorder) {
    recorder.reset();
    if (path.empty()) return true;
    std::string error;
    recorder.emplace(path, error);
    if (recorder->is_open()) return true;
    tell_user(error);
    recorder.reset();
    return false;
}

// The window, or none (with one line that says why): the program then
// runs without its graphics mode.
bool open_window(Presenter& presenter, const WindowOptions& options, std::optional<WindowSize> size) {
    std::string reason;
    if (presenter.open(options, reason, size)) return true;
    tell_user("no display could be opened (" + reason + "); the graphics mode is not available");
    return false;
}

// The script of --play, read before anything starts; false (with one line
// that says why) when it cannot be.
bool read_played_script(const std::string& path, std::optional<KeyScript>& script) {
    if (path.empty()) return true;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        tell_user("--play " + path + ": " + std::strerror(errno));
        return false;
    }
    std::string bytes, error;
    const bool read = read_script_bytes(file, bytes, error);
    std::fclose(file);
    if (!read) {
        tell_user("--play " + path + ": " + error);
        return false;
    }
    try {
        script = parse_key_script(bytes);
    } catch (const ScriptError& fault) {
        tell_user("--play " + path + ": " + fault.what());
        return false;
    }
    return true;
}

// The program's run on a thread of its own, from construction: one
// session, or one after another while `next` says so.
class ProgramThread {
public:
    explicit ProgramThread(std::function<int()> sessions)
        : thread_([this, sessions = std::move(sessions)] {
              program_started();
              exit_status_ = sessions();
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

// What the window was as it closed, for the next run.
void remember(const Presenter& presenter, const WindowOptions& options, Palette palette) {
    WindowSettings settings;
    settings.palette = palette;
    settings.scaling = options.scaling;
    settings.fullscreen = presenter.fullscreen();
    settings.size = presenter.windowed_size();
    std::string error;
    if (!save_settings(settings_path(), settings, error)) tell_user(error);
}

int run_program(const WindowOptions& options, const WindowSettings& remembered) {
    std::optional<FileRecorder> recorder;
    std::optional<KeyScript> played;
    if (!open_recording(options.record_path, recorder) || !read_played_script(options.play_path, played))
        return 2;

    // Standard input with nothing to read (a desktop's entry or a file
    // manager starts the program on the null device) is no input at all:
    // the window takes the keys, as at a terminal.
    const StreamKind input = stream_kind(STDIN_FILENO);
    const bool nothing_to_read = started_on_null_input();
    KeyQueue keys(input == StreamKind::Console || nothing_to_read ? KeyQueue::Discard::DropsKeys
                                                                  : KeyQueue::Discard::KeepsInput);
    // From here on a signal, or the display lost, ends the run.
    const EndWatch watch(keys);
    Presenter presenter;
    const bool window = open_window(presenter, options, remembered.size);
    const bool window_keys = window && (input == StreamKind::Console || nothing_to_read);

    ProgramClock clock;
    SdlSound sound(clock);
    // With no window there is no console to write on: reports go to
    // standard output, as if it were redirected. Taking its keys for a
    // null standard input, the window is the console for both.
    const StreamKind output = !window                          ? StreamKind::Redirected
                              : window_keys && nothing_to_read ? StreamKind::Console
                                                               : stream_kind(STDOUT_FILENO);
    ProcessStreams streams(window_keys ? StreamKind::Console : input, output);
    WindowDisplay display(window);
    // The session relay hears the program and its key reads, and passes
    // them on to the recording and the navigation core.
    WindowOutputs outputs(keys, clock);
    SessionRelay relay(outputs);
    relay.record_to(recorder ? &*recorder : nullptr);
    keys.record_to(&relay);
    Host host{keys, clock, sound, streams, display, relay};

    std::optional<InputReader> reader;
    if (input == StreamKind::Redirected && !window_keys) reader.emplace(STDIN_FILENO, keys);

    const bool console = streams.input_is_console() && streams.output_is_console();
    const auto sessions = [&] {
        for (int session = 1;; ++session) {
            if (window_keys) relay.session_started();
            if (session == 1 && played) keys.play(std::move(*played), clock);
            const ProgramOutcome outcome = run_talwern(host, [&](const Program& started) {
                display.attach(started.screen());
                relay.attach(&started.screen());
            });
            // A replay with --console draws the report and the key prompt,
            // which the window showed only where the program ended itself;
            // a session the host ended shows neither, and its replay must
            // not draw them over the last picture.
            const bool prompted = outcome.kind == EndKind::Fault || outcome.kind == EndKind::Stop ||
                                  outcome.kind == EndKind::Break;
            if (recorder) {
                tell_user(
                    replay_hint(recording_path(options.record_path, session), console && prompted, window));
            }
            // After a fault, at the window's own keyboard, the key that
            // leaves the end's screen starts the next session.
            if (!window_keys || !console || outcome.kind != EndKind::Fault) return outcome.exit_status;
            if (recorder && !open_recording(recording_path(options.record_path, session + 1), recorder))
                return outcome.exit_status;
            relay.record_to(recorder ? &*recorder : nullptr);
        }
    };
    ProgramThread program(sessions);
    if (window) {
        WindowLoop loop(presenter, display, keys, window_keys ? KeysFrom::Window : KeysFrom::Input, clock,
                        options.palette, relay, outputs);
        loop.run(program.finished());
        remember(presenter, options, loop.palette());
    } else {
        // Without a window there is nothing to show and no key to take.
        program.finished().wait(false, std::memory_order_acquire);
    }
    return program.join();
}

}  // namespace

int run_window_program(const WindowOptions& options, const WindowSettings& remembered) {
    install_termination_handlers();
    // SDL would turn SIGINT into a quit event of its own; ours do the same
    // for SIGTERM too, and also without a window.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    const int exit_status = run_program(options, remembered);
    SDL_Quit();
    return exit_status;
}

}  // namespace talwern
