#include "host_common/key_script/scripted_keys.hpp"

#include <algorithm>

namespace talwern {

ScriptedKeys::ScriptedKeys(std::vector<ScriptItem> script, VirtualClock& clock, std::uint64_t stuck_after)
    : script_(std::move(script)), clock_(clock), stuck_after_(stuck_after) {
    find_gate();
    if (pause_holds()) arm();
}

void ScriptedKeys::find_gate() {
    gate_ = next_;
    while (gate_ < script_.size() && script_[gate_].kind == ScriptItemKind::Key) ++gate_;
}

void ScriptedKeys::arm() {
    const ScriptItem& pause = script_[gate_];
    empty_polls_ = 0;
    ticks_end_ns_ = pause.kind == ScriptItemKind::Ticks ? ticks_end_ns(clock_.now_ns(), pause.count) : 0;
}

bool ScriptedKeys::pause_has_passed() const {
    const ScriptItem& pause = script_[gate_];
    switch (pause.kind) {
        case ScriptItemKind::Polls: return empty_polls_ >= pause.count;
        case ScriptItemKind::Ticks: return clock_.now_ns() >= ticks_end_ns_;
        case ScriptItemKind::Idle:
        case ScriptItemKind::Key: break;
    }
    return false;
}

void ScriptedKeys::pass_pause() {
    next_ = gate_ + 1;
    find_gate();
    polls_in_a_row_ = 0;
    if (pause_holds()) arm();
}

void ScriptedKeys::settle() {
    while (pause_holds() && pause_has_passed()) pass_pause();
}

KeyRead ScriptedKeys::take_next() {
    const PcKey key = script_[next_].key;
    ++next_;
    polls_in_a_row_ = 0;
    if (pause_holds()) arm();
    return {KeyStatus::Key, key};
}

void ScriptedKeys::stuck(const std::string& why) {
    if (on_stuck_) on_stuck_();
    throw StuckRun(why);
}

// A sweep polls once per iteration: this is the path that must stay short.
// GCC builds the three-byte KeyRead on the stack when a virtual function
// itself returns it from several paths; from a plain member it returns it
// in a register, so the override only hands over.
KeyRead ScriptedKeys::take_key(Wait wait) { return take(wait); }

KeyRead ScriptedKeys::take(Wait wait) {
    if (wait == Wait::Yes) return take_waiting();
    clock_.count_poll();
    if (quiet_left_ != 0) [[likely]] {
        --quiet_left_;
        return {KeyStatus::None, {}};
    }
    return take_polled();
}

void ScriptedKeys::catch_up() {
    const std::uint64_t taken = quiet_granted_ - quiet_left_;
    empty_polls_ += taken;
    polls_in_a_row_ += taken;
    quiet_granted_ = quiet_left_ = 0;
}

KeyRead ScriptedKeys::take_polled() {
    catch_up();
    settle();
    if (next_ < gate_) return take_next();
    if (run_out()) return {KeyStatus::Ended, {}};
    ++empty_polls_;
    if (++polls_in_a_row_ >= stuck_after_) stuck_polling();
    grant_quiet_polls();
    return {KeyStatus::None, {}};
}

// How many of the next polls would find nothing and do nothing but count,
// with the counters caught up and the pauses settled: none while a key is
// in the buffer or once the script has run out; else the polls before the
// one that ends the pause's hold or the run as stuck. A {polls N} pause
// lets a key through at the poll after its Nth empty one; a {ticks N}
// pause at the first poll whose microsecond reaches its end, as far as
// polls alone move the clock; a stuck run ends at the 2^32nd poll in a row.
std::uint64_t ScriptedKeys::empty_polls_ahead() const {
    if (next_ < gate_ || run_out()) return 0;
    const ScriptItem& pause = script_[gate_];
    const std::uint64_t before_stuck = stuck_after_ - polls_in_a_row_ - 1;
    switch (pause.kind) {
        case ScriptItemKind::Idle: return before_stuck;
        case ScriptItemKind::Polls:
            return empty_polls_ < pause.count ? std::min(before_stuck, pause.count - empty_polls_) : 0;
        case ScriptItemKind::Ticks: {
            const std::int64_t left_ns = ticks_end_ns_ - clock_.now_ns();
            if (left_ns <= 0) return 0;
            const auto quiet = static_cast<std::uint64_t>((left_ns - 1) / VirtualClock::poll_ns);
            return std::min(before_stuck, quiet);
        }
        case ScriptItemKind::Key: break;
    }
    return 0;
}

// After a poll that found nothing: the polls to come that take the short
// path. A {ticks N} pause gets none, since the clock moves with more than
// polls between two of them (a tone's wait, for one).
void ScriptedKeys::grant_quiet_polls() {
    quiet_granted_ = script_[gate_].kind == ScriptItemKind::Ticks ? 0 : empty_polls_ahead();
    quiet_left_ = quiet_granted_;
}

std::uint64_t ScriptedKeys::take_empty_polls(std::uint64_t count) {
    catch_up();
    settle();
    const std::uint64_t made = std::min(count, empty_polls_ahead());
    clock_.count_polls(made);
    empty_polls_ += made;
    polls_in_a_row_ += made;
    return made;
}

void ScriptedKeys::stuck_polling() {
    const ScriptItem& pause = script_[gate_];
    stuck(std::to_string(stuck_after_) + " key polls in a row found nothing while " + describe(pause) +
          " at byte " + std::to_string(pause.offset) + " held the keys back");
}

KeyRead ScriptedKeys::take_waiting() {
    catch_up();
    polls_in_a_row_ = 0;
    settle();
    for (;;) {
        if (next_ < gate_) return take_next();
        if (run_out()) return {KeyStatus::Ended, {}};
        const ScriptItem& pause = script_[gate_];
        switch (pause.kind) {
            case ScriptItemKind::Ticks: clock_.advance_to(ticks_end_ns_); break;
            case ScriptItemKind::Polls:
                stuck("the program waits for a key while " + describe(pause) + " at byte " +
                      std::to_string(pause.offset) +
                      " holds the keys back, and nothing polls while it waits");
            case ScriptItemKind::Idle:
            case ScriptItemKind::Key: break;
        }
        pass_pause();
        settle();
    }
}

bool ScriptedKeys::key_waiting() {
    catch_up();
    settle();
    return next_ < gate_;
}

void ScriptedKeys::discard_keys() {
    catch_up();
    if (next_ == gate_) return;
    next_ = gate_;
    if (pause_holds()) arm();
}

}  // namespace talwern
