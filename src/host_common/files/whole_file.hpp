// src/host_common/files/whole_file.hpp
//
// Files the hosts write for the user, and the small files they read back.
//
// A name given for an output is one of three things. A name of one of the
// process's own descriptors (/dev/stdout, /proc/self/fd/1, reached by any
// path) is that stream, written where it stands and as it was opened, so
// that `--text /dev/stdout >> journal` appends. A character device or a
// FIFO is a stream too. Every other name is a file, written whole or not
// at all: the bytes go to a fresh temporary file beside the file the name
// leads to (so the rename stays on one file system, and a link stays the
// link it is), reach the disk, and only then take the name; a replaced
// file keeps its mode, a new one gets the mode the umask leaves.
//
// Links are followed here, not by the kernel, since the rename lands on
// the file they lead to: a link in a shared sticky folder whose owner is
// neither the user nor the folder's owner is refused, as the kernel's
// protected-symlinks rule would refuse to follow it.
#pragma once
#include <sys/stat.h>
#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

namespace talwern {

struct OutputTarget {
    enum class Kind {
        Descriptor,  // one of the process's own, `descriptor`
        Stream,      // a character device or a FIFO at `path`
        File,        // a regular file at `path`, or none yet
    };
    Kind kind = Kind::File;
    int descriptor = -1;
    std::string path;                 // links followed
    std::optional<mode_t> kept_mode;  // of the file that stands there now
    std::optional<dev_t> device;      // and its identity, for comparing names
    std::optional<ino_t> inode;
};

// What `name` stands for; nothing, with `error` (the reason), for a name
// that cannot be an output: a folder, a socket, a block device, a link
// that may not be followed, a file that may not be written.
[[nodiscard]] std::optional<OutputTarget> output_target(const std::string& name, std::string& error);

// Whether two targets are one file or one stream.
[[nodiscard]] bool same_target(const OutputTarget& a, const OutputTarget& b);

// The temporary file of one output, made beside its target and put under
// its name by `commit`; destroyed before that, it takes the temporary file
// away again.
class WholeFile {
public:
    // `mode` for a new file (the umask applies), the kept mode of a file
    // replaced.
    WholeFile(const OutputTarget& target, mode_t new_mode, std::string& error);
    ~WholeFile();
    WholeFile(const WholeFile&) = delete;
    WholeFile& operator=(const WholeFile&) = delete;

    [[nodiscard]] bool is_open() const { return fd_ >= 0; }
    // The temporary file's path, while there is one.
    [[nodiscard]] const std::string& temporary() const { return temporary_; }

    // Writes `bytes`, has them reach the disk, and renames the file over
    // the target; false with `error`, and the temporary file gone, when
    // any step fails.
    bool commit(std::string_view bytes, std::string& error);

private:
    void discard();

    std::string target_;
    std::string temporary_;
    int fd_ = -1;
};

// Writes all of `bytes` to `fd`, past short writes and interruptions.
bool write_all(int fd, std::string_view bytes);

// The whole of a small regular file. Nothing, with `error`, for one that is
// not there (errno ENOENT), not a regular file (a FIFO is never waited on),
// longer than `limit` bytes, or not readable.
[[nodiscard]] std::optional<std::string> read_small_file(const std::string& path, std::size_t limit,
                                                         std::string& error);

}  // namespace talwern
