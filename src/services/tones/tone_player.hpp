// src/services/tones/tone_player.hpp
//
// The beeper. Tones are queued and played one after another, each for
// n + n/2 player periods (n = the duration in ticks times 22), the first one
// from the player period after the call. Since each tone's start and end are
// fixed when it is accepted, the player's whole state at any moment follows
// from the host's clock: nothing has to run in the background, and a
// virtual clock makes every wait instant in tests.
#pragma once
#include <cstdint>
#include <deque>

#include "host/host_sound.hpp"
#include "services/numbers/numeric.hpp"

namespace talwern {

class TonePlayer {
public:
    TonePlayer(HostClock& clock, ToneSink& sink) : clock_(clock), sink_(sink) {}

    // Starts a tone of `frequency` hertz for `duration` clock ticks and
    // returns at once, unless an earlier tone still has more than a period
    // to go, which it waits for. Duration 0 silences the beeper.
    void tone(std::int16_t frequency, float duration, const Here& where = Here::current());

    // Stops the tone that sounds and drops the waiting ones.
    void silence();

    // Whether a tone sounds or waits.
    [[nodiscard]] bool running();

    // The line editor's beep: once the player is quiet, the console bell.
    void beep();

private:
    struct Scheduled {
        std::int64_t start;  // player periods
        std::int64_t end;
    };
    std::int64_t current_period();
    void drop_finished(std::int64_t period);

    HostClock& clock_;
    ToneSink& sink_;
    std::deque<Scheduled> scheduled_;
};

// The player period that contains the moment `ns` nanoseconds after start.
[[nodiscard]] std::int64_t period_at(std::int64_t ns);
// The moment at which player period `period` begins, rounded up to whole nanoseconds.
[[nodiscard]] std::int64_t period_start_ns(std::int64_t period);

}  // namespace talwern
