// src/backends/sdl/process.hpp
//
// The window's process: its standard streams as the program sees them, and
// the signals that end it. SIGINT and SIGTERM only raise a flag, which the
// main thread looks at between events and turns into the window's close, so
// the program ends through its own tail as when the window is closed.
#pragma once
#include <unistd.h>

#include <cstdint>
#include <string_view>

#include "host/streams.hpp"

namespace talwern {

// What a standard stream is to the program.
enum class StreamKind : std::uint8_t { Console, Redirected };

// Standard input and output as the program sees them. Output that cannot
// be written (a closed pipe, a full disk) is dropped from then on.
class ProcessStreams final : public StandardStreams {
public:
    ProcessStreams(StreamKind input, StreamKind output, int output_fd = STDOUT_FILENO)
        : input_(input), output_(output), output_fd_(output_fd) {}
    [[nodiscard]] bool input_is_console() const override { return input_ == StreamKind::Console; }
    [[nodiscard]] bool output_is_console() const override { return output_ == StreamKind::Console; }
    void write_output(std::string_view bytes) override;

private:
    const StreamKind input_;
    const StreamKind output_;
    const int output_fd_;
    bool failed_ = false;
};

// A terminal is the console; anything else (a file, a pipe, /dev/null) is
// redirected.
[[nodiscard]] StreamKind stream_kind(int fd);

// SIGINT and SIGTERM raise the flag below; a reader gone from standard
// output becomes a write error instead of the end (SIGPIPE ignored).
void install_termination_handlers();

// Whether SIGINT or SIGTERM has come.
[[nodiscard]] bool termination_requested();

}  // namespace talwern
