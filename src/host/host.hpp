// src/host/host.hpp
//
// The seam between the program and the machine it runs on. Everything the
// program needs of the PC it asks of these five; a backend (the SDL window,
// the headless runner) implements them.
#pragma once
#include "services/ends/streams.hpp"
#include "services/keyboard/key_source.hpp"
#include "services/screen/display.hpp"
#include "services/tones/host_sound.hpp"

namespace talwern {

struct Host {
    KeySource& keys;
    HostClock& clock;
    ToneSink& sound;
    StandardStreams& streams;
    Display& display;
};

}  // namespace talwern
