#include "backends/sdl/process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>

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

StreamKind stream_kind(int fd) { return isatty(fd) == 1 ? StreamKind::Console : StreamKind::Redirected; }

namespace {

bool input_was_missing = false;

}  // namespace

bool started_on_null_input() {
    struct stat given {};
    struct stat null {};
    return !input_was_missing && fstat(STDIN_FILENO, &given) == 0 && S_ISCHR(given.st_mode) &&
           stat("/dev/null", &null) == 0 && S_ISCHR(null.st_mode) && given.st_rdev == null.st_rdev;
}

void open_missing_standard_descriptors() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        if (fd == STDIN_FILENO) input_was_missing = true;
        // The lowest free descriptor is this one.
        const int opened = open("/dev/null", O_RDWR);
        if (opened >= 0 && opened != fd) close(opened);
    }
}

namespace {

// What the signal handler and the display's loss touch: lock-free atomics
// and a pipe that wakes the watch.
std::atomic<bool> termination_flag{false};
std::atomic<bool> display_gone{false};
std::atomic<bool> started{false};
std::atomic<bool> ended{false};
std::atomic<int> ended_status{0};
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "the signal handler needs lock-free atomics");
std::array<int, 2> wake_pipe{-1, -1};

// How long the main thread has, once the program has ended on a signal,
// to finish the run itself.
constexpr int main_thread_grace_ms = 1000;
constexpr int watch_step_ms = 10;

void wake_watch() {
    const char byte = 0;
    // A full pipe has woken the watch already.
    if (wake_pipe[1] >= 0 && write(wake_pipe[1], &byte, 1) < 0) return;
}

void request_termination(int) {
    const int saved = errno;
    if (ended.load(std::memory_order_acquire)) _exit(ended_status.load(std::memory_order_relaxed));
    termination_flag.store(true, std::memory_order_relaxed);
    wake_watch();
    errno = saved;
}

}  // namespace

void install_termination_handlers() {
    std::signal(SIGPIPE, SIG_IGN);
    if (wake_pipe[0] < 0 && pipe2(wake_pipe.data(), O_CLOEXEC | O_NONBLOCK) != 0) wake_pipe = {-1, -1};
    struct sigaction action {};
    action.sa_handler = &request_termination;
    sigemptyset(&action.sa_mask);
    // A hang-up (the terminal closed, the session ended) ends it as SIGTERM
    // does: the settings saved, the recording finished.
    for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal_number, &action, nullptr);
}

bool termination_requested() { return termination_flag.load(std::memory_order_relaxed); }

void program_started() { started.store(true, std::memory_order_release); }

void program_ended(int exit_status) {
    ended_status.store(exit_status, std::memory_order_relaxed);
    ended.store(true, std::memory_order_release);
}

void display_lost() {
    if (ended.load(std::memory_order_acquire)) _exit(ended_status.load(std::memory_order_relaxed));
    display_gone.store(true, std::memory_order_release);
    wake_watch();
    // The watch ends the process once the program has ended.
    for (;;) pause();
}

EndWatch::EndWatch(KeyQueue& keys) : keys_(keys) {
    std::array<int, 2> ends{};
    if (pipe2(ends.data(), O_CLOEXEC) == 0) {
        stop_read_ = ends[0];
        stop_write_ = ends[1];
    }
    thread_ = std::thread([this] { run(); });
}

EndWatch::~EndWatch() {
    const char stop = 0;
    while (stop_write_ >= 0 && write(stop_write_, &stop, 1) < 0 && errno == EINTR) {
    }
    thread_.join();
    if (stop_read_ >= 0) close(stop_read_);
    if (stop_write_ >= 0) close(stop_write_);
}

void EndWatch::run() {
    // Until a signal comes, the display goes, or the run ends as always.
    for (;;) {
        std::array<pollfd, 2> watched{{{wake_pipe[0], POLLIN, 0}, {stop_read_, POLLIN, 0}}};
        if (poll(watched.data(), watched.size(), -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (watched[1].revents != 0) return;
        if (watched[0].revents != 0) break;
    }
    keys_.close();
    // The program ends at its next key read or poll. One that never
    // started (the main thread held up before it could start it) has no
    // tail to run.
    for (int waited_ms = 0; !ended.load(std::memory_order_acquire); waited_ms += watch_step_ms) {
        if (!started.load(std::memory_order_acquire) && waited_ms >= main_thread_grace_ms) _exit(0);
        std::this_thread::sleep_for(std::chrono::milliseconds(watch_step_ms));
    }
    if (!display_gone.load(std::memory_order_acquire)) {
        pollfd stop{stop_read_, POLLIN, 0};
        if (poll(&stop, 1, main_thread_grace_ms) > 0) return;
    }
    _exit(ended_status.load(std::memory_order_relaxed));
}

}  // namespace talwern
