// apps/talwern-replay/outputs.hpp
//
// The runner's output files, each written whole or not at all. A file is
// first written under a temporary name beside its own (so the rename stays
// on one file system), flushed to the disk, and then renamed over the
// name: a run that is interrupted, or a disk that fills, leaves the file
// that was there before, never an empty or cut one. The temporary file is
// made before the program runs, so a folder that cannot take it stops the
// run before it starts, and a terminating signal takes it away again.
//
// A name that stands for no regular file (a device such as /dev/stdout, a
// pipe) is written straight into: there is nothing there to keep.
#pragma once
#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace talwern {

class OutputFile {
public:
    // Makes the temporary file beside `path` or opens the device; on
    // failure `error` says why and the file is not open.
    OutputFile(const std::string& path, std::string& error);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    [[nodiscard]] bool is_open() const { return fd_ >= 0; }
    [[nodiscard]] const std::string& path() const { return path_; }

    // Writes `bytes` and puts them under the name; false with `error` (the
    // reason) when they could not all be written, and then nothing new is
    // left under the name.
    bool commit(std::string_view bytes, std::string& error);

private:
    void discard();

    std::string path_;       // as given
    std::string target_;     // the file the name stands for, links followed
    std::string temporary_;  // empty when written straight into
    int fd_ = -1;
    std::optional<mode_t> mode_;  // of the file the name held before
};

// Whether two names stand for the same file: the same path once links are
// followed, or the same file on the disk.
[[nodiscard]] bool same_file(const std::string& a, const std::string& b);

// From now on SIGTERM, SIGINT and SIGHUP remove the temporary files of the
// open outputs before they end the runner.
void remove_outputs_on_termination();

}  // namespace talwern
