/*
 * Feeds the program's key reads from a buffer of typed keys or from a playing script, on the one
 * thread it shares with the page. take_key picks the source. A read may yield to the page, and
 * push or play can change the source meanwhile, so take_typed and take_played look at script_
 * again afterwards and hand the read to each other. A key from either leaves through taken, which
 * reports it with the empty polls before it. PageClock runs on virtual time while a link plays,
 * until stop_playing or start_run returns it to real time.
 */
#include "backends/web/page_keys.hpp"

#include <emscripten.h>

#include <algorithm>

#include "backends/web/page_calls.hpp"
#include "host_common/pc_keys/keymap.hpp"

namespace talwern {

namespace {

double now_ms() { return emscripten_get_now(); }

}  // namespace

// --- the clock -------------------------------------------------------------------

PageClock::PageClock() : start_ms_(now_ms()) {}

std::int64_t PageClock::real_ns() const { return static_cast<std::int64_t>((now_ms() - start_ms_) * 1e6); }

std::int64_t PageClock::now_ns() { return virtual_ ? virtual_->now_ns() : real_ns() + offset_ns_; }

void PageClock::wait_for_player() {
    if (virtual_) {
        virtual_->wait_for_player();
    } else {
        page_calls::sleep(1);
    }
}

void PageClock::key_prompt_pause() {
    if (virtual_) {
        virtual_->key_prompt_pause();
    } else {
        page_calls::sleep(200);
    }
}

VirtualClock& PageClock::go_virtual() { return virtual_.emplace(); }

// Sets the offset so that time goes on without a jump: with the virtual clock at 5 s and 2 s of
// real time gone, it becomes 3 s and now_ns continues from 5 s. On a clock already real it does
// nothing, which keeps the earlier offset.
void PageClock::go_real() {
    if (!virtual_) return;
    offset_ns_ = virtual_->now_ns() - real_ns();
    virtual_.reset();
}

// The reverse of now_ns in real time: with an offset of 3 s, the program's 5 s is 2000 ms after
// start_ms_.
double PageClock::page_ms(std::int64_t ns) const {
    return start_ms_ + static_cast<double>(ns - offset_ns_) / 1e6;
}

// --- the keys ----------------------------------------------------------------------

void PageKeys::start_run(std::optional<KeyScript> link) {
    // Dropped without stop_playing, so neither link_done nor host_keys_typed_ is called, and
    // dropped before go_real destroys the virtual clock that a link's script was started on.
    script_.reset();
    clock_.go_real();
    typed_.clear();
    empty_polls_ = 0;
    polls_wait_ = key_prompt_ = false;
    turn_start_ms_ = now_ms();
    if (link) start_playing(std::move(*link), Played::Link, clock_.go_virtual());
}

void PageKeys::play(KeyScript keys) {
    host_keys_clock_ = VirtualClock{};
    start_playing(std::move(keys), Played::HostKeys, host_keys_clock_);
    // A program that waits for a key takes them now.
    page_calls::key_pushed();
}

void PageKeys::start_playing(KeyScript script, Played played, VirtualClock& clock) {
    script_.emplace(std::move(script), clock);
    // The program may already be waiting at a prompt when play is called, so the new script is
    // told the state kept from earlier calls.
    script_->polls_wait_for_key(polls_wait_);
    script_->key_prompt_shown(key_prompt_);
    played_ = played;
}

void PageKeys::push(const std::vector<PcKey>& keys) {
    if (keys.empty()) return;
    if (script_) stop_playing("a key was typed while it played; the rest of it was left out");
    typed_.insert(typed_.end(), keys.begin(), keys.end());
    page_calls::key_pushed();
}

void PageKeys::polls_wait_for_key(bool on) {
    polls_wait_ = on;
    if (script_) script_->polls_wait_for_key(on);
}

void PageKeys::key_prompt_shown(bool shown) {
    key_prompt_ = shown;
    if (script_) script_->key_prompt_shown(shown);
}

KeyRead PageKeys::take_key(Wait wait) { return script_ ? take_played(wait) : take_typed(wait); }

KeyRead PageKeys::take_typed(Wait wait) {
    if (wait == Wait::Yes || polls_wait_) {
        // The count is passed on but not cleared: taken clears it once a key comes.
        if (typed_.empty() && wait == Wait::Yes) reads_.waiting(empty_polls_);
        // play wakes this wait without typing anything, so the loop tests both sources.
        if (typed_.empty() && !script_) {
            while (typed_.empty() && !script_) page_calls::wait_for_key(0);
            turn_start_ms_ = now_ms();
        } else {
            // Keys typed ahead, as a paste types them, are taken as a
            // link's are: however many wait, the page has its turn every
            // slice.
            give_turn_when_due();
        }
        if (script_) return take_played(wait);
    } else {
        count_poll();
    }
    if (typed_.empty()) {
        ++empty_polls_;
        return {KeyStatus::None, {}};
    }
    const PcKey key = typed_.front();
    typed_.pop_front();
    return taken(key, wait);
}

// The script's own rules decide what a read finds; its end, or a pause
// that can never pass, hands the keyboard back to the user.
KeyRead PageKeys::take_played(Wait wait) {
    if (wait == Wait::No) {
        count_poll();
    } else {
        give_turn_when_due();
    }
    if (!script_) return take_typed(wait);  // a key typed meanwhile ended the playing
    try {
        if (wait == Wait::Yes && !script_->key_waiting()) reads_.waiting(empty_polls_);
        const KeyRead read = script_->take_key(wait);
        // The read is a copy, so its key outlives the script that stop_playing destroys.
        if (read.status == KeyStatus::Key) {
            // The script's last key: what follows is the user's.
            if (script_->run_out()) stop_playing({});
            return taken(read.key, wait);
        }
        if (read.status == KeyStatus::None) {
            ++empty_polls_;
            return read;
        }
        // Neither a key nor an empty poll: the playing ends, and the same read goes on to the
        // typed keys below.
        stop_playing({});
    } catch (const StuckRun& stuck) {
        stop_playing(stuck.what());
    }
    return take_typed(wait);
}

KeyRead PageKeys::taken(PcKey key, Wait wait) {
    reads_.key_taken(key, wait, empty_polls_);
    empty_polls_ = 0;
    return {KeyStatus::Key, key};
}

// Nothing is typed between the program's turns, so the polls up to the
// next look at the time find nothing; a script says itself how many of
// its polls do.
std::uint64_t PageKeys::take_empty_polls(std::uint64_t count) {
    // Leaves at least one poll before the next check, so that take_key makes the check itself and
    // the counter never reaches zero here. With 4096 left and 10000 asked for, 4095 are allowed.
    // Typed keys waiting give 0, and the caller must poll for them.
    if (polls_until_check_ <= 1) return 0;
    const std::uint64_t allowed = std::min<std::uint64_t>(count, polls_until_check_ - 1);
    std::uint64_t made = 0;
    if (script_) {
        made = script_->take_empty_polls(allowed);
    } else if (typed_.empty()) {
        made = allowed;
    }
    polls_until_check_ -= static_cast<std::uint32_t>(made);
    empty_polls_ += made;
    return made;
}

bool PageKeys::key_waiting() {
    const bool waiting = script_ ? script_->key_waiting() : !typed_.empty();
    if (!waiting) reads_.found_none_waiting();
    return waiting;
}

void PageKeys::discard_keys() {
    reads_.discarded();
    if (script_) script_->discard_keys();
    typed_.clear();
}

void PageKeys::stop_playing(std::string_view why) {
    // Reset first, so that playing() is already false in the calls below, and a script started
    // from host_keys_typed_ is not wiped out.
    script_.reset();
    if (played_ == Played::Link) {
        clock_.go_real();
        page_calls::link_done(why);
    }
    host_keys_typed_();
}

void PageKeys::count_poll() {
    if (--polls_until_check_ != 0) return;
    const double now = now_ms();
    const double since = now - last_check_ms_;
    // Starting from 4096, six quick rounds reach the upper limit of 262144. A round of over 3 ms
    // halves the number again, down to 4096 at the least.
    if (since < 1 && polls_between_checks_ < most_polls_between_checks) polls_between_checks_ *= 2;
    if (since > slice_ms / 4 && polls_between_checks_ > fewest_polls_between_checks)
        polls_between_checks_ /= 2;
    polls_until_check_ = polls_between_checks_;
    last_check_ms_ = now;
    give_turn_when_due();
}

void PageKeys::give_turn_when_due() {
    if (now_ms() - turn_start_ms_ >= slice_ms) give_turn();
}

// Both times are taken after the page is done, so its work counts neither towards the program's
// slice nor towards the pace of the polls.
void PageKeys::give_turn() {
    page_calls::yield();
    turn_start_ms_ = now_ms();
    last_check_ms_ = turn_start_ms_;
}

// --- pasted text -------------------------------------------------------------------

PastedKeys keys_of_pasted_text(std::string_view utf8) {
    PastedKeys pasted;
    std::size_t at = 0;
    while (at < utf8.size()) {
        const long point = next_code_point(utf8, at);
        if (point == '\r' || point == '\n') {
            // A line end of any system is one Enter.
            if (point == '\r' && at < utf8.size() && utf8[at] == '\n') ++at;
            pasted.keys.push_back(key_of_byte('\r'));
            continue;
        }
        // Tab bypasses the character set lookup, and a malformed sequence (a negative point) is
        // refused as U+FFFD.
        const int code = point == '\t' ? '\t' : point < 0 ? -1 : cp437_code(static_cast<char32_t>(point));
        if (code < 0) {
            // One refused character drops the keys already gathered, so a paste is typed whole or
            // not at all.
            pasted.keys.clear();
            pasted.refused = point < 0 ? U'\uFFFD' : static_cast<char32_t>(point);
            return pasted;
        }
        pasted.keys.push_back(key_of_byte(static_cast<std::uint8_t>(code)));
    }
    return pasted;
}

}  // namespace talwern
