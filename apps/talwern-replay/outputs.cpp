#include "outputs.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace talwern {

namespace {

// The temporary files a terminating signal must remove, as plain strings
// its handler can read: at most the three outputs.
std::array<std::atomic<const char*>, 3> pending_files{};
static_assert(std::atomic<const char*>::is_always_lock_free, "a signal handler reads them");

void remember(const std::string& temporary) {
    for (std::atomic<const char*>& slot : pending_files) {
        const char* empty = nullptr;
        if (slot.compare_exchange_strong(empty, temporary.c_str())) return;
    }
}

void forget(const std::string& temporary) {
    for (std::atomic<const char*>& slot : pending_files) {
        const char* mine = temporary.c_str();
        slot.compare_exchange_strong(mine, nullptr);
    }
}

extern "C" void remove_pending_and_end(int signal_number) {
    for (const std::atomic<const char*>& slot : pending_files)
        if (const char* file = slot.load(); file != nullptr) ::unlink(file);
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

OutputFile::OutputFile(const std::string& path, std::string& error) : path_(path), target_(followed(path)) {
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
    remember(temporary_);
}

OutputFile::~OutputFile() { discard(); }

void OutputFile::discard() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (temporary_.empty()) return;
    ::unlink(temporary_.c_str());
    forget(temporary_);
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
    forget(temporary_);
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

void remove_outputs_on_termination() {
    for (const int signal_number : {SIGTERM, SIGINT, SIGHUP})
        std::signal(signal_number, remove_pending_and_end);
}

}  // namespace talwern
