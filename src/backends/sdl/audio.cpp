#include "backends/sdl/audio.hpp"

#include <SDL2/SDL.h>

#if TALWERN_HAVE_ALSA
#include <alsa/asoundlib.h>
#endif

#include "host_common/messages/messages.hpp"
#include "services/tones/tone_player.hpp"

namespace talwern {

namespace {

constexpr int sample_rate = 48000;
constexpr int buffer_samples = 512;  // 10.7 ms
// Two buffers behind the program's clock: a tone accepted just after one
// buffer was filled still begins in a later one.
constexpr std::int64_t audio_lag_ns = 2LL * buffer_samples * 1'000'000'000 / sample_rate;

// The console bell: a short tone of its own.
constexpr double bell_hz = 800;
constexpr std::int64_t bell_ns = 125'000'000;

#if TALWERN_HAVE_ALSA
// ALSA's library reports every step of a failed open on standard error,
// eight lines where there is no sound card; the one line below says it.
void quiet_alsa(const char*, int, const char*, int, const char*, ...) {}
#endif

}  // namespace

SdlSound::SdlSound(const ProgramClock& clock)
    : clock_(clock), renderer_(sample_rate), timeline_(audio_lag_ns) {
#if TALWERN_HAVE_ALSA
    snd_lib_error_set_handler(&quiet_alsa);
#endif
    if (!open_device()) tell_user("no sound device; running silent");
}

bool SdlSound::open_device() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    SDL_AudioSpec wanted{};
    wanted.freq = sample_rate;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = 1;
    wanted.samples = buffer_samples;
    wanted.callback = &SdlSound::fill;
    wanted.userdata = this;
    // With no changes allowed SDL converts to the device's format for us,
    // so the renderer always makes 16-bit mono at 48 kHz.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, nullptr, 0);
    if (device_ == 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    SDL_PauseAudioDevice(device_, 0);
    return true;
}

SdlSound::~SdlSound() {
    if (device_ == 0) return;
    SDL_CloseAudioDevice(device_);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void SdlSound::fill(void* self, Uint8* stream, int length) {
    auto& sound = *static_cast<SdlSound*>(self);
    sound.mailbox_.deliver(sound.renderer_);
    const auto count = static_cast<std::size_t>(length) / sizeof(std::int16_t);
    const auto start = sound.timeline_.next_buffer(sound.clock_.elapsed_ns(), sound.renderer_.idle(), count);
    sound.renderer_.render(reinterpret_cast<std::int16_t*>(stream), count, start.anchor_ns,
                           start.first_sample);
}

void SdlSound::tone_accepted(int frequency_hz, std::uint16_t divisor, std::int64_t start_period,
                             std::uint16_t length_periods) {
    if (device_ == 0) return;
    const double pitch = frequency_hz == 0 ? 0.0 : static_cast<double>(timer_clock_hz) / divisor;
    mailbox_.post_tone(
        {period_start_ns(start_period), period_start_ns(start_period + length_periods), pitch});
}

void SdlSound::silenced() {
    if (device_ != 0) mailbox_.post_silence();
}

void SdlSound::bell() {
    if (device_ == 0) return;
    const std::int64_t now = clock_.elapsed_ns();
    mailbox_.post_bell({now, now + bell_ns, bell_hz});
}

}  // namespace talwern
