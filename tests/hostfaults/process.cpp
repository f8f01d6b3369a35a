/*
 * Starts a program with chosen standard streams, environment and signal defaults, watches it
 * through /proc, and gathers how it ended and what it wrote. The Child constructor does the whole
 * set-up; a step that fails leaves its reason in failure_ and pid_ at -1, which wait hands back as
 * the error text. While the program runs, a test may type to it, signal it or read its state; wait
 * then reaps it and builds the result from the files in the scratch folder and the drained
 * terminal output. Those files have fixed names, so runs at the same time need scratch folders of
 * their own.
 */
#include "process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

extern char** environ;

namespace talwern::hostfaults {

// A file that cannot be opened reads as an empty string, the same as an empty file.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

namespace {

// The fields of /proc/PID/task/PID/stat after the program's name, which
// may hold blanks and parentheses: field 3 (the state) first.
std::string stat_fields(pid_t pid) {
    const std::string stat =
        read_file("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/stat");
    // The last parenthesis ends the name even if the name holds one: "12 (a) b) S 1" gives "S 1".
    // The 2 skips the parenthesis and the blank after it.
    const std::size_t name_end = stat.rfind(')');
    return name_end == std::string::npos || name_end + 2 >= stat.size() ? "" : stat.substr(name_end + 2);
}

}  // namespace

char thread_state(pid_t pid) {
    const std::string fields = stat_fields(pid);
    return fields.empty() ? '\0' : fields[0];
}

long processor_ticks(pid_t pid) {
    std::istringstream fields(stat_fields(pid));
    std::string field;
    long ticks = 0;
    // Fields 14 and 15: user and system time.
    for (int number = 3; number <= 15 && fields >> field; ++number) {
        // Counting starts at 3 because stat_fields has cut off the first two fields. With no
        // fields at all the first extraction fails and the sum stays 0.
        if (number >= 14) ticks += std::atol(field.c_str());
    }
    return ticks;
}

bool same_settings(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::equal(std::begin(a.c_cc), std::end(a.c_cc), std::begin(b.c_cc));
}

Child::Child(const ProcessRun& run, const std::string& scratch) : run_(run), scratch_(scratch) {
    std::filesystem::create_directories(scratch_);
    const std::string input_path = scratch_ + "/stdin";
    const std::string output_path = scratch_ + "/stdout";
    const std::string error_path = scratch_ + "/stderr";

    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view text = *entry;
        const std::string_view name = text.substr(0, text.find('='));
        if (std::find(run.unset.begin(), run.unset.end(), name) == run.unset.end())
            environment.emplace_back(text);
    }
    // Added after the filter, so unset does not touch these. To replace an inherited variable,
    // name it in unset as well, or the program gets both entries.
    environment.insert(environment.end(), run.environment.begin(), run.environment.end());
    std::vector<char*> envp;
    // Pointers are taken only once the vector is complete, since a later insertion could move the
    // strings they point into.
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::vector<std::string> arguments = run.arguments;
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    int child_input = -1;  // our copy of what the child gets as standard input
    switch (run.input_kind) {
        case Input::File:
            // The temporary stream is closed at the end of this statement, so the bytes are in the
            // file before the child opens it.
            std::ofstream(input_path, std::ios::binary) << run.input;
            posix_spawn_file_actions_addopen(&actions, 0, input_path.c_str(), O_RDONLY, 0);
            break;
        case Input::Pipe: {
            int ends[2];
            // Close-on-exec keeps our writing end out of the child, which would otherwise hold its
            // own input open and never see it end. The duplicate made on descriptor 0 does not
            // inherit the flag.
            if (pipe2(ends, O_CLOEXEC) != 0) {
                failure_ = "no pipe";
                return;
            }
            input_fd_ = ends[1];
            child_input = ends[0];
            posix_spawn_file_actions_adddup2(&actions, child_input, 0);
            break;
        }
        case Input::Terminal: {
            input_fd_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
            if (input_fd_ < 0 || grantpt(input_fd_) != 0 || unlockpt(input_fd_) != 0) {
                failure_ = "no terminal";
                return;
            }
            terminal_fd_ = open(ptsname(input_fd_), O_RDWR | O_NOCTTY | O_CLOEXEC);
            if (terminal_fd_ < 0) {
                failure_ = "no terminal";
                return;
            }
            // Non-blocking, so that drain_terminal returns when nothing is waiting instead of
            // stalling the time limit in wait.
            fcntl(input_fd_, F_SETFL, fcntl(input_fd_, F_GETFL) | O_NONBLOCK);
            posix_spawn_file_actions_adddup2(&actions, terminal_fd_, 0);
            break;
        }
    }
    int pipe_ends[2] = {-1, -1};
    switch (run.output) {
        case Output::File:
            posix_spawn_file_actions_addopen(&actions, 1, output_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                             0644);
            break;
        case Output::Terminal:
            if (terminal_fd_ < 0) {
                failure_ = "standard output on a terminal needs standard input on one";
                return;
            }
            posix_spawn_file_actions_adddup2(&actions, terminal_fd_, 1);
            break;
        case Output::ClosedPipe:
            // The reader is gone before the program starts: every write fails.
            if (pipe2(pipe_ends, O_CLOEXEC) != 0) {
                failure_ = "no pipe";
                return;
            }
            close(pipe_ends[0]);
            posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], 1);
            break;
        case Output::FullDevice:
            posix_spawn_file_actions_addopen(&actions, 1, "/dev/full", O_WRONLY, 0);
            break;
    }
    posix_spawn_file_actions_addopen(&actions, 2, error_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // File actions run in the order they were added, so these closes come last and undo whatever
    // was set up on the same descriptor.
    for (const int fd : run.closed) posix_spawn_file_actions_addclose(&actions, fd);

    // The signals start at their defaults, as a shell starts a program.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int number : {SIGPIPE, SIGTERM, SIGINT}) sigaddset(&defaults, number);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    // Without this flag the set is ignored, and a signal that the test process ignores would stay
    // ignored in the program.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);

    const int spawned = posix_spawn(&pid_, argv[0], &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (pipe_ends[1] >= 0) close(pipe_ends[1]);
    // The child has its own duplicate. If we kept this reading end, writes to the pipe would not
    // fail once the program has gone.
    if (child_input >= 0) close(child_input);
    // posix_spawn returns the error number itself. Resetting pid_ keeps started() false.
    if (spawned != 0) {
        pid_ = -1;
        failure_ = std::string("cannot start ") + argv[0] + ": " + std::strerror(spawned);
    }
}

Child::~Child() {
    // Once wait has reaped the process, its number may belong to another one, so it must not be
    // killed again.
    if (started() && !waited_) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (input_fd_ >= 0) close(input_fd_);
    if (terminal_fd_ >= 0) close(terminal_fd_);
}

void Child::write_input(std::string_view bytes) {
    while (input_fd_ >= 0 && !bytes.empty()) {
        const ssize_t written = write(input_fd_, bytes.data(), bytes.size());
        if (written < 0) {
            // A full terminal queue gives EAGAIN, and the loop tries again until the program
            // reads. Other errors drop the rest of the bytes.
            if (errno == EINTR || errno == EAGAIN) continue;
            return;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

void Child::close_input() {
    // A terminal's master stays open, because the program's output is still read from it.
    if (run_.input_kind != Input::Pipe || input_fd_ < 0) return;
    close(input_fd_);
    input_fd_ = -1;
}

void Child::signal(int number) const {
    if (started()) kill(pid_, number);
}

std::optional<termios> Child::terminal_settings() const {
    termios settings{};
    if (terminal_fd_ < 0 || tcgetattr(terminal_fd_, &settings) != 0) return std::nullopt;
    return settings;
}

void Child::drain_terminal() {
    if (run_.input_kind != Input::Terminal || input_fd_ < 0) return;
    char buffer[4096];
    for (ssize_t got = read(input_fd_, buffer, sizeof buffer); got > 0;
         got = read(input_fd_, buffer, sizeof buffer))
        terminal_output_.append(buffer, static_cast<std::size_t>(got));
}

ProcessResult Child::wait(std::chrono::milliseconds limit) {
    ProcessResult result;
    if (!started()) {
        result.err = failure_;
        return result;
    }
    const auto start = std::chrono::steady_clock::now();
    int status = 0;
    rusage usage{};
    for (;;) {
        // Drained on every turn, since a program whose terminal buffer is full would block in its
        // write and run into the limit.
        drain_terminal();
        // wait4 gives the resource usage of this one child; it returns 0 while the program still
        // runs.
        if (wait4(pid_, &status, WNOHANG, &usage) == pid_) break;
        if (std::chrono::steady_clock::now() - start >= limit) {
            kill(pid_, SIGKILL);
            wait4(pid_, &status, 0, &usage);
            result.timed_out = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    waited_ = true;
    result.peak_kib = usage.ru_maxrss;
    // Picks up what was written between the last drain and the end.
    drain_terminal();
    if (WIFEXITED(status)) {
        result.exited = true;
        result.status = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.killed_by = WTERMSIG(status);
    }
    if (run_.output == Output::File) result.out = read_file(scratch_ + "/stdout");
    if (run_.output == Output::Terminal) result.out = terminal_output_;
    result.err = read_file(scratch_ + "/stderr");
    return result;
}

ProcessResult run_process(const ProcessRun& run, const std::string& scratch) {
    // Nothing is typed and the input is not closed before the wait, so with a pipe or terminal a
    // program that reads to the end of input runs until the limit.
    Child child(run, scratch);
    return child.wait(run.limit);
}

}  // namespace talwern::hostfaults
