// src/backends/sdl/window_host.hpp
//
// The program on a real machine: a window for its screen and keyboard, SDL
// audio for its beeper, the process's standard streams. The main thread
// owns SDL (events and frames); the program runs on a thread of its own,
// so the window keeps showing a sweep while it grows.
//
// Every end returns from the program's run; closing the window or a SIGINT
// or SIGTERM makes the keyboard report the close, so the program ends
// through its own tail at its next key read or poll.
#pragma once
#include <unistd.h>

#include <string_view>

#include "backends/sdl/options.hpp"
#include "host/streams.hpp"

namespace talwern {

// Standard input and output as the program sees them. Output that cannot
// be written (a closed pipe, a full disk) is dropped from then on.
class ProcessStreams final : public StandardStreams {
public:
    ProcessStreams(bool input_console, bool output_console, int output_fd = STDOUT_FILENO)
        : input_console_(input_console), output_console_(output_console), output_fd_(output_fd) {}
    [[nodiscard]] bool input_is_console() const override { return input_console_; }
    [[nodiscard]] bool output_is_console() const override { return output_console_; }
    void write_output(std::string_view bytes) override;

private:
    const bool input_console_;
    const bool output_console_;
    const int output_fd_;
    bool failed_ = false;
};

// Runs the program to its end and returns the process's exit status: the
// program's own, or 2 when the recording cannot be opened.
int run_window_program(const WindowOptions& options);

}  // namespace talwern
