// src/backends/headless/output_file.hpp
//
// The runner's output files, each written whole or not at all. A file is
// first written under a temporary name beside its own (so the rename stays
// on one file system), flushed to the disk, and then renamed over the
// name: a run that is interrupted, or a disk that fills, leaves the file
// that was there before, never an empty or cut one. The temporary file is
// made before the program runs, so a folder that cannot take it stops the
// run before it starts, and a terminating signal takes it away again: every
// temporary file has its place in the cleanup list of the `OutputFiles`
// it belongs to, one place for each output the runner can write.
//
// A name that stands for no regular file (a device such as /dev/stdout, a
// pipe) is written straight into: there is nothing there to keep.
#pragma once
#include <sys/types.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace talwern {

// The place in the cleanup list that a file's temporary name takes while
// it is there, as a plain string a signal handler can read.
using CleanupSlot = std::atomic<const char*>;

class OutputFile {
public:
    // Makes the temporary file beside `path` or opens the device; on
    // failure `error` says why and the file is not open.
    OutputFile(const std::string& path, CleanupSlot& cleanup, std::string& error);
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
    CleanupSlot& cleanup_;
    int fd_ = -1;
    std::optional<mode_t> mode_;  // of the file the name held before
};

// Whether two names stand for the same file: the same path once links are
// followed, or the same file on the disk.
[[nodiscard]] bool same_file(const std::string& a, const std::string& b);

// The files of one run, one place for each output it can write. From the
// moment they exist until they are gone, SIGTERM, SIGINT and SIGHUP remove
// their temporary files before they end the runner. One run at a time.
class OutputFiles {
public:
    explicit OutputFiles(std::size_t places);
    ~OutputFiles();
    OutputFiles(const OutputFiles&) = delete;
    OutputFiles& operator=(const OutputFiles&) = delete;

    // Opens the file of place `place` (below `places`); false with `error`
    // when it cannot be had.
    bool open(std::size_t place, const std::string& path, std::string& error);
    // The file of a place, or null where none was opened.
    [[nodiscard]] OutputFile* file(std::size_t place) { return files_.at(place).get(); }

private:
    std::unique_ptr<CleanupSlot[]> cleanup_;
    std::vector<std::unique_ptr<OutputFile>> files_;
};

}  // namespace talwern
