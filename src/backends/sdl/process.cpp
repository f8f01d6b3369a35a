#include "backends/sdl/process.hpp"

#include <atomic>
#include <cerrno>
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

std::atomic<bool> termination_flag{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler needs a lock-free flag");

void request_termination(int) { termination_flag.store(true, std::memory_order_relaxed); }

}  // namespace

void install_termination_handlers() {
    std::signal(SIGPIPE, SIG_IGN);
    struct sigaction action {};
    action.sa_handler = &request_termination;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

bool termination_requested() { return termination_flag.load(std::memory_order_relaxed); }

}  // namespace talwern
