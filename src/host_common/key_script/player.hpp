// src/host_common/key_script/player.hpp
//
// A key script played against a running program: which keys may be typed
// now, given what the host has seen the program do. Every host that plays a
// script (the headless runner, a window playing a recording) drives one and
// types what it says; the player itself reads no clock and takes no key.
//
// The keys of the script are typed ahead: the keys up to the first pause
// that has not passed are in the keyboard buffer. That pause starts counting
// at the moment the keys before it have all been taken (or discarded), and
// when its condition holds the keys up to the next pause join the buffer:
//   {idle}     the line editor waits for a key and none is waiting;
//   {wait}     the program waits for a key in any way and none is waiting;
//   {polls N}  N key polls have found nothing;
//   {ticks N}  N clock ticks have passed.
// Pauses with no keys between them count one after the other, and one event
// can pass several of them.
#pragma once
#include <cstddef>
#include <cstdint>

#include "host/key_source.hpp"
#include "host_common/key_script/script.hpp"

namespace talwern {

// Where a read that waits for a key waits: in the line editor, for a line,
// or anywhere else (the help page, the key prompt).
enum class WaitPlace : std::uint8_t { LineEditor, Elsewhere };

class ScriptPlayer {
public:
    ScriptPlayer(KeyScript script, std::int64_t now_ns);

    // What may be typed now: this many keys, the first of them front().
    [[nodiscard]] std::size_t keys_ready() const { return gate_key() - next_key_; }
    [[nodiscard]] PcKey front() const { return script_.keys()[next_key_]; }
    // The pause that holds the keys back: none while keys are ready, and
    // none once the script has run out.
    [[nodiscard]] const Pause* holding() const {
        return keys_ready() == 0 && next_pause_ < script_.pauses().size() ? &script_.pauses()[next_pause_]
                                                                          : nullptr;
    }
    // Every key taken and every pause passed.
    [[nodiscard]] bool run_out() const {
        return next_key_ == script_.keys().size() && next_pause_ == script_.pauses().size();
    }

    // What the host saw, with the time on its clock; settle() and waited()
    // tell whether a pause passed.
    //
    // The program took front().
    void key_taken(std::int64_t now_ns);
    // The program dropped the keys typed so far: those ready go.
    void keys_discarded(std::int64_t now_ns);
    // `count` key polls found nothing; settle() passes what they let through.
    void polls_made(std::uint64_t count) { empty_polls_ += count; }
    // Passes the pauses whose polls have been made or whose time has come.
    bool settle(std::int64_t now_ns);
    // A read that waits found no key waiting (the help page's polls count
    // as one, since the page does nothing but wait for a key): passes
    // {idle} in the line editor and {wait} anywhere, and whatever settles.
    bool waited(WaitPlace place, std::int64_t now_ns);

    // Where the {ticks N} pause that holds ends, on the host's clock.
    [[nodiscard]] std::int64_t ticks_end_ns() const { return ticks_end_ns_; }
    // How many of the next polls, each `poll_ns` on the host's clock, can
    // only find nothing while the pause that holds stays: all of them
    // (UINT64_MAX) for {idle} and {wait}, those before the poll that passes
    // {polls N} or reaches the end of {ticks N}, none when nothing holds.
    [[nodiscard]] std::uint64_t quiet_polls(std::int64_t now_ns, std::int64_t poll_ns) const;

private:
    [[nodiscard]] std::size_t gate_key() const {
        return next_pause_ < script_.pauses().size() ? script_.pauses()[next_pause_].keys_before
                                                     : script_.keys().size();
    }
    [[nodiscard]] bool has_passed(const Pause& pause, std::int64_t now_ns) const;
    void pass(std::int64_t now_ns);
    void arm(std::int64_t now_ns);

    KeyScript script_;
    std::size_t next_key_ = 0;    // the first key not yet taken
    std::size_t next_pause_ = 0;  // the first pause not yet passed

    // How far the pause that holds has come since it began counting.
    std::uint64_t empty_polls_ = 0;
    std::int64_t ticks_end_ns_ = 0;
};

// The first whole nanosecond at which `ticks` system ticks (65536 timer
// counts each) have passed since `start_ns`.
[[nodiscard]] std::int64_t ticks_end_ns(std::int64_t start_ns, std::uint64_t ticks);

}  // namespace talwern
