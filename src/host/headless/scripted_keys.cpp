#include "host/headless/scripted_keys.hpp"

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
KeyRead ScriptedKeys::take_key(bool wait) { return take(wait); }

KeyRead ScriptedKeys::take(bool wait) {
    if (wait) return take_waiting();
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

// How many of the next polls would do nothing but count: the buffer is
// empty, and a {polls N} pause passes only at the poll after its Nth empty
// one, a stuck run only at the billionth poll in a row; a {ticks N} pause
// depends on the clock, which more than polls move, so it gets none.
void ScriptedKeys::grant_quiet_polls() {
    const ScriptItem& pause = script_[gate_];
    const std::uint64_t before_stuck = stuck_after_ - polls_in_a_row_ - 1;
    switch (pause.kind) {
        case ScriptItemKind::Idle: quiet_granted_ = before_stuck; break;
        case ScriptItemKind::Polls:
            quiet_granted_ =
                empty_polls_ < pause.count ? std::min(before_stuck, pause.count - empty_polls_) : 0;
            break;
        case ScriptItemKind::Ticks:
        case ScriptItemKind::Key: quiet_granted_ = 0; break;
    }
    quiet_left_ = quiet_granted_;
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
