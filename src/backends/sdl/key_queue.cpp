/*
 * Carries keys from a receiving thread to the program's thread: push fills a deque under the mutex
 * and take_key empties it, with a playing script's keys going first. State changes that matter to
 * polls are folded by publish into one atomic word, so a poll that reads zero returns without
 * locking. One condition variable serves both directions, the program waiting for keys and the
 * reader waiting for room. InputReader feeds the queue from a file descriptor; its destructor
 * closes the queue before it wakes and joins the thread.
 */
#include "backends/sdl/key_queue.hpp"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <utility>

#include "host_common/key_script/session_recorder.hpp"

namespace talwern {

namespace {

// Counts keys in the queue, not bytes read. With 512 queued, run may hold another 512 bytes in its
// buffer, so about 1024 can have left the descriptor before the program takes them.
constexpr std::size_t read_ahead_keys = 512;

}  // namespace

void KeyQueue::publish() {
    const std::size_t count = keys_.size();
    // The count is capped because a larger one would spill into the flags: 2^28 keys would read as
    // playing_bit.
    std::uint32_t state = count > count_mask ? count_mask : static_cast<std::uint32_t>(count);
    if (ended_) state |= ended_bit;
    if (closed_) state |= closed_bit;
    if (polls_wait_) state |= polls_wait_bit;
    if (player_) state |= playing_bit;
    state_.store(state, std::memory_order_release);
}

// Zero means no key, no end, no close, no script and no waiting polls, so None is the whole
// answer. A read with Wait::Yes skips this test, since it may have to block.
KeyRead KeyQueue::take_key(Wait wait) {
    if (wait == Wait::No && state_.load(std::memory_order_acquire) == 0) [[likely]] {
        ++empty_polls_;
        return {KeyStatus::None, {}};
    }
    return take_slowly(wait);
}

KeyRead KeyQueue::take_slowly(Wait wait) {
    std::unique_lock lock(mutex_);
    // The order of the tests is the rule: closed beats a script, a script beats typed keys, and
    // typed keys beat the end, so keys queued before end_input are still delivered. Each wake-up
    // runs through all of them again.
    for (;;) {
        if (closed_) {
            if (recorder_ != nullptr) recorder_->closed(empty_polls_);
            return {KeyStatus::Closed, {}};
        }
        if (player_) {
            PcKey key;
            const Played played = take_played(lock, wait, key);
            if (played == Played::Key) {
                // Recorder and poll count belong to the program's thread, so the lock is let go
                // before taken uses them.
                lock.unlock();
                return taken(key, wait);
            }
            if (played == Played::None) return {KeyStatus::None, {}};
            continue;
        }
        if (!keys_.empty()) {
            const PcKey key = keys_.front();
            keys_.pop_front();
            publish();
            // A reader blocked in wait_for_room sleeps on the same condition variable and may now
            // have room.
            changed_.notify_all();
            lock.unlock();
            return taken(key, wait);
        }
        if (ended_) return {KeyStatus::Ended, {}};
        if (wait == Wait::No && !polls_wait_) {
            ++empty_polls_;
            return {KeyStatus::None, {}};
        }
        if (wait == Wait::Yes && recorder_ != nullptr) recorder_->waiting(empty_polls_);
        changed_.wait(lock);
    }
}

KeyQueue::Played KeyQueue::take_played(std::unique_lock<std::mutex>& lock, Wait wait, PcKey& key) {
    // This reference points into player_, which next_script destroys or replaces, so each path
    // that calls next_script returns without using it again.
    ScriptPlayer& player = *player_;
    const std::int64_t now = clock_->elapsed_ns();
    const auto take = [&] {
        key = player.front();
        player.key_taken(now);
        if (player.run_out()) next_script();
        return Played::Key;
    };
    player.settle(now);
    if (player.keys_ready() != 0) return take();
    // The help page does nothing but wait for its key, and so counts as a wait.
    if (wait == Wait::Yes || polls_wait_) {
        if (wait == Wait::Yes && recorder_ != nullptr) recorder_->waiting(empty_polls_);
        // Just a real wait outside the key prompt counts as the line editor's; a poll that blocks
        // counts as elsewhere.
        player.waited(key_prompt_ || wait == Wait::No ? WaitPlace::Elsewhere : WaitPlace::LineEditor, now);
        if (player.keys_ready() != 0) return take();
    }
    if (player.run_out()) {
        next_script();
        return Played::Over;
    }
    // With no key ready and the script not run out, a pause must be what holds it.
    const Pause& pause = *player.holding();
    if (wait == Wait::No && !polls_wait_) {
        player.polls_made(1);
        ++empty_polls_;
        return Played::None;
    }
    if (pause.kind == PauseKind::Ticks) {
        // The pause's end is on the program's clock, so the time left is added to the steady
        // clock: an end at 500 ms seen at 380 ms waits 120 ms. A close or a new key may wake it
        // sooner; Over then sends take_slowly round its loop to look again.
        changed_.wait_until(
            lock, std::chrono::steady_clock::now() + std::chrono::nanoseconds(player.ticks_end_ns() - now));
        return Played::Over;
    }
    // Nothing polls while the program waits: the pause never passes.
    given_up_ = true;
    // The scripts queued behind go too, so next_script finds none, clears the playing bit and
    // leaves the keyboard to the typed keys.
    scripts_.clear();
    next_script();
    return Played::Over;
}

std::uint64_t KeyQueue::take_played_empty_polls(std::uint64_t count) {
    const std::lock_guard lock(mutex_);
    // The caller read the state word without the lock, so a close may have come since; the flags
    // are tested again here.
    if (!player_ || closed_ || polls_wait_) return 0;
    const std::int64_t now = clock_->elapsed_ns();
    player_->settle(now);
    const Pause* pause = player_->holding();
    // A {ticks N} pause passes with time, which only a poll of its own looks at.
    if (pause == nullptr || pause->kind == PauseKind::Ticks) return 0;
    // Asked for 1000 polls when the pause lets 300 pass, this counts and returns 300.
    const std::uint64_t made = std::min(count, player_->quiet_polls(now, 1));
    player_->polls_made(made);
    empty_polls_ += made;
    return made;
}

void KeyQueue::next_script() {
    player_.reset();
    if (!scripts_.empty()) {
        player_.emplace(std::move(scripts_.front()), clock_->elapsed_ns());
        scripts_.pop_front();
    }
    publish();
    changed_.notify_all();
}

void KeyQueue::play(KeyScript script, const ProgramClock& clock) {
    const std::lock_guard lock(mutex_);
    clock_ = &clock;
    // The playing bit is already set and no reader gains a key, so queueing a script needs neither
    // publish nor notify.
    if (player_) {
        scripts_.push_back(std::move(script));
        return;
    }
    player_.emplace(std::move(script), clock.elapsed_ns());
    publish();
    changed_.notify_all();
}

bool KeyQueue::take_given_up() {
    const std::lock_guard lock(mutex_);
    return std::exchange(given_up_, false);
}

void KeyQueue::key_prompt_shown(bool shown) {
    const std::lock_guard lock(mutex_);
    key_prompt_ = shown;
}

KeyRead KeyQueue::taken(PcKey key, Wait wait) {
    if (recorder_ != nullptr) recorder_->key_taken(key, wait, empty_polls_);
    // The recorder has just been given the count, so the next key starts from zero.
    empty_polls_ = 0;
    return {KeyStatus::Key, key};
}

bool KeyQueue::key_waiting() {
    const std::uint32_t state = state_.load(std::memory_order_acquire);
    bool waiting = (state & closed_bit) == 0 && (state & count_mask) != 0;
    if ((state & playing_bit) != 0) {
        // Only the script's keys: the typed ones wait behind it.
        const std::lock_guard lock(mutex_);
        // The script may have changed between the load and the lock. With three typed keys queued
        // behind a paused script, the count alone would say yes; keys_ready, being 0, makes it no.
        if (player_) {
            player_->settle(clock_->elapsed_ns());
            waiting = !closed_ && player_->keys_ready() != 0;
        }
    }
    if (!waiting && recorder_ != nullptr) recorder_->found_none_waiting();
    return waiting;
}

void KeyQueue::discard_keys() {
    if (recorder_ != nullptr) recorder_->discarded();
    const std::lock_guard lock(mutex_);
    // The script's player is told of the flush even when the queue keeps its input.
    if (player_) player_->keys_discarded(clock_->elapsed_ns());
    if (discard_ == Discard::KeepsInput) return;
    keys_.clear();
    publish();
    changed_.notify_all();
}

void KeyQueue::polls_wait_for_key(bool on) {
    const std::lock_guard lock(mutex_);
    polls_wait_ = on;
    // The bit makes the word non-zero, which sends the polls past take_key's short path to
    // take_slowly, where they can block.
    publish();
}

void KeyQueue::push(PcKey key) {
    const std::lock_guard lock(mutex_);
    if (closed_ || ended_) return;
    keys_.push_back(key);
    publish();
    changed_.notify_all();
}

void KeyQueue::end_input() {
    const std::lock_guard lock(mutex_);
    ended_ = true;
    publish();
    changed_.notify_all();
}

bool KeyQueue::wait_for_room(std::size_t limit) {
    std::unique_lock lock(mutex_);
    // Room is tested, not reserved: the lock is released before the push, so the limit holds
    // exactly with one pushing thread.
    changed_.wait(lock, [&] { return closed_ || keys_.size() < limit; });
    return !closed_;
}

void KeyQueue::close() {
    const std::lock_guard lock(mutex_);
    closed_ = true;
    publish();
    changed_.notify_all();
}

std::optional<PcKey> key_for_input_byte(std::uint8_t byte) {
    switch (byte) {
        // A line ending of CR LF thus gives one Enter, and a bare LF gives none.
        case 13: return PcKey{13, 28};
        case 10:
        case 0: return std::nullopt;
        default: return PcKey{byte, 0};
    }
}

InputReader::InputReader(int fd, KeyQueue& keys) : fd_(fd), keys_(keys) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) == 0) {
        wake_read_ = ends[0];
        wake_write_ = ends[1];
    }
    // Started last, because run reads the pipe's ends as soon as it begins.
    thread_ = std::thread([this] { run(); });
}

