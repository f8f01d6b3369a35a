// src/host/host.hpp
//
// The seam between the program and the machine it runs on. Everything the
// program needs of the PC it asks of these five, and it tells the sixth what
// it is doing; a backend (the SDL window, the page, the headless runner)
// implements them. The browser also lends its workers to the sweep.
#pragma once
#include "host/display.hpp"
#include "host/host_sound.hpp"
#include "host/key_source.hpp"
#include "host/notices.hpp"
#include "host/streams.hpp"
#include "host/sweep_helpers.hpp"

namespace talwern {

struct Host {
    KeySource& keys;
    HostClock& clock;
    ToneSink& sound;
    StandardStreams& streams;
    Display& display;
    // Who hears what the program is doing; nobody unless a backend listens.
    ProgramNotices& notices = ProgramNotices::none();
    // Who computes a sweep's columns beside the program where it can start
    // no threads itself; nobody unless a backend has helpers.
    SweepHelpers& helpers = SweepHelpers::none();
};

}  // namespace talwern
