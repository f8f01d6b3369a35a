// src/backends/sdl/audio.hpp
//
// The beeper on SDL audio: the default output device, one channel, small
// buffers so that a tone is heard as it starts. Without a device (none
// there, or none that opens) the program runs in silence, after one line on
// standard error that says so; nothing else changes.
#pragma once
#include <SDL2/SDL_audio.h>

#include <cstdint>

#include "backends/sdl/program_clock.hpp"
#include "backends/sdl/tone_renderer.hpp"
#include "host/host_sound.hpp"

namespace talwern {

class SdlSound final : public ToneSink {
public:
    explicit SdlSound(const ProgramClock& clock);
    ~SdlSound() override;
    SdlSound(const SdlSound&) = delete;
    SdlSound& operator=(const SdlSound&) = delete;

    void tone_accepted(int frequency_hz, std::uint16_t divisor, std::int64_t start_period,
                       std::uint16_t length_periods) override;
    void silenced() override;
    void bell() override;

private:
    bool open_device();
    static void fill(void* self, Uint8* stream, int length);

    const ProgramClock& clock_;
    ToneMailbox mailbox_;
    SDL_AudioDeviceID device_ = 0;
    // Touched only by the audio thread once the device runs.
    ToneRenderer renderer_;
    AudioTimeline timeline_;
};

}  // namespace talwern
