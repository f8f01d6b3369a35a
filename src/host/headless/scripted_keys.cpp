/*
 * Feeds the program keys from a prepared script in which pauses can stand between the keys. Items
 * from next_ up to gate_ are keys ready to be taken; gate_ is the next pause, or the script's end.
 * When a pause is reached, arm starts its count, settle passes it once it is fulfilled, and
 * find_gate looks for the one after. A run held back for good ends in a StuckRun exception.
 */
#include "host/headless/scripted_keys.hpp"

namespace talwern {

ScriptedKeys::ScriptedKeys(std::vector<ScriptItem> script, VirtualClock& clock, std::uint64_t stuck_after)
    : script_(std::move(script)), clock_(clock), stuck_after_(stuck_after) {
    find_gate();
    if (pause_holds()) arm();
}

// With two keys, a pause and a key from next_ = 0, gate_ becomes 2.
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
        // An idle pause is passed by a waiting read, not by polling.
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

KeyRead ScriptedKeys::take_key(bool wait) {
    if (wait) return take_waiting();
    // A sweep polls once per iteration: this is the path that must stay short.
    clock_.count_poll();
    settle();
    if (next_ < gate_) return take_next();
    if (run_out()) return {KeyStatus::Ended, {}};
    // Counted after settle, so a pause of 3 polls gives three empty answers and the fourth poll
    // takes the key behind it.
    ++empty_polls_;
    if (++polls_in_a_row_ >= stuck_after_) stuck_polling();
    return {KeyStatus::None, {}};
}

void ScriptedKeys::stuck_polling() {
    const ScriptItem& pause = script_[gate_];
    stuck(std::to_string(stuck_after_) + " key polls in a row found nothing while " + describe(pause) +
          " at byte " + std::to_string(pause.offset) + " held the keys back");
}

KeyRead ScriptedKeys::take_waiting() {
    polls_in_a_row_ = 0;
    settle();
    for (;;) {
        if (next_ < gate_) return take_next();
        if (run_out()) return {KeyStatus::Ended, {}};
        const ScriptItem& pause = script_[gate_];
        switch (pause.kind) {
            case ScriptItemKind::Ticks: clock_.advance_to(ticks_end_ns_); break;
            case ScriptItemKind::Polls:
                // stuck throws, so control does not fall into the next case.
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
    settle();
    return next_ < gate_;
}

void ScriptedKeys::discard_keys() {
    // Without this return, a pause already running would be armed again and start its count
    // afresh.
    if (next_ == gate_) return;
    // Keys behind the pause count as not typed yet and stay.
    next_ = gate_;
    if (pause_holds()) arm();
}

}  // namespace talwern
