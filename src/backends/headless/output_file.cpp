#include "backends/headless/output_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <utility>
#ifdef __EMSCRIPTEN__
#include <emscripten.h>

// Under node the signals are heard on another thread than the program's
// (web/talwern-node-runner.js), which is told of each temporary file too.
EM_JS(void, tell_temporary_file, (const char* file, int pending), {
    if (Module.talwernTemporaryFile) Module.talwernTemporaryFile(UTF8ToString(file), pending);
});
// And of the moment between making a temporary file and telling of it, so
// that a signal in that moment waits for the telling.
EM_JS(void, tell_making_file, (int making), {
    if (Module.talwernMakingFile) Module.talwernMakingFile(making);
});
#endif

namespace talwern {

namespace {

// The cleanup list of the run's files, which a terminating signal reads:
// published whole before the handlers are set, taken back after they are
// reset.
std::atomic<CleanupSlot*> cleanup_list{nullptr};
std::atomic<std::size_t> cleanup_size{0};
static_assert(CleanupSlot::is_always_lock_free, "a signal handler reads them");
static_assert(std::atomic<std::size_t>::is_always_lock_free, "a signal handler reads it");

constexpr int terminating_signals[] = {SIGTERM, SIGINT, SIGHUP};

extern "C" void remove_pending_and_end(int signal_number) {
    CleanupSlot* const list = cleanup_list.load();
    const std::size_t size = cleanup_size.load();
    for (std::size_t i = 0; list != nullptr && i < size; ++i)
        if (const char* file = list[i].load(); file != nullptr) ::unlink(file);
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

// Puts `file` (or none) in a place of the cleanup list.
void hold_for_cleanup(CleanupSlot& slot, const char* file) {
    [[maybe_unused]] const char* const was = slot.exchange(file);
#ifdef __EMSCRIPTEN__
    if (file != nullptr) {
        tell_temporary_file(file, 1);
    } else if (was != nullptr) {
        tell_temporary_file(was, 0);
    }
#endif
}

// A new output is readable by everyone the umask lets read it, as any file
// a program makes.
constexpr mode_t new_file_mode = 0666;

}  // namespace

OutputFile::OutputFile(std::string path, const OutputTarget& target, CleanupSlot& cleanup, std::string& error)
    : path_(std::move(path)), cleanup_(cleanup) {
    switch (target.kind) {
        case OutputTarget::Kind::Descriptor:
            // The stream as it was opened: a file opened to append is
            // appended to, and nothing is cut.
#ifdef __EMSCRIPTEN__
            // The runtime's own standard streams are written as they are;
            // it has no copies of them to give.
            if (target.descriptor <= STDERR_FILENO) {
                stream_ = target.descriptor;
                owns_stream_ = false;
                return;
            }
#endif
            stream_ = ::fcntl(target.descriptor, F_DUPFD_CLOEXEC, 0);
            if (stream_ < 0) error = std::strerror(errno);
            return;
        case OutputTarget::Kind::Stream:
            stream_ = ::open(target.path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
            if (stream_ < 0) error = std::strerror(errno);
            return;
        case OutputTarget::Kind::File:
#ifdef __EMSCRIPTEN__
            tell_making_file(1);
#endif
            whole_.emplace(target, new_file_mode, error);
            if (whole_->is_open()) hold_for_cleanup(cleanup_, whole_->temporary().c_str());
#ifdef __EMSCRIPTEN__
            tell_making_file(0);
#endif
            return;
    }
}

OutputFile::~OutputFile() {
    if (stream_ >= 0 && owns_stream_) ::close(stream_);
    hold_for_cleanup(cleanup_, nullptr);
}

bool OutputFile::commit(std::string_view bytes, std::string& error) {
    if (whole_) {
        const bool written = whole_->commit(bytes, error);
        hold_for_cleanup(cleanup_, nullptr);
        return written;
    }
    const bool written = write_all(stream_, bytes);
    if (!written) error = std::strerror(errno);
    if (owns_stream_) ::close(stream_);
    stream_ = -1;
    return written;
}

bool same_file(const std::string& a, const std::string& b) {
    std::string error;
    const std::optional<OutputTarget> first = output_target(a, error);
    const std::optional<OutputTarget> second = output_target(b, error);
    return first && second && same_target(*first, *second);
}

OutputFiles::OutputFiles(std::size_t places)
    : cleanup_(std::make_unique<CleanupSlot[]>(places)), files_(places) {
    cleanup_size.store(places);
    cleanup_list.store(cleanup_.get());
    for (const int signal_number : terminating_signals) std::signal(signal_number, remove_pending_and_end);
}

OutputFiles::~OutputFiles() {
    files_.clear();
    for (const int signal_number : terminating_signals) std::signal(signal_number, SIG_DFL);
    cleanup_list.store(nullptr);
    cleanup_size.store(0);
}

bool OutputFiles::open(std::size_t place, const std::string& path, std::string& error) {
    const std::optional<OutputTarget> target = output_target(path, error);
    if (!target) return false;
    files_.at(place) = std::make_unique<OutputFile>(path, *target, cleanup_[place], error);
    if (files_[place]->is_open()) return true;
    files_[place].reset();
    return false;
}

}  // namespace talwern
