/*
 * Compares the screen state, cursor phase and fade step noted at the last drawn frame with those
 * of now; waits run to the next clock multiple, not from that frame.
 */
#include "host_common/picture/redraw.hpp"

#include <algorithm>

namespace talwern {

bool RedrawPolicy::due(ScreenState state, std::int64_t now_ms) const {
    if (!drawn_ || drawn_->state != state) return true;
    if (state.cursor_blinks && cursor_on_at(now_ms) != drawn_->cursor_on) return true;
    return drawn_->fading && fade_step(now_ms) != drawn_->fade_step;
}

void RedrawPolicy::drawn(ScreenState state, std::int64_t now_ms, bool fading) {
    drawn_ = Drawn{state, cursor_on_at(now_ms), fading && persistence_.glows(), fade_step(now_ms)};
}

std::optional<std::int64_t> RedrawPolicy::wait_ms(std::int64_t now_ms) const {
    if (!drawn_) return 0;
    std::optional<std::int64_t> wait;
    const auto sooner = [&wait](std::int64_t ms) { wait = wait ? std::min(*wait, ms) : ms; };
    // At 350 ms the phase ends at 480, so the wait is 160 - 30 = 130; on a boundary it is the full
    // 160.
    if (drawn_->state.cursor_blinks) sooner(cursor_half_period_ms - now_ms % cursor_half_period_ms);
    if (drawn_->fading) sooner(persistence_.step_ms - now_ms % persistence_.step_ms);
    return wait;
}

}  // namespace talwern