InputReader::~InputReader() {
    // The reader may wait for room in the queue or for the next byte: the
    // closed queue ends the first, the wake-up pipe the second.
    keys_.close();
    if (wake_write_ < 0) {
        // Without the pipe nothing can end a read that waits for the next
        // byte of a terminal or pipe; the process is about to exit anyway.
        thread_.detach();
        return;
    }
    const char stop = 0;
    while (write(wake_write_, &stop, 1) < 0 && errno == EINTR) {
    }
    // The join comes before the closes, as the thread polls the pipe until it returns.
    thread_.join();
    ::close(wake_read_);
    ::close(wake_write_);
}

void InputReader::run() {
    std::array<std::uint8_t, 512> buffer{};
    for (;;) {
        // If the pipe could not be made, wake_read_ is -1, and poll ignores a negative descriptor.
        std::array<pollfd, 2> watched{{{fd_, POLLIN, 0}, {wake_read_, POLLIN, 0}}};
        if (poll(watched.data(), watched.size(), -1) < 0) {
            if (errno == EINTR) continue;
            keys_.end_input();
            return;
        }
        // The destructor has closed the queue before it writes here, so there is no end of input
        // left to report.
        if (watched[1].revents != 0) return;
        const ssize_t count = read(fd_, buffer.data(), buffer.size());
        if (count < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        // Zero is the end of the file; other read errors are treated the same way.
        if (count <= 0) {
            keys_.end_input();
            return;
        }
        for (ssize_t i = 0; i < count; ++i) {
            if (!keys_.wait_for_room(read_ahead_keys)) return;
            if (const auto key = key_for_input_byte(buffer[static_cast<std::size_t>(i)])) keys_.push(*key);
        }
    }
}

}  // namespace talwern
