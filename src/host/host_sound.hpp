// src/host/host_sound.hpp
//
// The beeper's two halves meet here. The tone player (program code) decides
// which tone sounds when, counted in player periods of 2048 / 1193182 s on a
// clock that the host supplies; the host only makes the sound. In tests the
// clock is virtual, so waiting for a tone costs no real time.
#pragma once
#include <cstdint>

namespace talwern {

// The player's period and the PC timer's input clock.
inline constexpr std::int64_t timer_clock_hz = 1193182;
inline constexpr std::int64_t period_timer_counts = 2048;
// The system tick of 18.2 a second: 65536 timer counts.
inline constexpr std::int64_t tick_timer_counts = 65536;

class HostClock {
public:
    virtual ~HostClock() = default;

    // Time since the program started, in nanoseconds.
    virtual std::int64_t now_ns() = 0;

    // Called while the program waits for the tone player; returns after a
    // short while (a virtual clock jumps to the next player period).
    virtual void wait_for_player() = 0;

    // The short pause before the key prompt takes its key.
    virtual void key_prompt_pause() = 0;
};

class ToneSink {
public:
    virtual ~ToneSink() = default;

    // A tone accepted by the player: it sounds at frequency_hz (the timer
    // clock over divisor) from player period start_period for length_periods.
    // frequency_hz 0 is a silent pause of the same length.
    virtual void tone_accepted(int frequency_hz, std::uint16_t divisor, std::int64_t start_period,
                               std::uint16_t length_periods) = 0;

    // Everything sounding or waiting stops at once.
    virtual void silenced() = 0;

    // The line editor's beep.
    virtual void bell() = 0;
};

}  // namespace talwern
