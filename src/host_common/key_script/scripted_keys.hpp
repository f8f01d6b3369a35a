// src/host_common/key_script/scripted_keys.hpp
//
// The keyboard of a scripted run (a headless one, or a link that the page
// plays): the keys of a key script, typed ahead into the keyboard buffer
// except where a pause holds them back.
//
// The script is a row of keys and pauses. The keys up to the first pause
// that has not passed are in the buffer; that pause starts counting at the
// moment the keys before it have all been taken (or discarded), and when its
// condition holds the keys up to the next pause join the buffer:
//   {idle}     a waiting read finds the buffer empty;
//   {polls N}  N reads that do not wait have found nothing;
//   {ticks N}  N clock ticks of virtual time have passed; a waiting read
//              moves the clock on to that moment rather than wait for it.
// Pauses with no keys between them count one after the other, and one
// waiting read can pass several of them.
//
// Once every key is taken and every pause passed the script has run out and
// the keyboard is a redirected input that has ended.
//
// A run cannot get past a pause in two cases, and then it is stopped with
// StuckRun: a waiting read while a {polls N} pause holds the keys (nothing
// polls while the program waits), and 2^32 polls in a row that find
// nothing (a {idle} that never comes, say, because the program polls on a
// page that no poll will ever leave). The limit lies well above the largest
// sweep, 32768 columns of 32767 iterates.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/key_source.hpp"
#include "host_common/key_script/script.hpp"
#include "host_common/key_script/virtual_clock.hpp"

namespace talwern {

// The run cannot go on; the message says which pause held it.
class StuckRun : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class ScriptedKeys : public KeySource {
public:
    static constexpr std::uint64_t stuck_polls = std::uint64_t{1} << 32;

    ScriptedKeys(std::vector<ScriptItem> script, VirtualClock& clock,
                 std::uint64_t stuck_after = stuck_polls);

    KeyRead take_key(Wait wait) override;
    std::uint64_t take_empty_polls(std::uint64_t count) override;
    bool key_waiting() override;
    void discard_keys() override;

    // Called just before StuckRun is thrown, while the program still exists.
    void on_stuck(std::function<void()> hook) { on_stuck_ = std::move(hook); }

    // Whether every key has been taken and every pause passed.
    [[nodiscard]] bool run_out() const { return next_ == script_.size(); }

private:
    [[nodiscard]] bool pause_holds() const { return next_ == gate_ && gate_ < script_.size(); }
    [[nodiscard]] bool pause_has_passed() const;
    void pass_pause();
    void find_gate();
    void arm();
    void settle();
    [[noreturn]] void stuck(const std::string& why);
    [[noreturn]] void stuck_polling();
    KeyRead take_next();
    KeyRead take_waiting();
    KeyRead take_polled();
    [[gnu::noinline]] KeyRead take(Wait wait);  // take_key's body; see there
    void grant_quiet_polls();
    [[nodiscard]] std::uint64_t empty_polls_ahead() const;
    void catch_up();

    std::vector<ScriptItem> script_;
    VirtualClock& clock_;
    std::uint64_t stuck_after_;
    std::function<void()> on_stuck_;

    std::size_t next_ = 0;  // the first item not yet taken
    std::size_t gate_ = 0;  // the first pause at or after next_ (or the end): the buffer is [next_, gate_)

    // How far the pause at gate_ has come since it began counting.
    std::int64_t ticks_end_ns_ = 0;
    std::uint64_t empty_polls_ = 0;
    std::uint64_t polls_in_a_row_ = 0;

    // Polls to come that can neither find a key nor pass a pause nor end
    // the run as stuck, granted by a poll that found nothing: they take the
    // short path, which only counts them down. catch_up() adds the ones
    // taken to the two counters above before anything else reads them.
    std::uint64_t quiet_granted_ = 0;
    std::uint64_t quiet_left_ = 0;
};

}  // namespace talwern
