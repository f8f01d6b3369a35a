// src/backends/sdl/process.hpp
//
// The window's process: its standard descriptors, its streams as the
// program sees them, and what ends it from outside (SIGINT, SIGTERM,
// SIGHUP, the display gone), always through the program's own tail, as when the window
// is closed.
#pragma once
#include <unistd.h>

#include <cstdint>
#include <string_view>
#include <thread>

#include "backends/sdl/key_queue.hpp"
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

// Whether standard input is the null device as the program was started,
// as a desktop's entry or a file manager starts a program: nothing will
// ever be read. One that was closed, and so opened on the null device by
// open_missing_standard_descriptors, is not: the program has no standard
// input, and its input has ended.
[[nodiscard]] bool started_on_null_input();

// Descriptors 0, 1 and 2 that are closed are opened on /dev/null, before
// anything else opens a file: otherwise the display's connection or the
// recording would take one of them, and a report or a line for the user
// would be written into it, or its bytes read as keys.
void open_missing_standard_descriptors();

// SIGINT, SIGTERM and SIGHUP end the program; a reader gone from standard output
// becomes a write error instead of the end (SIGPIPE ignored).
void install_termination_handlers();

// Whether SIGINT, SIGTERM or SIGHUP has come.
[[nodiscard]] bool termination_requested();

// Ends the program when SIGINT, SIGTERM or SIGHUP comes or the display is lost,
// whatever the main thread is doing meanwhile, even waiting on a display
// that no longer answers: a thread of its own hands the close to the
// program's keys, so that the program ends through its own tail. Once it
// has, the main thread has a moment to finish the run as always (the window
// hidden and closed); if it does not, or when it was the display that was
// lost, the process exits with the program's status then and there.
class EndWatch {
public:
    explicit EndWatch(KeyQueue& keys);
    ~EndWatch();
    EndWatch(const EndWatch&) = delete;
    EndWatch& operator=(const EndWatch&) = delete;

private:
    void run();

    KeyQueue& keys_;
    int stop_read_ = -1;
    int stop_write_ = -1;
    std::thread thread_;
};

// From the program's thread as the program starts, and when it has ended:
// from then on a terminating signal or the display's loss ends the process
// at once, with this status.
void program_started();
void program_ended(int exit_status);

// From inside the display's library, on the main thread, when the
// connection to the display is gone: the process ends as on SIGTERM, with
// the program's status, and the main thread never comes back.
[[noreturn]] void display_lost();

// Once SDL's video runs: on X, Xlib's answer to a broken connection (exit
// with status 1 from inside whichever call noticed it) becomes
// display_lost().
void watch_for_display_loss();

}  // namespace talwern
