// src/backends/sdl/key_queue.hpp
//
// The keyboard buffer between the thread that receives keys (the window's
// event loop, or the reader of a redirected standard input) and the
// program's thread, which takes them.
//
// A sweep asks once per iteration whether a key waits, so with nothing typed
// that question must be one atomic load and a branch: the number of keys and
// the two end flags share one word, changed only under the lock and read
// without it. Only when the word is not zero is the lock taken.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

#include "backends/sdl/program_clock.hpp"
#include "host/key_source.hpp"
#include "host_common/key_script/player.hpp"

namespace talwern {

class KeyRecorder;

class KeyQueue final : public KeySource {
public:
    // What discarding does. The window's keys are typed keys and go; the
    // bytes of a redirected input are a file, which the PC's keyboard flush
    // never touched, so they stay.
    enum class Discard : std::uint8_t { DropsKeys, KeepsInput };

    explicit KeyQueue(Discard discard) : discard_(discard) {}

    KeyRead take_key(Wait wait) override;
    // With nothing queued and the input neither ended nor closed, every one
    // of them finds nothing: a key typed meanwhile is found by the poll after.
    std::uint64_t take_empty_polls(std::uint64_t count) override {
        const std::uint32_t state = state_.load(std::memory_order_acquire);
        if (state == 0) {
            empty_polls_ += count;
            return count;
        }
        return (state & playing_bit) != 0 ? take_played_empty_polls(count) : 0;
    }
    bool key_waiting() override;
    void discard_keys() override;
    // A poll that finds nothing blocks instead, until a key, the end or the
    // close: nobody counts the polls of the window.
    void polls_wait_for_key(bool on) override;

    // Tells `recorder` of every read from now on, on the program's thread.
    void record_to(KeyRecorder* recorder) { recorder_ = recorder; }

    // From the receiving thread.
    void push(PcKey key);
    // No key will follow the ones queued: once they are taken, every read
    // reports the end of the input.
    void end_input();
    // Waits until fewer than `limit` keys wait; false once the queue is closed.
    bool wait_for_room(std::size_t limit);

    // The host ends the program: every read from now on, the one waiting
    // included, returns Closed.
    void close();

    // Types the script's keys as the program reads, its pauses honoured on
    // `clock`, ahead of every key typed meanwhile, which waits behind the
    // script: the host's own typing (a gesture's keys, --play) goes the
    // user's way into the program and into the recording. A script given
    // while another plays follows it.
    void play(KeyScript script, const ProgramClock& clock);
    // Whether a script is still being typed; from any thread.
    [[nodiscard]] bool playing() const { return (state_.load(std::memory_order_acquire) & playing_bit) != 0; }
    // Whether a script was given up: a {polls N} pause held its keys while
    // the program waited for a key, which no poll would ever pass. Once.
    bool take_given_up();
    // While the key prompt waits, its waiting read is not the line editor's.
    void key_prompt_shown(bool shown);

private:
    static constexpr std::uint32_t closed_bit = 1u << 31;
    static constexpr std::uint32_t ended_bit = 1u << 30;
    // Set while polls wait: it keeps them off the short path.
    static constexpr std::uint32_t polls_wait_bit = 1u << 29;
    // Set while a script plays: it keeps the reads off the short path.
    static constexpr std::uint32_t playing_bit = 1u << 28;
    static constexpr std::uint32_t count_mask = playing_bit - 1;

    void publish();  // with the lock held
    KeyRead take_slowly(Wait wait);
    KeyRead taken(PcKey key, Wait wait);
    // With the lock held, a script playing: whether the read takes the
    // script's next key (in `key`), finds nothing (`none`), or finds the
    // script run out or given up, when it reads the typed keys instead.
    enum class Played : std::uint8_t { Key, None, Over };
    Played take_played(std::unique_lock<std::mutex>& lock, Wait wait, PcKey& key);
    void next_script();  // with the lock held
    // The polls a script's pause lets pass as nothing, up to `count`.
    std::uint64_t take_played_empty_polls(std::uint64_t count);

    const Discard discard_;
    std::atomic<std::uint32_t> state_{0};
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<PcKey> keys_;
    bool ended_ = false;
    bool closed_ = false;
    bool polls_wait_ = false;
    bool key_prompt_ = false;
    std::optional<ScriptPlayer> player_;
    std::deque<KeyScript> scripts_;  // given while one played
    const ProgramClock* clock_ = nullptr;
    bool given_up_ = false;

    // The program's thread alone touches these.
    KeyRecorder* recorder_ = nullptr;
    std::uint64_t empty_polls_ = 0;  // since the last key taken
};

// A byte of a redirected standard input as a key: a carriage return is
// Enter, a line feed and a NUL byte give nothing, every other byte is its
// character with scan code 0, as DOS handed a file's bytes to the program.
[[nodiscard]] std::optional<PcKey> key_for_input_byte(std::uint8_t byte);

// Reads a redirected standard input on a thread of its own, byte by byte
// into the queue, and ends the queue's input at the end of the file or on a
// read error. A few hundred keys are read ahead at most.
class InputReader {
public:
    InputReader(int fd, KeyQueue& keys);
    ~InputReader();
    InputReader(const InputReader&) = delete;
    InputReader& operator=(const InputReader&) = delete;

private:
    void run();

    int fd_;
    KeyQueue& keys_;
    int wake_read_ = -1;
    int wake_write_ = -1;
    std::thread thread_;
};

}  // namespace talwern
