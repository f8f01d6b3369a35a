// src/host/key_source.hpp
//
// What the program needs of a keyboard: PC keys as the BIOS delivered them,
// a character code with the key's scan code (character 0 for an extended
// key, and 0 with scan code 0 for Ctrl-Break), taken one at a time in the
// order typed. A host also tells when a redirected input has ended, and when
// it wants the program gone (its window closed, a terminating signal).
#pragma once
#include <cstdint>

namespace talwern {

struct PcKey {
    std::uint8_t character = 0;
    std::uint8_t scan = 0;
    friend bool operator==(PcKey, PcKey) = default;
};

enum class KeyStatus : std::uint8_t {
    Key,     // a key was taken
    None,    // nothing waiting (only from a call that does not wait)
    Ended,   // a redirected input has no more keys, now or later
    Closed,  // the host is ending the program
};

struct KeyRead {
    KeyStatus status = KeyStatus::None;
    PcKey key{};
};

// Whether a read waits for a key or only looks.
enum class Wait : bool { No, Yes };

class KeySource {
public:
    virtual ~KeySource() = default;

    // Takes the next key. A waiting call returns only with a key, the end of
    // the input or the host's close; a call that does not wait must be cheap,
    // since a sweep makes one per iteration.
    virtual KeyRead take_key(Wait wait) = 0;

    // Makes up to `count` polls at once, each one what take_key(Wait::No) does
    // when it finds nothing, counted wherever the host counts polls; returns
    // how many it made. It makes fewer, down to none, when the poll after
    // them might find a key, end the input or do anything but find nothing:
    // that one the caller makes with take_key(Wait::No). A sweep makes its
    // polls this way, so a host that can answer "no key for the next k
    // polls" in one step spares the sweep a call per iterate. Making none is
    // always right.
    virtual std::uint64_t take_empty_polls(std::uint64_t count) {
        (void)count;
        return 0;
    }

    // Whether a key is in the buffer, without taking it.
    virtual bool key_waiting() = 0;

    // Drops every key typed so far.
    virtual void discard_keys() = 0;

    // On while the program does nothing but poll until a key comes, as the
    // help page does: a host that counts no polls may then let a call that
    // does not wait wait after all, for a key, the end of the input or the
    // close. The headless host counts every poll, and ignores this.
    virtual void polls_wait_for_key(bool /*on*/) {}
};

}  // namespace talwern
