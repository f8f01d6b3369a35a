/*
 * Turns a wait for the beeper into arithmetic on the clock's own count.
 */
#include "host_common/key_script/virtual_clock.hpp"

#include "services/tones/tone_player.hpp"

namespace talwern {

void VirtualClock::wait_for_player() { now_ns_ = period_start_ns(period_at(now_ns_) + 1); }

}  // namespace talwern
