#include "host_common/key_script/scripted_keys.hpp"

#include <algorithm>
#include <utility>

namespace talwern {

ScriptedKeys::ScriptedKeys(KeyScript script, VirtualClock& clock, std::uint64_t stuck_after)
    : player_(std::move(script), clock.now_ns()), clock_(clock), stuck_after_(stuck_after) {}

void ScriptedKeys::settle() {
    if (player_.settle(clock_.now_ns())) polls_in_a_row_ = 0;
}

void ScriptedKeys::waited(WaitPlace place) {
    if (player_.waited(place, clock_.now_ns())) polls_in_a_row_ = 0;
}

KeyRead ScriptedKeys::take_next() {
    const PcKey key = player_.front();
    player_.key_taken(clock_.now_ns());
    polls_in_a_row_ = 0;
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
    count_empty_polls(quiet_granted_ - quiet_left_);
    quiet_granted_ = quiet_left_ = 0;
}

void ScriptedKeys::count_empty_polls(std::uint64_t count) {
    player_.polls_made(count);
    polls_in_a_row_ += count;
}

KeyRead ScriptedKeys::take_polled() {
    for (;;) {
        catch_up();
        if (polls_wait_) {
            waited(WaitPlace::Elsewhere);
        } else {
            settle();
        }
        if (player_.keys_ready() != 0) return take_next();
        if (run_out()) return {KeyStatus::Ended, {}};
        count_empty_polls(1);
        if (polls_in_a_row_ >= stuck_after_) stuck_polling();
        if (!polls_wait_) {
            grant_quiet_polls();
            return {KeyStatus::None, {}};
        }
        // The help page does nothing but poll until a key comes, so nothing
        // else moves the clock meanwhile: the polls that can only find
        // nothing are made here at once, and then the one after them. A
        // pause that never passes there ends the run in one go, not after
        // 2^32 calls.
        const std::uint64_t quiet = empty_polls_ahead();
        clock_.count_polls(quiet);
        count_empty_polls(quiet);
        clock_.count_poll();
    }
}

// How many of the next polls would find nothing and do nothing but count,
// with the counters caught up and the pauses settled: none while a key is
// in the buffer or once the script has run out; else the polls before the
// one that ends the pause's hold or the run as stuck. A {polls N} pause
// lets a key through at the poll after its Nth empty one; a {ticks N}
// pause at the first poll whose microsecond reaches its end, as far as
// polls alone move the clock; a stuck run ends at the 2^32nd poll in a row.
std::uint64_t ScriptedKeys::empty_polls_ahead() const {
    if (player_.keys_ready() != 0 || run_out()) return 0;
    const std::uint64_t before_stuck = stuck_after_ - polls_in_a_row_ - 1;
    return std::min(before_stuck, player_.quiet_polls(clock_.now_ns(), VirtualClock::poll_ns));
}

// After a poll that found nothing: the polls to come that take the short
// path. A {ticks N} pause gets none, since the clock moves with more than
// polls between two of them (a tone's wait, for one).
void ScriptedKeys::grant_quiet_polls() {
    quiet_granted_ = player_.holding()->kind == PauseKind::Ticks ? 0 : empty_polls_ahead();
    quiet_left_ = quiet_granted_;
}

std::uint64_t ScriptedKeys::take_empty_polls(std::uint64_t count) {
    catch_up();
    settle();
    const std::uint64_t made = std::min(count, empty_polls_ahead());
    clock_.count_polls(made);
    count_empty_polls(made);
    return made;
}

void ScriptedKeys::stuck_polling() {
    const Pause& pause = *player_.holding();
    stuck(std::to_string(stuck_after_) + " key polls in a row found nothing while " + describe(pause) +
          " at byte " + std::to_string(pause.offset) + " held the keys back");
}

void ScriptedKeys::stuck_waiting(const Pause& pause) {
    const std::string held = describe(pause) + " at byte " + std::to_string(pause.offset);
    if (pause.kind == PauseKind::Idle) {
        stuck("the program waits for a key at the key prompt while " + held +
              " holds the keys back: {idle} waits for the line editor, {wait} for any wait");
    }
    stuck("the program waits for a key while " + held +
          " holds the keys back, and nothing polls while it waits");
}

KeyRead ScriptedKeys::take_waiting() {
    catch_up();
    polls_in_a_row_ = 0;
    const WaitPlace place = key_prompt_ ? WaitPlace::Elsewhere : WaitPlace::LineEditor;
    for (;;) {
        waited(place);
        if (player_.keys_ready() != 0) return take_next();
        if (run_out()) return {KeyStatus::Ended, {}};
        const Pause& pause = *player_.holding();
        if (pause.kind != PauseKind::Ticks) stuck_waiting(pause);
        clock_.advance_to(player_.ticks_end_ns());
    }
}

bool ScriptedKeys::key_waiting() {
    catch_up();
    settle();
    return player_.keys_ready() != 0;
}

void ScriptedKeys::discard_keys() {
    catch_up();
    player_.keys_discarded(clock_.now_ns());
}

void ScriptedKeys::polls_wait_for_key(bool on) {
    catch_up();
    polls_wait_ = on;
}

}  // namespace talwern
