// src/host/host.hpp
//
// The seam between the program and the machine it runs on. Everything the
// program needs of the PC it asks of these five, and it tells the sixth what
// it is doing; a backend (the SDL window, the page, the headless runner)
// implements them.
#pragma once
#include "host/display.hpp"
#include "host/host_sound.hpp"
#include "host/key_source.hpp"
#include "host/notices.hpp"
#include "host/streams.hpp"

namespace talwern {

struct Host {
    KeySource& keys;
    HostClock& clock;
    ToneSink& sound;
    StandardStreams& streams;
    Display& display;
    // Who hears what the program is doing; nobody unless a backend listens.
    ProgramNotices& notices = ProgramNotices::none();
};

}  // namespace talwern
