/*
 * Carries tones from the program's thread to the audio thread and turns them into square-wave
 * samples. Posted messages wait in ToneMailbox until deliver applies them to a ToneRenderer, in
 * order. AudioTimeline::next_buffer gives the anchor and first sample number that render needs to
 * place each sample on the program's clock.
 */
#include "backends/sdl/tone_renderer.hpp"

#include <cmath>

namespace talwern {

namespace {

constexpr std::int64_t ns_per_second = 1'000'000'000;
// A quarter of full scale: the beeper is a signal, not music.
constexpr std::int16_t amplitude = 8192;

std::int64_t samples_to_ns(std::int64_t samples, int rate) {
    // Whole seconds and the remainder are converted apart, because samples times a billion would
    // overflow 64 bits after about 9.2 billion samples. At 48000 a second, 72000 samples give 1 s
    // plus 0.5 s.
    return samples / rate * ns_per_second + samples % rate * ns_per_second / rate;
}

}  // namespace

void ToneRenderer::silence() {
    tones_.clear();
    bells_.clear();
}

std::int16_t ToneRenderer::square(const Sounding& sound, std::int64_t ns) const {
    // A pitch the samples cannot carry would come back folded down into
    // hearing; the speaker's was above it, so it stays silent here.
    if (sound.frequency_hz <= 0 || 2 * sound.frequency_hz >= sample_rate_) return 0;
    const double cycles = static_cast<double>(ns - sound.start_ns) * sound.frequency_hz / ns_per_second;
    return cycles - std::floor(cycles) < 0.5 ? amplitude : static_cast<std::int16_t>(-amplitude);
}

// Finished sounds are dropped for good, so the moments asked for must not go backwards.
std::int16_t ToneRenderer::sample_at(std::int64_t ns) {
    while (!tones_.empty() && tones_.front().end_ns <= ns) tones_.pop_front();
    while (!bells_.empty() && bells_.front().end_ns <= ns) bells_.pop_front();
    // A pause is a tone too: it returns 0 here and hides a bell beneath it.
    if (!tones_.empty() && tones_.front().start_ns <= ns) return square(tones_.front(), ns);
    if (!bells_.empty() && bells_.front().start_ns <= ns) return square(bells_.front(), ns);
    return 0;
}

void ToneRenderer::render(std::int16_t* samples, std::size_t count, std::int64_t anchor_ns,
                          std::int64_t first_sample) {
    for (std::size_t i = 0; i < count; ++i) {
        samples[i] =
            sample_at(anchor_ns + samples_to_ns(first_sample + static_cast<std::int64_t>(i), sample_rate_));
    }
}

void ToneMailbox::post(Message message) {
    const std::lock_guard lock(mutex_);
    messages_.push_back(message);
}

void ToneMailbox::post_tone(const Sounding& tone) { post({Kind::Tone, tone}); }
void ToneMailbox::post_bell(const Sounding& bell) { post({Kind::Bell, bell}); }
void ToneMailbox::post_silence() { post({Kind::Silence, {}}); }

void ToneMailbox::deliver(ToneRenderer& renderer) {
    {
        const std::lock_guard lock(mutex_);
        taken_.swap(messages_);
    }
    for (const Message& message : taken_) {
        switch (message.kind) {
            case Kind::Tone: renderer.add_tone(message.sound); break;
            case Kind::Bell: renderer.add_bell(message.sound); break;
            case Kind::Silence: renderer.silence(); break;
        }
    }
    // Emptied so that the next swap does not hand old messages back to be delivered again.
    taken_.clear();
}

AudioTimeline::BufferStart AudioTimeline::next_buffer(std::int64_t now_ns, bool idle, std::size_t count) {
    // While sounds remain, the anchor stays and only the count grows: buffers of 512 start at
    // samples 0, 512, 1024.
    if (idle || !anchored_) {
        anchored_ = true;
        anchor_ns_ = now_ns - lag_ns_;
        samples_ = 0;
    }
    const BufferStart start{anchor_ns_, samples_};
    samples_ += static_cast<std::int64_t>(count);
    return start;
}

}  // namespace talwern
