// src/host_common/key_script/scripted_keys.hpp
//
// The keyboard of a scripted run (a headless one, or a link that the page
// plays): the keys of a key script, typed ahead into the keyboard buffer
// except where a pause holds them back (the script's player says which), on
// the virtual clock. A waiting read moves the clock on to the end of a
// {ticks N} pause rather than wait for it. The host tells it where the
// program waits: in the line editor, unless the key prompt is shown or the
// help page polls for its key.
//
// Once every key is taken and every pause passed the script has run out and
// the keyboard is a redirected input that has ended.
//
// A run cannot get past a pause in two cases, and then it is stopped with
// StuckRun: a waiting read that no pause holding the keys lets through
// ({polls N}, which nothing makes while the program waits, or {idle} at the
// key prompt), and 2^32 polls in a row that find nothing (a {idle} that
// never comes, say, because the program polls on a page that no poll will
// ever leave). The limit lies well above the largest sweep, 32768 columns
// of 32767 iterates.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

#include "host/key_source.hpp"
#include "host_common/key_script/player.hpp"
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

    ScriptedKeys(KeyScript script, VirtualClock& clock, std::uint64_t stuck_after = stuck_polls);

    KeyRead take_key(Wait wait) override;
    std::uint64_t take_empty_polls(std::uint64_t count) override;
    bool key_waiting() override;
    void discard_keys() override;
    // While the help page polls for its key: each poll is a wait for {wait},
    // and the polls that can only find nothing are made at once.
    void polls_wait_for_key(bool on) override;

    // While the key prompt waits for its key, its waiting read is no line
    // editor's.
    void key_prompt_shown(bool shown) { key_prompt_ = shown; }

    // Called just before StuckRun is thrown, while the program still exists.
    void on_stuck(std::function<void()> hook) { on_stuck_ = std::move(hook); }

    // Whether every key has been taken and every pause passed.
    [[nodiscard]] bool run_out() const { return player_.run_out(); }

private:
    [[noreturn]] void stuck(const std::string& why);
    [[noreturn]] void stuck_polling();
    [[noreturn]] void stuck_waiting(const Pause& pause);
    KeyRead take_next();
    KeyRead take_waiting();
    KeyRead take_polled();
    [[gnu::noinline]] KeyRead take(Wait wait);  // take_key's body; see there
    void settle();
    void waited(WaitPlace place);
    void grant_quiet_polls();
    [[nodiscard]] std::uint64_t empty_polls_ahead() const;
    void count_empty_polls(std::uint64_t count);
    void catch_up();

    ScriptPlayer player_;
    VirtualClock& clock_;
    std::uint64_t stuck_after_;
    std::function<void()> on_stuck_;
    bool key_prompt_ = false;
    bool polls_wait_ = false;

    // Polls that found nothing since a key was taken, a pause passed or a
    // read waited.
    std::uint64_t polls_in_a_row_ = 0;

    // Polls to come that can neither find a key nor pass a pause nor end
    // the run as stuck, granted by a poll that found nothing: they take the
    // short path, which only counts them down. catch_up() counts the ones
    // taken before anything else reads the counts.
    std::uint64_t quiet_granted_ = 0;
    std::uint64_t quiet_left_ = 0;
};

}  // namespace talwern
