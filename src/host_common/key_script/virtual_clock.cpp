#include "host_common/key_script/virtual_clock.hpp"

#include "services/tones/tone_player.hpp"

namespace talwern {

void VirtualClock::wait_for_player() { now_ns_ = period_start_ns(period_at(now_ns_) + 1); }

std::int64_t ticks_end_ns(std::int64_t start_ns, std::uint64_t ticks) {
    __extension__ typedef unsigned __int128 Wide;
    const Wide counts = Wide{ticks} * tick_timer_counts * 1'000'000'000u;
    const Wide ns = (counts + timer_clock_hz - 1) / timer_clock_hz;
    return start_ns + static_cast<std::int64_t>(ns);
}

}  // namespace talwern
