/*
 * Works out the beeper's state from the host's clock, counted in player periods. A tone is
 * checked, waits for room in a queue of start and end periods, is appended behind the last one and
 * reported to the sink. Reading the current period also drops the tones whose end has come, so an
 * empty queue then means quiet.
 */
#include "services/tones/tone_player.hpp"

#include <algorithm>
#include <cmath>

#include "services/faults/fault.hpp"

namespace talwern {

namespace {

__extension__ typedef __int128 Wide;

constexpr Wide ns_per_second = 1'000'000'000;
constexpr int pitch_clock = 1193180;  // the divisor's numerator, two counts short of the timer clock

}  // namespace

// The product needs 128 bits, as 64 could overflow; the division drops the fraction.
std::int64_t period_at(std::int64_t ns) {
    return static_cast<std::int64_t>(Wide{ns} * timer_clock_hz / (ns_per_second * period_timer_counts));
}

// Rounded up, so that period_at of the result is not the period before.
std::int64_t period_start_ns(std::int64_t period) {
    const Wide counts = Wide{period} * period_timer_counts * ns_per_second;
    return static_cast<std::int64_t>((counts + timer_clock_hz - 1) / timer_clock_hz);
}

std::int64_t TonePlayer::current_period() {
    const std::int64_t period = period_at(clock_.now_ns());
    drop_finished(period);
    return period;
}

void TonePlayer::drop_finished(std::int64_t period) {
    while (!scheduled_.empty() && scheduled_.front().end <= period) scheduled_.pop_front();
}

bool TonePlayer::running() {
    current_period();
    return !scheduled_.empty();
}

void TonePlayer::silence() {
    if (running()) sink_.silenced();
    scheduled_.clear();
}

void TonePlayer::tone(std::int16_t frequency, float duration, const Here& where) {
    if (std::signbit(duration)) raise_fault(FaultNumber::IllegalFunctionCall, where);
    if (duration == 0) {
        silence();
        return;
    }
    // Bounding the duration first keeps the product with 22 small. A duration of 1 gives n = 22
    // and, below, 22 + 11 = 33 periods.
    if (to_int32(duration, where) > 65535) raise_fault(FaultNumber::IllegalFunctionCall, where);
    const std::int32_t n = std::min(to_int32(static_cast<Extended>(duration) * 22, where), 65535);
    if (n == 0) return;

    // One tone at a time: go on only when the one sounding has at most one
    // period left and at most one tone waits.
    for (;;) {
        const std::int64_t period = current_period();
        std::int64_t waiting = 0;
        std::int64_t remaining = 0;
        for (const Scheduled& s : scheduled_) {
            if (s.start > period) {
                ++waiting;
            } else {
                remaining = s.end - period;
            }
        }
        // The OR is below 2 just when both counts are 0 or 1.
        if ((waiting | remaining) < 2) break;
        clock_.wait_for_player();
    }

    if ((frequency >= 1 && frequency <= 36) || frequency < 0)
        raise_fault(FaultNumber::IllegalFunctionCall, where);
    // Frequency 37 gives 32248, and 0 gives 18.
    const auto divisor =
        static_cast<std::uint16_t>(frequency == 0 ? pitch_clock / 65535 : pitch_clock / frequency);
    const auto length = static_cast<std::uint16_t>(std::min(n + n / 2, 65535));
    // A queued tone starts in the very period where its predecessor ends, without a gap.
    const std::int64_t start = scheduled_.empty() ? current_period() + 1 : scheduled_.back().end;
    scheduled_.push_back({start, start + length});
    sink_.tone_accepted(frequency, divisor, start, length);
}

void TonePlayer::beep() {
    while (running()) clock_.wait_for_player();
    sink_.bell();
}

}  // namespace talwern
