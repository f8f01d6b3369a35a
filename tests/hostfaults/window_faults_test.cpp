// The windowed program when its host misbehaves: standard output a pipe
// nobody reads or a full device when a report is written; standard input
// with NUL bytes, bytes above 127, a line longer than the editor takes and
// no final line end; no sound device; no display; the window closed, or
// SIGTERM or SIGINT sent, during a line read, a sweep, the help page and
// the key prompt. Each run must end through the program's own tail with
// exit status 0 (with the one documented line on standard error where no
// display could be opened), take its window with it, and leave the
// terminal it ran on as it found it.
//
// Run under xvfb-run; the keys typed into the window go through xdotool.
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>

#include "../report_text.hpp"
#include "process.hpp"

namespace talwern::hostfaults {
namespace {

using namespace std::chrono_literals;
using testing::located;
using testing::masked;

const std::string talwern = TALWERN_PROGRAM;
const std::string xdotool = TALWERN_XDOTOOL;
const std::string close_tool = TALWERN_CLOSE_WINDOW;
const std::string scratch = TALWERN_HOSTFAULTS_WORK;
const std::string xvfb = TALWERN_XVFB;

constexpr std::string_view window_name = "^TALWERN$";
constexpr std::string_view no_display_line_start = "talwern: no display could be opened (";
constexpr std::string_view no_display_line_end = "); the graphics mode is not available\n";

ProcessResult tool(const std::vector<std::string>& arguments, const std::string& folder) {
    ProcessRun run;
    run.arguments = arguments;
    run.limit = 40s;
    return run_process(run, folder);
}

// The id of the program's window once it is shown, or empty.
std::string find_window(const std::string& folder) {
    const ProcessResult found =
        tool({xdotool, "search", "--sync", "--onlyvisible", "--name", std::string(window_name)},
             folder + "/search");
    return found.out.substr(0, found.out.find('\n'));
}

bool window_shown(const std::string& folder) {
    const ProcessResult found =
        tool({xdotool, "search", "--name", std::string(window_name)}, folder + "/gone");
    return found.exited && found.status == 0 && !found.out.empty();
}

void type_line(const std::string& window, std::string_view text, const std::string& folder) {
    (void)tool({xdotool, "windowfocus", "--sync", window}, folder + "/focus");
    (void)tool({xdotool, "type", "--delay", "40", std::string(text)}, folder + "/type");
    (void)tool({xdotool, "key", "Return"}, folder + "/key");
}

// Until `ready` holds, looked at every 10 ms; a failure that names `what`
// when `limit` passes first.
template <class Ready>
bool wait_for(std::chrono::milliseconds limit, const std::string& what, Ready ready) {
    const auto start = std::chrono::steady_clock::now();
    while (!ready()) {
        if (std::chrono::steady_clock::now() - start >= limit) {
            ADD_FAILURE() << "timed out after " << limit.count() << " ms waiting for " << what;
            return false;
        }
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

// The window's recording (--record) writes each key as the program takes
// it, and {idle} as the line editor begins to wait after a sweep: a file
// that ends with `text` tells where the program has come.
bool recording_ends(const std::string& path, std::string_view text) {
    return read_file(path).ends_with(text);
}

// The one line the window writes on standard error as a recording closes.
std::string recording_line(const std::string& path, bool console) {
    return "talwern: the session is recorded in " + path + "; replay it with: talwern-replay --keys " + path +
           (console ? " --console" : "") + "\n";
}

// A run of the windowed program, silent: SDL's dummy sound driver.
ProcessRun silent_window_run() {
    ProcessRun run;
    run.arguments = {talwern};
    run.environment = {"SDL_AUDIODRIVER=dummy"};
    return run;
}

// One case of a table: a value, and its name in the messages.
template <class Value>
struct Named {
    std::string_view name;
    Value value;
};

// The run ended by itself, with exit status 0.
void expect_ended_with_0(const ProcessResult& result, const std::string& what) {
    EXPECT_FALSE(result.timed_out) << what << ": the program hung";
    EXPECT_TRUE(result.exited) << what << ": killed by signal " << result.killed_by;
    EXPECT_EQ(result.status, 0) << what;
}

// An end that the host brought about: through the program's tail, with
// status 0, and not a word on either stream (at the console the report is
// on the screen).
void expect_host_end(const ProcessResult& result, const std::string& what, const std::string& err = "") {
    expect_ended_with_0(result, what);
    EXPECT_EQ(result.out, "") << what << ": the host's end writes no report";
    EXPECT_EQ(result.err, err) << what;
}

// --- standard output that takes no report ----------------------------------

struct ReportCase {
    std::string_view name;
    std::string_view keys;  // the redirected standard input
    std::string report;     // what standard output gets, when it takes it
};

const ReportCase report_cases[] = {
    {"stop", "stop\r", "\r\n" + located("STOP")},
    {"fault", "npts\r0.4\r", located("Division by zero")},
    {"break", "go\x03", "*Break*"},
};

constexpr Named<Output> output_cases[] = {
    {"file", Output::File},
    {"closed-pipe", Output::ClosedPipe},
    {"full-device", Output::FullDevice},
};

TEST(WindowStreams, AReportThatStandardOutputCannotTakeEndsTheProgramAllTheSame) {
    for (const bool display : {true, false}) {
        for (const ReportCase& end : report_cases) {
            for (const Named<Output>& output : output_cases) {
                const std::string what = std::string(display ? "window" : "no display") + ", " +
                                         std::string(end.name) + ", " + std::string(output.name);
                const std::string folder = scratch + "/streams-" + (display ? "window-" : "no-display-") +
                                           std::string(end.name) + "-" + std::string(output.name);
                ProcessRun run = silent_window_run();
                run.input = end.keys;
                run.output = output.value;
                if (!display) {
                    run.unset = {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "XDG_RUNTIME_DIR"};
                }
                const ProcessResult result = run_process(run, folder);

                expect_ended_with_0(result, what);
                // Without the graphics mode the first redraw faults, whatever the keys.
                if (output.value == Output::File) {
                    EXPECT_EQ(masked(result.out), display ? end.report : located("Illegal function call"))
                        << what;
                }
                if (display) {
                    EXPECT_EQ(result.err, "") << what;
                } else {
                    EXPECT_TRUE(result.err.starts_with(no_display_line_start) &&
                                result.err.ends_with(no_display_line_end) &&
                                result.err.find('\n') == result.err.size() - 1)
                        << what << ": " << result.err;
                }
            }
        }
    }
    EXPECT_FALSE(window_shown(scratch + "/streams"));
}

// --- standard descriptors closed ----------------------------------------------

// A descriptor among 0 to 2 that the program starts without is /dev/null to
// it: the display's connection must not take it, or a report or the line
// for the user would be written into it, or X's bytes read as keys.
struct ClosedCase {
    std::string_view name;
    int fd;
    std::string out;  // what standard output gets, when it is there
};

const ClosedCase closed_cases[] = {
    {"standard input", 0, located("Input past end of file")},
    {"standard output", 1, ""},
    {"standard error", 2, "\r\n" + located("STOP")},
};

TEST(WindowStreams, AClosedStandardDescriptorIsNullToTheProgram) {
    for (const ClosedCase& closed : closed_cases) {
        const std::string folder = scratch + "/closed-" + std::to_string(closed.fd);
        ProcessRun run = silent_window_run();
        run.input = "stop\r";
        run.closed = {closed.fd};
        run.limit = 10s;
        const ProcessResult result = run_process(run, folder);
        expect_ended_with_0(result, std::string(closed.name) + " closed");
        EXPECT_EQ(masked(result.out), closed.out) << closed.name << " closed";
        EXPECT_EQ(result.err, "") << closed.name << " closed";
    }
    EXPECT_FALSE(window_shown(scratch + "/closed"));
}

// While the program runs, a closed output descriptor is the null device,
// not what the program opened next (a pipe of its own, the display's
// socket), where the line for the user or a report would end up.
TEST(WindowStreams, AClosedOutputDescriptorIsTheNullDeviceWhileTheProgramRuns) {
    for (const int fd : {STDOUT_FILENO, STDERR_FILENO}) {
        const std::string folder = scratch + "/closed-live-" + std::to_string(fd);
        ProcessRun run = silent_window_run();
        run.input_kind = Input::Pipe;  // the program waits at its prompt
        run.closed = {fd};
        Child child(run, folder);
        ASSERT_TRUE(child.started()) << child.failure();
        ASSERT_FALSE(find_window(folder).empty()) << fd << " closed: no window";
        std::error_code failed;
        const std::filesystem::path link =
            "/proc/" + std::to_string(child.pid()) + "/fd/" + std::to_string(fd);
        EXPECT_EQ(std::filesystem::read_symlink(link, failed), "/dev/null")
            << fd << " closed: " << failed.message();
        child.write_input("stop\r");
        expect_ended_with_0(child.wait(30s), std::to_string(fd) + " closed");
    }
}

// --- standard input of any bytes --------------------------------------------

struct InputCase {
    std::string_view name;
    std::string keys;
    std::string report;
};

std::string long_line_keys() {
    // A NUL and a line feed are no keys; bytes above 127 are characters; a
    // line of 10,000 characters stops growing at 255, with a beep for every
    // group that would pass it; then "stop" with no line end, so that the
    // line read finds the input ended.
    std::string keys("\0\x80\xff\n", 4);
    keys += std::string(10'000, 'a');
    keys += "\rstop";
    return keys;
}

const InputCase input_cases[] = {
    {"nul-high-long-unended", long_line_keys(), located("Input past end of file")},
    {"nothing-but-nul-and-line-feeds", std::string("\0\n\0\n\n", 5), located("Input past end of file")},
    {"line-feeds-for-line-ends", "xhigh\n0.5\nstop\n", located("Input past end of file")},
    {"nul-inside-words", std::string("st\0op\r", 6), "\r\n" + located("STOP")},
};

TEST(WindowStreams, StandardInputOfAnyBytes) {
    for (const InputCase& input : input_cases) {
        const std::string folder = scratch + "/input-" + std::string(input.name);
        ProcessRun run = silent_window_run();
        run.input = input.keys;
        const ProcessResult result = run_process(run, folder);
        expect_ended_with_0(result, std::string(input.name));
        EXPECT_EQ(masked(result.out), input.report) << input.name;
        EXPECT_EQ(result.err, "") << input.name;
    }
}

// --- no sound ---------------------------------------------------------------

constexpr std::string_view no_sound_line = "talwern: no sound device; running silent\n";

// Without a sound device (no driver, a driver that cannot open, ALSA with
// no such card) the program says so in one line, and nothing else: ALSA's
// own library, which reports every step of a failed open, is kept quiet.
TEST(WindowSound, WithoutASoundDeviceTheProgramRunsInSilence) {
    const std::string folder = scratch + "/no-sound";
    const std::vector<std::string> cases[] = {
        {"SDL_AUDIODRIVER=no-such-driver"},
        {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + folder + "/no-such-folder/beeper.raw"},
        {"SDL_AUDIODRIVER=alsa", "AUDIODEV=hw:99,0"},
    };
    for (const auto& environment : cases) {
        ProcessRun run;
        run.arguments = {talwern};
        // A sweep that a typed-ahead key stops, so a tone is due, then the stop.
        run.input = "go\rxstop\r";
        run.environment = environment;
        const ProcessResult result = run_process(run, folder);
        expect_ended_with_0(result, environment[0]);
        EXPECT_EQ(masked(result.out), "\r\n" + located("STOP")) << environment[0];
        EXPECT_EQ(result.err, no_sound_line) << environment[0];
    }
}

// With neither a display nor a sound device: one line for each, and the
// Wayland library, never tried without WAYLAND_DISPLAY, says nothing of a
// missing runtime folder.
TEST(WindowSound, NoDisplayAndNoSoundAreOneLineEach) {
    const std::string folder = scratch + "/no-display-no-sound";
    ProcessRun run;
    run.arguments = {talwern};
    run.input = "stop\r";
    run.unset = {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "XDG_RUNTIME_DIR"};
    run.environment = {"SDL_AUDIODRIVER=alsa", "AUDIODEV=hw:99,0"};
    const ProcessResult result = run_process(run, folder);
    expect_ended_with_0(result, "no display, no sound");
    EXPECT_EQ(masked(result.out), located("Illegal function call"));
    EXPECT_EQ(result.err, std::string(no_display_line_start) + "neither DISPLAY nor WAYLAND_DISPLAY is set" +
                              std::string(no_display_line_end) + std::string(no_sound_line));
}

// --- the host ending the program ----------------------------------------------

enum class HostEnd { CloseButton, Terminate, Interrupt, HangUp };

constexpr Named<HostEnd> end_cases[] = {
    {"close", HostEnd::CloseButton},
    {"sigterm", HostEnd::Terminate},
    {"sigint", HostEnd::Interrupt},
    {"sighup", HostEnd::HangUp},
};

struct WhereCase {
    std::string_view name;
    std::string_view keys;   // typed before the end comes
    std::string_view taken;  // how the recording ends once the program is there
};

// The line read: the prompt after a short sweep, where the line editor
// waits. The sweep: 32768 columns of 32767 iterations over the chaotic c
// from -2 to -1.8, which keeps one core busy for about half a second, its
// go taken; the help page and the value editor: the Enter that enters them
// taken, after which the program waits there.
constexpr WhereCase where_cases[] = {
    {"line-read", "go\r", "go\n{idle}"},
    {"sweep", "xhigh\r-1.8\rnpts\r32767\rto\r32767\rgo\r", "go\n"},
    {"help-page", "help\r", "help\n"},
    {"value-editor", "xlow\r", "xlow\n"},
};
const WhereCase& long_sweep = where_cases[1];

// The programs started while this lives run on one core (the first this
// process may use), so that the long sweep lasts however many the machine has.
class OnOneCore {
public:
    OnOneCore() {
        sched_getaffinity(0, sizeof(before_), &before_);
        cpu_set_t one;
        CPU_ZERO(&one);
        for (int core = 0; core < CPU_SETSIZE; ++core) {
            if (CPU_ISSET(core, &before_)) {
                CPU_SET(core, &one);
                break;
            }
        }
        sched_setaffinity(0, sizeof(one), &one);
    }
    ~OnOneCore() { sched_setaffinity(0, sizeof(before_), &before_); }
    OnOneCore(const OnOneCore&) = delete;
    OnOneCore& operator=(const OnOneCore&) = delete;

private:
    cpu_set_t before_{};
};

// A session that the host ends during a sweep is recorded up to its go and
// the polls the sweep made ({polls N}, none if the end came before the
// first); one whose sweep was over has the {idle} of the prompt after it.
bool ends_inside_a_sweep(std::string recording) {
    const std::size_t open = recording.rfind("{polls ");
    if (open != std::string::npos && recording.ends_with('}')) {
        const std::string count = recording.substr(open + 7, recording.size() - open - 8);
        if (count.empty() || count.find_first_not_of("0123456789") != std::string::npos) return false;
        recording.erase(open);
    }
    return recording.ends_with("go\n");
}

void end_from_host(HostEnd end, const Child& child, const std::string& window, const std::string& folder) {
    switch (end) {
        case HostEnd::CloseButton: (void)tool({close_tool, window}, folder + "/close"); break;
        case HostEnd::Terminate: child.signal(SIGTERM); break;
        case HostEnd::Interrupt: child.signal(SIGINT); break;
        case HostEnd::HangUp: child.signal(SIGHUP); break;
    }
}

TEST(WindowEnds, TheWindowClosedOrASignalEndsTheProgramWherever) {
    for (const WhereCase& where : where_cases) {
        for (const Named<HostEnd>& end : end_cases) {
            const std::string what = std::string(end.name) + " during the " + std::string(where.name);
            const std::string folder =
                scratch + "/ends-" + std::string(where.name) + "-" + std::string(end.name);
            const std::string recording = folder + "/session.keys";
            ProcessRun run = silent_window_run();
            run.arguments.insert(run.arguments.end(), {"--record", recording});
            run.input_kind = Input::Pipe;  // the keys come as the test writes them, and never end
            const OnOneCore one_core;
            Child child(run, folder);
            ASSERT_TRUE(child.started()) << child.failure();
            const std::string window = find_window(folder);
            ASSERT_FALSE(window.empty()) << what << ": no window";
            child.write_input(where.keys);
            const bool there = wait_for(30s, what + ": the recording to end with " + std::string(where.taken),
                                        [&] { return recording_ends(recording, where.taken); });
            end_from_host(end.value, child, window, folder);
            const ProcessResult result = child.wait(30s);

            expect_host_end(result, what, recording_line(recording, false));
            EXPECT_FALSE(window_shown(folder)) << what << ": the window is still there";
            if (there && &where == &long_sweep) {
                EXPECT_TRUE(ends_inside_a_sweep(read_file(recording)))
                    << what << ": the end did not come inside the sweep: " << read_file(recording);
            }
        }
    }
}

// An X server of the test's own, which the test can stop or take away.
class OwnDisplay {
public:
    explicit OwnDisplay(const std::string& folder)
        : server_(server_run(), folder + "/server"), folder_(folder + "/server") {
        // Xvfb writes the number of the display it took, and a line end,
        // once it takes clients.
        for (int tries = 0; tries < 1000 && name_.empty(); ++tries) {
            const std::string written = read_file(folder_ + "/stdout");
            if (written.ends_with('\n')) name_ = ":" + written.substr(0, written.size() - 1);
            std::this_thread::sleep_for(10ms);
        }
    }
    [[nodiscard]] const std::string& name() const { return name_; }
    void signal(int number) const { server_.signal(number); }

private:
    static ProcessRun server_run() {
        ProcessRun run;
        run.arguments = {xvfb, "-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp"};
        return run;
    }
    Child server_;
    std::string folder_;
    std::string name_;
};

enum class DisplayFault { Lost, StoppedThenSigterm };

// The display's server gone (Xlib's own answer is exit status 1), or
// stopped while the window presents a sweep, which holds the main thread in
// its wait for the server: SIGTERM must end the program through its tail
// all the same.
TEST(WindowEnds, ADisplayLostOrStuckEndsTheProgramThroughItsTail) {
    for (const DisplayFault fault : {DisplayFault::Lost, DisplayFault::StoppedThenSigterm}) {
        const std::string what =
            fault == DisplayFault::Lost ? "display lost" : "display stopped, then SIGTERM";
        const std::string folder =
            scratch + (fault == DisplayFault::Lost ? "/display-lost" : "/display-stopped");
        const OwnDisplay display(folder);
        ASSERT_FALSE(display.name().empty()) << what << ": no X server of our own";
        const std::string recording = folder + "/session.keys";
        ProcessRun run;
        run.arguments = {talwern, "--record", recording};
        run.input_kind = Input::Pipe;
        run.unset = {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"};
        run.environment = {"DISPLAY=" + display.name(), "SDL_AUDIODRIVER=dummy"};
        const OnOneCore one_core;
        Child child(run, folder);
        ASSERT_TRUE(child.started()) << child.failure();
        child.write_input(long_sweep.keys);  // a sweep, presented frame after frame
        ASSERT_TRUE(wait_for(30s, what + ": the long sweep's go taken",
                             [&] { return recording_ends(recording, long_sweep.taken); }));
        if (fault == DisplayFault::Lost) {
            display.signal(SIGKILL);
        } else {
            display.signal(SIGSTOP);
            // The sweep's next frame waits for the server: the main thread
            // asleep, no longer running the sweep.
            (void)wait_for(10s, what + ": the main thread held by the stopped server",
                           [&] { return thread_state(child.pid()) == 'S'; });
            child.signal(SIGTERM);
        }
        const ProcessResult result = child.wait(10s);
        if (fault == DisplayFault::StoppedThenSigterm) display.signal(SIGCONT);

        expect_host_end(result, what, recording_line(recording, false));
    }
}

// At the console the stop report asks for a key; the host may end the
// program there too. The terminal it ran on keeps its settings.
TEST(WindowEnds, AtTheConsoleTheKeyPromptEndsByTheHostAndTheTerminalIsLeftAsItWas) {
    for (const Named<HostEnd>& end : end_cases) {
        const std::string what = std::string(end.name) + " at the key prompt";
        const std::string folder = scratch + "/console-" + std::string(end.name);
        const std::string recording = folder + "/session.keys";
        ProcessRun run = silent_window_run();
        run.arguments.insert(run.arguments.end(), {"--record", recording});
        run.input_kind = Input::Terminal;
        run.output = Output::Terminal;
        Child child(run, folder);
        ASSERT_TRUE(child.started()) << child.failure();
        const std::optional<termios> before = child.terminal_settings();
        ASSERT_TRUE(before.has_value());
        const std::string window = find_window(folder);
        ASSERT_FALSE(window.empty()) << what << ": no window";
        type_line(window, "stop", folder);
        // The stop's Enter taken, the report and the key prompt follow.
        (void)wait_for(30s, what + ": the stop taken", [&] { return recording_ends(recording, "stop\n"); });
        end_from_host(end.value, child, window, folder);
        const ProcessResult result = child.wait(30s);

        expect_host_end(result, what, recording_line(recording, true));
        EXPECT_FALSE(window_shown(folder)) << what << ": the window is still there";
        const std::optional<termios> after = child.terminal_settings();
        ASSERT_TRUE(after.has_value());
        EXPECT_TRUE(same_settings(*before, *after)) << what << ": the terminal's settings changed";
    }
}

}  // namespace
}  // namespace talwern::hostfaults
