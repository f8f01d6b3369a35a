// tests/hostfaults/process.hpp
//
// Runs a program as a host might find it started: standard input from given
// bytes, from a pipe that the test writes while the program runs, or from a
// terminal; standard output a file, a terminal, a pipe whose reader has
// already gone, or a device that is full; environment variables added or
// taken away; any of the three closed. A run that outlives its limit is killed, so a program that
// hangs fails its test instead of stalling the suite.
#pragma once
#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace talwern::hostfaults {

enum class Input { File, Pipe, Terminal };
enum class Output { File, Terminal, ClosedPipe, FullDevice };

struct ProcessRun {
    std::vector<std::string> arguments;  // the program first
    Input input_kind = Input::File;
    std::string input;  // the whole of standard input, for Input::File
    Output output = Output::File;
    std::vector<std::string> environment;  // NAME=VALUE, added to ours
    std::vector<std::string> unset;        // names taken out of ours
    std::vector<int> closed;               // standard descriptors the program starts without
    std::chrono::seconds limit{30};
};

struct ProcessResult {
    bool exited = false;  // by exit, with `status`
    int status = -1;
    int killed_by = 0;  // the signal that ended it otherwise
    bool timed_out = false;
    std::string out;  // standard output, when it was a file or the terminal
    std::string err;
    long peak_kib = 0;  // the most memory it held at once
};

// A started program. Destroying it kills the program if it still runs.
class Child {
public:
    Child(const ProcessRun& run, const std::string& scratch);
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    [[nodiscard]] bool started() const { return pid_ > 0; }
    [[nodiscard]] const std::string& failure() const { return failure_; }
    [[nodiscard]] pid_t pid() const { return pid_; }

    // Typed into a pipe or a terminal on standard input.
    void write_input(std::string_view bytes);
    void close_input();
    void signal(int number) const;

    // Waits for the end, killing the program when `limit` has passed.
    ProcessResult wait(std::chrono::milliseconds limit);

    // The settings of the terminal on standard input, now.
    [[nodiscard]] std::optional<termios> terminal_settings() const;

private:
    ProcessRun run_;
    std::string scratch_;
    std::string failure_;
    pid_t pid_ = -1;
    int input_fd_ = -1;     // our end of the pipe, or the terminal's master
    int terminal_fd_ = -1;  // the terminal's slave, kept to read its settings
    std::string terminal_output_;
    bool waited_ = false;
    void drain_terminal();
};

[[nodiscard]] ProcessResult run_process(const ProcessRun& run, const std::string& scratch);

[[nodiscard]] std::string read_file(const std::string& path);

// The scheduler's state of a process's main thread (R running, S asleep,
// ...), and the clock ticks of processor time it has used; 0 for either
// when /proc cannot tell.
[[nodiscard]] char thread_state(pid_t pid);
[[nodiscard]] long processor_ticks(pid_t pid);

// Whether two terminal settings are the same in every flag and control character.
[[nodiscard]] bool same_settings(const termios& a, const termios& b);

}  // namespace talwern::hostfaults
