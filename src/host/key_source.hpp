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

class KeySource {
public:
    virtual ~KeySource() = default;

    // Takes the next key. A waiting call returns only with a key, the end of
    // the input or the host's close; a call that does not wait must be cheap,
    // since a sweep makes one per iteration.
    virtual KeyRead take_key(bool wait) = 0;

    // Whether a key is in the buffer, without taking it.
    virtual bool key_waiting() = 0;

    // Drops every key typed so far.
    virtual void discard_keys() = 0;
};

}  // namespace talwern
