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
#include "backends/sdl/options.hpp"
#include "backends/sdl/settings.hpp"

namespace talwern {

// Runs the program to its end and returns the process's exit status: the
// program's own, or 2 when the recording or the script to play cannot be
// opened. The window opens at the size remembered, and what it is when it
// closes is remembered for the next run.
int run_window_program(const WindowOptions& options, const WindowSettings& remembered = {});

}  // namespace talwern
