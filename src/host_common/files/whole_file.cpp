#include "host_common/files/whole_file.hpp"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <deque>

namespace talwern {

namespace {

// As many links in a row as the system itself follows.
constexpr int most_links = 40;

std::deque<std::string> components_of(std::string_view path) {
    std::deque<std::string> parts;
    while (!path.empty()) {
        const std::size_t slash = path.find('/');
        const std::string_view part = path.substr(0, slash);
        if (!part.empty() && part != ".") parts.emplace_back(part);
        if (slash == std::string_view::npos) break;
        path.remove_prefix(slash + 1);
    }
    return parts;
}

std::string joined(const std::string& folder, const std::string& name) {
    return folder == "/" ? "/" + name : folder + "/" + name;
}

std::string parent_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

bool all_digits(std::string_view text) {
    return !text.empty() && text.size() <= 9 &&
           text.find_first_not_of("0123456789") == std::string_view::npos;
}

// Whether a folder, reached with links followed, is this process's table of
// descriptors: /proc/self/fd, /proc/thread-self/fd or /proc/PID/fd.
bool own_descriptor_folder(const std::string& folder) {
    return folder == "/proc/self/fd" || folder == "/proc/thread-self/fd" ||
           folder == "/proc/" + std::to_string(::getpid()) + "/fd";
}

// The kernel's protected-symlinks rule: in a sticky folder that anyone may
// write, a link is followed only for its owner or the folder's.
bool may_follow(const std::string& folder, const struct stat& link) {
    struct stat seen {};
    if (::stat(folder.c_str(), &seen) != 0) return true;
    const bool shared = (seen.st_mode & S_ISVTX) != 0 && (seen.st_mode & S_IWOTH) != 0;
    return !shared || link.st_uid == ::geteuid() || link.st_uid == seen.st_uid;
}

std::string reason(int error_number) { return std::strerror(error_number); }

// Six characters from the system's random source, for a name nobody can
// guess ahead.
std::string random_suffix() {
    constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char bytes[6] = {};
    if (::getentropy(bytes, sizeof bytes) != 0) {
        // Without the random source, still a name that changes each time.
        static unsigned counter = 0;
        const unsigned seed = static_cast<unsigned>(::getpid()) * 2654435761u + ++counter;
        for (std::size_t i = 0; i < sizeof bytes; ++i) bytes[i] = static_cast<unsigned char>(seed >> (i * 5));
    }
    std::string suffix;
    for (const unsigned char byte : bytes) suffix += alphabet[byte % alphabet.size()];
    return suffix;
}

// ".NAME.XXXXXX" beside the target, NAME cut where the whole would pass
// the longest name the folder takes.
std::string temporary_name(const std::string& target) {
    const std::string folder = parent_of(target);
    const std::string name = target.substr(target.rfind('/') + 1);
    const long longest = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    const std::size_t room = static_cast<std::size_t>(longest > 0 ? longest : NAME_MAX);
    const std::size_t added = std::string_view(".").size() + std::string_view(".XXXXXX").size();
    const std::string kept = name.substr(0, room > added ? std::min(name.size(), room - added) : 0);
    return joined(folder, "." + kept + "." + random_suffix());
}

}  // namespace

std::optional<OutputTarget> output_target(const std::string& name, std::string& error) {
    if (name.empty()) {
        error = reason(ENOENT);
        return std::nullopt;
    }
    std::string folder = "/";
    if (name.front() != '/') {
        char here[PATH_MAX];
        if (::getcwd(here, sizeof here) == nullptr) {
            error = reason(errno);
            return std::nullopt;
        }
        folder = here;
    }
    std::deque<std::string> rest = components_of(name);
    int links = 0;
    struct stat last {};
    bool missing = false;
    bool any = false;
    while (!rest.empty()) {
        const std::string part = std::move(rest.front());
        rest.pop_front();
        if (part == "..") {
            folder = parent_of(folder);
            continue;
        }
        if (rest.empty() && own_descriptor_folder(folder) && all_digits(part)) {
            OutputTarget target;
            target.kind = OutputTarget::Kind::Descriptor;
            target.descriptor = std::stoi(part);
#ifndef __EMSCRIPTEN__
            // (The browser build's runtime keeps its standard streams to
            // itself, open as long as it runs.)
            if (::fcntl(target.descriptor, F_GETFD) < 0) {
                error = reason(errno);
                return std::nullopt;
            }
#endif
            target.path = joined(folder, part);
            // A runtime of its own may know no file behind its streams.
            if (struct stat seen{}; ::fstat(target.descriptor, &seen) == 0) {
                target.device = seen.st_dev;
                target.inode = seen.st_ino;
            }
            return target;
        }
        // /proc/self is a link whose target names the process by a number
        // that a runtime of its own may not know as its own.
        if (folder == "/proc" && (part == "self" || part == "thread-self")) {
            folder = joined(folder, part);
            continue;
        }
        const std::string here = joined(folder, part);
        struct stat seen {};
        if (::lstat(here.c_str(), &seen) != 0) {
            if (errno == ENOENT && rest.empty()) {
                folder = here;
                missing = true;
                any = true;
                break;
            }
            error = reason(errno);
            return std::nullopt;
        }
        if (S_ISLNK(seen.st_mode)) {
            if (!may_follow(folder, seen)) {
                error = "a link of another user in a shared folder, not followed";
                return std::nullopt;
            }
            if (++links > most_links) {
                error = reason(ELOOP);
                return std::nullopt;
            }
            std::string target(static_cast<std::size_t>(PATH_MAX), '\0');
            const ssize_t length = ::readlink(here.c_str(), target.data(), target.size());
            if (length < 0) {
                error = reason(errno);
                return std::nullopt;
            }
            target.resize(static_cast<std::size_t>(length));
            if (target.starts_with('/')) folder = "/";
            std::deque<std::string> inner = components_of(target);
            rest.insert(rest.begin(), inner.begin(), inner.end());
            continue;
        }
        folder = here;
        last = seen;
        any = true;
    }
    OutputTarget target;
    target.path = folder;
    if (missing) return target;
    if (!any && ::stat(folder.c_str(), &last) != 0) {
        error = reason(errno);
        return std::nullopt;
    }
    target.device = last.st_dev;
    target.inode = last.st_ino;
    if (S_ISCHR(last.st_mode) || S_ISFIFO(last.st_mode)) {
        target.kind = OutputTarget::Kind::Stream;
        return target;
    }
    if (S_ISDIR(last.st_mode)) {
        error = reason(EISDIR);
        return std::nullopt;
    }
    if (!S_ISREG(last.st_mode)) {
        error = "neither a file, a character device nor a FIFO";
        return std::nullopt;
    }
    // A file that may not be written is not replaced either.
    if (::access(folder.c_str(), W_OK) != 0) {
        error = reason(errno);
        return std::nullopt;
    }
    target.kept_mode = static_cast<mode_t>(last.st_mode & 07777);
    return target;
}

bool same_target(const OutputTarget& a, const OutputTarget& b) {
    if (a.device && b.device) return *a.device == *b.device && *a.inode == *b.inode;
    return a.kind == b.kind && a.kind != OutputTarget::Kind::Descriptor && a.path == b.path;
}

WholeFile::WholeFile(const OutputTarget& target, mode_t new_mode, std::string& error) : target_(target.path) {
    const mode_t mode = target.kept_mode.value_or(new_mode);
    for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
        temporary_ = temporary_name(target_);
        // Made with the mode it is to have: the umask applies to a new
        // file as the system applies it, on every build.
        fd_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode & 0777);
        if (fd_ < 0 && errno != EEXIST) break;
    }
    if (fd_ < 0) {
        error = reason(errno);
        temporary_.clear();
        return;
    }
    // A replaced file keeps its mode whole, past the umask.
    if (target.kept_mode && ::fchmod(fd_, mode) != 0) {
        error = reason(errno);
        discard();
    }
}

