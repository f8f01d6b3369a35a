// src/backends/headless/output_file.hpp
//
// The runner's output files. A name is written as host_common/files says:
// a stream where it is one, or a file whole or not at all, through a
// temporary file beside it. The temporary file is made before the program
// runs, so a folder that cannot take it stops the run before it starts,
// and a terminating signal takes it away again: every temporary file has
// its place in the cleanup list of the `OutputFiles` it belongs to, one
// place for each output the runner can write.
#pragma once
#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host_common/files/whole_file.hpp"

namespace talwern {

// The place in the cleanup list that a file's temporary name takes while
// it is there, as a plain string a signal handler can read.
using CleanupSlot = std::atomic<const char*>;

class OutputFile {
public:
    // Makes the temporary file for `target` or opens its stream; on
    // failure `error` says why and the file is not open.
    OutputFile(std::string path, const OutputTarget& target, CleanupSlot& cleanup, std::string& error);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    [[nodiscard]] bool is_open() const { return stream_ >= 0 || (whole_ && whole_->is_open()); }
    [[nodiscard]] const std::string& path() const { return path_; }

    // Writes `bytes` and puts them under the name; false with `error` (the
    // reason) when they could not all be written, and then nothing new is
    // left under the name of a file.
    bool commit(std::string_view bytes, std::string& error);

private:
    std::string path_;  // as given
    int stream_ = -1;   // written straight into
    bool owns_stream_ = true;
    std::optional<WholeFile> whole_;
    CleanupSlot& cleanup_;
};

// Whether two names stand for the same file or stream.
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
