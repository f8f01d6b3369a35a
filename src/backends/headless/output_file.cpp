#include "backends/headless/output_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <system_error>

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

// The name with links followed as far as they lead, a link to a file not
// yet made too; the name itself where nothing stands under it.
std::string followed(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code failed;
    fs::path name = fs::absolute(path, failed);
    if (failed) return path;
    // As many links in a row as the system itself follows.
    for (int links = 0; links < 40 && fs::is_symlink(name, failed); ++links) {
        const fs::path target = fs::read_symlink(name, failed);
        if (failed) break;
        name = target.is_absolute() ? target : name.parent_path() / target;
    }
    const fs::path resolved = fs::weakly_canonical(name, failed);
    return failed ? name.string() : resolved.string();
}

mode_t created_file_mode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return static_cast<mode_t>(0666 & ~mask);
}

bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            if (written == 0) errno = EIO;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

}  // namespace

OutputFile::OutputFile(const std::string& path, CleanupSlot& cleanup, std::string& error)
    : path_(path), target_(followed(path)), cleanup_(cleanup) {
    struct stat found {};
    const bool exists = ::stat(target_.c_str(), &found) == 0;
    // The names of the process's own streams (/dev/stdout, /proc/self/fd/1)
    // lead to whatever the stream is, a regular file too: that file is the
    // stream, and its name is not the runner's to replace.
    const bool stream_name = path.starts_with("/dev/") || path.starts_with("/proc/");
    if (stream_name || (exists && !S_ISREG(found.st_mode))) {
        fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd_ < 0) error = std::strerror(errno);
        return;
    }
    if (exists) {
        // A file that may not be written is not replaced either.
        if (::access(target_.c_str(), W_OK) != 0) {
            error = std::strerror(errno);
            return;
        }
        mode_ = static_cast<mode_t>(found.st_mode & 07777);
    }
    const std::filesystem::path name(target_);
    const std::filesystem::path folder = name.has_parent_path() ? name.parent_path() : ".";
    temporary_ = (folder / ("." + name.filename().string() + ".XXXXXX")).string();
    fd_ = ::mkostemp(temporary_.data(), O_CLOEXEC);
    if (fd_ < 0) {
        error = std::strerror(errno);
        temporary_.clear();
        return;
    }
    cleanup_.store(temporary_.c_str());
}

OutputFile::~OutputFile() { discard(); }

void OutputFile::discard() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (temporary_.empty()) return;
    ::unlink(temporary_.c_str());
    cleanup_.store(nullptr);
    temporary_.clear();
}

bool OutputFile::commit(std::string_view bytes, std::string& error) {
    if (temporary_.empty()) {
        const bool written = write_all(fd_, bytes);
        if (!written) error = std::strerror(errno);
        ::close(fd_);
        fd_ = -1;
        return written;
    }
    // The bytes reach the disk before the name moves to them, so that even
    // a crash of the machine leaves the old file or the whole new one.
    const bool written = write_all(fd_, bytes) && ::fchmod(fd_, mode_.value_or(created_file_mode())) == 0 &&
                         ::fsync(fd_) == 0 && ::close(fd_) == 0;
    const int reason = errno;
    fd_ = -1;
    if (!written || ::rename(temporary_.c_str(), target_.c_str()) != 0) {
        error = std::strerror(written ? errno : reason);
        discard();
        return false;
    }
    cleanup_.store(nullptr);
    temporary_.clear();
    return true;
}

bool same_file(const std::string& a, const std::string& b) {
    if (followed(a) == followed(b)) return true;
    struct stat first {};
    struct stat second {};
    return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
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
    files_.at(place) = std::make_unique<OutputFile>(path, cleanup_[place], error);
    if (files_[place]->is_open()) return true;
    files_[place].reset();
    return false;
}

}  // namespace talwern
