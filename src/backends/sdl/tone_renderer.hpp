// src/backends/sdl/tone_renderer.hpp
//
// The beeper's sound, made sample by sample on the audio thread. Every tone
// arrives with its start and end on the program's clock, fixed by the tone
// player when it accepted the tone; the renderer only needs to know which
// moment of that clock each sample stands for. So tones that follow each
// other in the player follow each other here without gap or overlap,
// whatever the size of the audio buffers.
//
// The audio runs a little behind the program's clock (AudioTimeline): a tone
// starts at the player period after the call that made it, and the lag keeps
// that moment ahead of the samples still to be made, so no tone loses its
// beginning to a buffer that was filled before it arrived.
#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

namespace talwern {

struct Sounding {
    std::int64_t start_ns = 0;  // on the program's clock
    std::int64_t end_ns = 0;
    double frequency_hz = 0;  // 0: a silent pause
};

class ToneRenderer {
public:
    explicit ToneRenderer(int sample_rate) : sample_rate_(sample_rate) {}

    // A tone of the player: they come in order, each starting where the one
    // before it ends or later.
    void add_tone(const Sounding& tone) { tones_.push_back(tone); }
    // The console bell, heard where no tone sounds.
    void add_bell(const Sounding& bell) { bells_.push_back(bell); }
    // Everything sounding or waiting stops.
    void silence();

    // Nothing sounds and nothing waits.
    [[nodiscard]] bool idle() const { return tones_.empty() && bells_.empty(); }

    // Fills `count` samples, numbered from `first_sample` of a run whose
    // sample 0 stands for `anchor_ns` on the program's clock. Counting each
    // sample's moment from the anchor makes the sound independent of how
    // the run is cut into buffers.
    void render(std::int16_t* samples, std::size_t count, std::int64_t anchor_ns, std::int64_t first_sample);

private:
    [[nodiscard]] std::int16_t sample_at(std::int64_t ns);
    [[nodiscard]] std::int16_t square(const Sounding& sound, std::int64_t ns) const;

    const int sample_rate_;
    std::deque<Sounding> tones_;
    std::deque<Sounding> bells_;
};

// Hands tones from the program's thread to the audio thread in the order
// given. The lock is held only to append or to take the list.
class ToneMailbox {
public:
    void post_tone(const Sounding& tone);
    void post_bell(const Sounding& bell);
    void post_silence();
    // On the audio thread: applies everything posted since the last call.
    void deliver(ToneRenderer& renderer);

private:
    enum class Kind : std::uint8_t { Tone, Bell, Silence };
    struct Message {
        Kind kind;
        Sounding sound;
    };
    void post(Message message);

    std::mutex mutex_;
    std::vector<Message> messages_;
    std::vector<Message> taken_;
};

// Which moment of the program's clock the next buffer of samples starts at.
// While the renderer is idle the audio is set `lag_ns` behind the clock;
// while tones sound it counts samples, so a run of tones is not cut by the
// small differences between the audio device's rate and the clock.
class AudioTimeline {
public:
    explicit AudioTimeline(std::int64_t lag_ns) : lag_ns_(lag_ns) {}

    struct BufferStart {
        std::int64_t anchor_ns;
        std::int64_t first_sample;
    };
    // The start of the next buffer of `count` samples, made at `now_ns`.
    BufferStart next_buffer(std::int64_t now_ns, bool idle, std::size_t count);

private:
    const std::int64_t lag_ns_;
    bool anchored_ = false;
    std::int64_t anchor_ns_ = 0;
    std::int64_t samples_ = 0;
};

}  // namespace talwern
