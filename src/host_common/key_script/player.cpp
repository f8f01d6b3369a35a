/*
 * Walks a script with two cursors, the next key and the next pause; the keys between them are the
 * ones that may be typed. Once those run out, the pause holds and its count starts. The host
 * reports each event with its own clock's time, and whichever call brings a new pause into force
 * also arms it.
 */
#include "host_common/key_script/player.hpp"

#include <limits>
#include <utility>

#include "host/host_sound.hpp"

namespace talwern {

ScriptPlayer::ScriptPlayer(KeyScript script, std::int64_t now_ns) : script_(std::move(script)) {
    if (holding() != nullptr) arm(now_ns);
}

void ScriptPlayer::arm(std::int64_t now_ns) {
    const Pause& pause = script_.pauses()[next_pause_];
    empty_polls_ = 0;
    // The qualifier is needed: the member ticks_end_ns() hides the free function of that name.
    ticks_end_ns_ = pause.kind == PauseKind::Ticks ? talwern::ticks_end_ns(now_ns, pause.count) : 0;
}

void ScriptPlayer::pass(std::int64_t now_ns) {
    ++next_pause_;
    if (holding() != nullptr) arm(now_ns);
}

bool ScriptPlayer::has_passed(const Pause& pause, std::int64_t now_ns) const {
    switch (pause.kind) {
        case PauseKind::Polls: return empty_polls_ >= pause.count;
        case PauseKind::Ticks: return now_ns >= ticks_end_ns_;
        case PauseKind::Idle:
        case PauseKind::Wait: break;
    }
    return false;
}

void ScriptPlayer::key_taken(std::int64_t now_ns) {
    ++next_key_;
    if (holding() != nullptr) arm(now_ns);
}

void ScriptPlayer::keys_discarded(std::int64_t now_ns) {
    // With no keys ready the pause is already counting, and arming it again would restart its
    // count.
    if (keys_ready() == 0) return;
    next_key_ = gate_key();
    if (holding() != nullptr) arm(now_ns);
}

bool ScriptPlayer::settle(std::int64_t now_ns) {
    bool passed = false;
    for (const Pause* pause = holding(); pause != nullptr && has_passed(*pause, now_ns); pause = holding()) {
        pass(now_ns);
        passed = true;
    }
    return passed;
}

bool ScriptPlayer::waited(WaitPlace place, std::int64_t now_ns) {
    bool passed = settle(now_ns);
    for (const Pause* pause = holding(); pause != nullptr; pause = holding()) {
        const bool ends_here = pause->kind == PauseKind::Wait ||
                               (pause->kind == PauseKind::Idle && place == WaitPlace::LineEditor);
        if (!ends_here) break;
        pass(now_ns);
        // Lets {wait}{polls 0}{wait} pass in one event, since a zero count holds at once.
        settle(now_ns);
        passed = true;
    }
    return passed;
}

std::uint64_t ScriptPlayer::quiet_polls(std::int64_t now_ns, std::int64_t poll_ns) const {
    const Pause* pause = holding();
    if (pause == nullptr) return 0;
    switch (pause->kind) {
        case PauseKind::Idle:
        case PauseKind::Wait: break;
        case PauseKind::Polls: return empty_polls_ < pause->count ? pause->count - empty_polls_ : 0;
        case PauseKind::Ticks: {
            const std::int64_t left_ns = ticks_end_ns_ - now_ns;
            // The poll landing exactly on the end must not count as quiet: with 900 ns left and
            // 300 ns polls, 899 / 300 gives 2, and the third passes the pause.
            return left_ns <= 0 ? 0 : static_cast<std::uint64_t>((left_ns - 1) / poll_ns);
        }
    }
    return std::numeric_limits<std::uint64_t>::max();
}

std::int64_t ticks_end_ns(std::int64_t start_ns, std::uint64_t ticks) {
    __extension__ typedef unsigned __int128 Wide;
    // 2^32 - 1 ticks come to about 2^78 here, too much for 64 bits.
    const Wide counts = Wide{ticks} * tick_timer_counts * 1'000'000'000u;
    const Wide ns = (counts + timer_clock_hz - 1) / timer_clock_hz;
    return start_ns + static_cast<std::int64_t>(ns);
}

}  // namespace talwern
