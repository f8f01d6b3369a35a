// src/host_common/key_script/virtual_clock.hpp
//
// Time in a scripted run is virtual: it moves only when the program does
// something that takes time on the PC (a key poll, a wait for the beeper,
// the pause before the key prompt) or when it waits for a {ticks N} pause of
// the key script. So a run takes no real time to wait and comes out the same
// every time.
#pragma once
#include <cstdint>

#include "host/host_sound.hpp"

namespace talwern {

class VirtualClock final : public HostClock {
public:
    static constexpr std::int64_t poll_ns = 1'000;  // one key poll
    static constexpr std::int64_t key_prompt_pause_ns = 200'000'000;

    std::int64_t now_ns() override { return now_ns_; }
    // Jumps to the start of the next player period, so that every wait for
    // the beeper moves it on by at least one period.
    void wait_for_player() override;
    void key_prompt_pause() override { now_ns_ += key_prompt_pause_ns; }

    void count_poll() { now_ns_ += poll_ns; }
    void count_polls(std::uint64_t polls) { now_ns_ += static_cast<std::int64_t>(polls) * poll_ns; }
    // Moves the clock on to `ns`; a moment already passed leaves it as it is.
    void advance_to(std::int64_t ns) {
        if (ns > now_ns_) now_ns_ = ns;
    }

private:
    std::int64_t now_ns_ = 0;
};

}  // namespace talwern
