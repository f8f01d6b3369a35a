// src/backends/web/page_keys.hpp
//
// The page's keyboard buffer and the program's clock on the page.
//
// The program runs on the page's own thread, so none of its reads may block:
// a read that waits gives the page its turn until a key comes, and a sweep,
// which polls once an iterate, gives it back every few milliseconds, long
// enough to compute and short enough that the page draws its frames and
// takes its keys while the diagram grows.
//
// Keys reach the buffer as the user types them (keyboard, key strip,
// command buttons, paste) or from a key script: a link that the page was
// opened with plays at the start of the run, and the navigation core's
// keys (a zoom, a view brought back) are typed when it asks. While a link
// plays, its pauses hold its keys back as talwern-replay's do and the
// program's clock is talwern-replay's virtual one, so the run takes the
// same keys at the same polls and draws the same screen, as fast as the
// program takes them. A key the user types meanwhile ends the playing and
// counts as typed.
//
// Every read is told to the session relay, which writes the keys down as
// key-script text (in which the page hands the session over as a link) and
// tells the navigation core.
#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/host_sound.hpp"
#include "host/key_source.hpp"
#include "host_common/key_script/script.hpp"
#include "host_common/key_script/scripted_keys.hpp"
#include "host_common/key_script/session_recorder.hpp"
#include "host_common/key_script/virtual_clock.hpp"

namespace talwern {

// The page's clock (performance.now()), or while a script plays a virtual
// one from 0, which then goes on in real time from where it stopped.
class PageClock final : public HostClock {
public:
    PageClock();

    std::int64_t now_ns() override;
    void wait_for_player() override;
    void key_prompt_pause() override;

    // Starts virtual time at 0, as a headless run's.
    VirtualClock& go_virtual();
    void go_real();
    [[nodiscard]] bool is_virtual() const { return virtual_.has_value(); }

    // A moment of the program's clock on the page's.
    [[nodiscard]] double page_ms(std::int64_t ns) const;

private:
    [[nodiscard]] std::int64_t real_ns() const;

    const double start_ms_;
    std::int64_t offset_ns_ = 0;  // the program's time minus the real time since the start
    std::optional<VirtualClock> virtual_;
};

// The session as key-script text.
class TextRecorder final : public SessionRecorder {
public:
    [[nodiscard]] const std::string& text() const { return text_; }

private:
    void write(std::string_view text) override { text_ += text; }
    std::string text_;
};

class PageKeys final : public KeySource {
public:
    // `reads` hears every read; `host_keys_typed` hears when the last of
    // the host's keys (or of a link's) has been taken, or the rest of them
    // dropped.
    PageKeys(PageClock& clock, KeyRecorder& reads, std::function<void()> host_keys_typed)
        : clock_(clock), reads_(reads), host_keys_typed_(std::move(host_keys_typed)) {}

    KeyRead take_key(Wait wait) override;
    std::uint64_t take_empty_polls(std::uint64_t count) override;
    // The help page polls until a key comes: it waits for one instead, and
    // costs the page nothing meanwhile.
    void polls_wait_for_key(bool on) override;
    bool key_waiting() override;
    void discard_keys() override;

    // A new run: nothing typed, and `link` (when there is one) playing on
    // the virtual clock.
    void start_run(std::optional<KeyScript> link);
    // Keys that the host types for the user, a gesture's edits or a kept
    // view, played as the user would type them; a key the user types
    // meanwhile drops the rest.
    void play(KeyScript keys);
    [[nodiscard]] bool playing() const { return script_.has_value(); }
    // Whether the keys playing are a link's.
    [[nodiscard]] bool playing_link() const { return script_.has_value() && played_ == Played::Link; }
    // Keys the user typed, one or a paste's many.
    void push(const std::vector<PcKey>& keys);

    // Where the program waits for a key, for the script's pauses.
    void key_prompt_shown(bool shown);

private:
    // Checking the time costs a call out to the page; a sweep polls tens of
    // millions of times a second, and a hundred times as many where its
    // columns were computed ahead, so only every so many polls look: as
    // many again when the last so many took under a millisecond, half as
    // many when they took over a quarter of the turn. At most a few
    // columns' polls: between two polls the sweep may compute a column.
    static constexpr std::uint32_t fewest_polls_between_checks = 4096;
    static constexpr std::uint32_t most_polls_between_checks = 1u << 18;
    static constexpr double slice_ms = 12;

    enum class Played : std::uint8_t { Link, HostKeys };

    KeyRead take_typed(Wait wait);
    KeyRead take_played(Wait wait);
    KeyRead taken(PcKey key, Wait wait);
    void start_playing(KeyScript script, Played played, VirtualClock& clock);
    // Ends the playing; `why` is empty when the script has run out.
    void stop_playing(std::string_view why);
    void count_poll();
    void give_turn_when_due();
    void give_turn();

    PageClock& clock_;
    KeyRecorder& reads_;
    std::function<void()> host_keys_typed_;
    std::optional<ScriptedKeys> script_;
    Played played_ = Played::Link;
    // The host's keys wait on a clock of their own: only a link's pauses
    // count the program's time.
    VirtualClock host_keys_clock_;
    std::deque<PcKey> typed_;
    std::uint64_t empty_polls_ = 0;  // since the last key taken, for the recorder
    std::uint32_t polls_between_checks_ = fewest_polls_between_checks;
    std::uint32_t polls_until_check_ = fewest_polls_between_checks;
    double last_check_ms_ = 0;
    bool polls_wait_ = false;
    bool key_prompt_ = false;
    double turn_start_ms_ = 0;
};

// What pasting a text types: its characters as keys (a line end as Enter,
// a tab as Tab), or none at all and the first character that the PC's
// character set does not have.
struct PastedKeys {
    std::vector<PcKey> keys;
    std::optional<char32_t> refused;
};
[[nodiscard]] PastedKeys keys_of_pasted_text(std::string_view utf8);

}  // namespace talwern