WholeFile::~WholeFile() { discard(); }

void WholeFile::discard() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
    temporary_.clear();
}

bool WholeFile::commit(std::string_view bytes, std::string& error) {
    // The bytes reach the disk before the name moves to them, so that even
    // a crash of the machine leaves the old file or the whole new one.
    const bool written = write_all(fd_, bytes) && ::fsync(fd_) == 0;
    const int failure = errno;
    const bool closed = ::close(fd_) == 0;
    fd_ = -1;
    if (!written || !closed || ::rename(temporary_.c_str(), target_.c_str()) != 0) {
        error = reason(!written ? failure : errno);
        discard();
        return false;
    }
    temporary_.clear();
    return true;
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

std::optional<std::string> read_small_file(const std::string& path, std::size_t limit, std::string& error) {
    // Not blocking: a FIFO under the name must not hold the reader up.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        const int failure = errno;
        error = reason(failure);
        errno = failure;
        return std::nullopt;
    }
    struct stat seen {};
    std::optional<std::string> bytes;
    if (::fstat(fd, &seen) != 0) {
        error = reason(errno);
    } else if (!S_ISREG(seen.st_mode)) {
        error = "not a regular file";
        errno = EINVAL;
    } else if (static_cast<std::uintmax_t>(seen.st_size) > limit) {
        error = "longer than " + std::to_string(limit) + " bytes";
        errno = EFBIG;
    } else {
        std::string read(limit + 1, '\0');
        std::size_t have = 0;
        for (;;) {
            const ssize_t count = ::read(fd, read.data() + have, read.size() - have);
            if (count < 0 && errno == EINTR) continue;
            if (count < 0) {
                error = reason(errno);
                break;
            }
            have += static_cast<std::size_t>(count);
            if (count == 0 || have == read.size()) {
                // A file that grew past the limit since it was measured.
                if (have > limit) {
                    error = "longer than " + std::to_string(limit) + " bytes";
                    errno = EFBIG;
                } else {
                    read.resize(have);
                    bytes = std::move(read);
                }
                break;
            }
        }
    }
    const int failure = errno;
    ::close(fd);
    errno = failure;
    return bytes;
}

}  // namespace talwern
