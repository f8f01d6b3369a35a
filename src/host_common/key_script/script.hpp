// src/host_common/key_script/script.hpp
//
// The key script of the headless runner: a file of bytes that stands for the
// keys a user would type, PC character and scan code each, with pauses that
// hold the keys after them back until the program has reached a certain
// point ({idle}, {wait}, {polls N}, {ticks N}).
//
// A plain byte is the key that types it on a US keyboard, so a script reads
// like what the user types; a line feed is Enter and a carriage return is
// dropped, so either line ending serves.
//
// A parsed script keeps its keys at two bytes each and its pauses apart,
// each with the number of keys before it: a script is mostly keys, and a
// long one must not cost many times its own size.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "host/key_source.hpp"

namespace talwern {

enum class PauseKind : std::uint8_t {
    Idle,   // until the line editor waits for a key and none is waiting
    Wait,   // until the program waits for a key in any way and none is waiting
    Polls,  // until `count` key polls have found nothing
    Ticks,  // until `count` clock ticks have passed
};

struct Pause {
    std::uint32_t count = 0;        // of {polls N} and {ticks N}
    std::uint32_t offset = 0;       // where it stands in the script, for messages
    std::uint32_t keys_before = 0;  // the keys of the script before it
    PauseKind kind = PauseKind::Idle;
    friend bool operator==(const Pause&, const Pause&) = default;
};

// The keys and pauses of a script, in order.
class KeyScript {
public:
    void add_key(PcKey key) { keys_.push_back(key); }
    void add_pause(PauseKind kind, std::uint32_t count = 0, std::uint32_t offset = 0) {
        pauses_.push_back({count, offset, static_cast<std::uint32_t>(keys_.size()), kind});
    }

    [[nodiscard]] const std::vector<PcKey>& keys() const { return keys_; }
    // In order; pauses in a row have the same keys_before.
    [[nodiscard]] const std::vector<Pause>& pauses() const { return pauses_; }

    // Room for `count` keys, ahead of adding them.
    void reserve_keys(std::size_t count) { keys_.reserve(count); }

private:
    std::vector<PcKey> keys_;
    std::vector<Pause> pauses_;
};

// The longest script read: 64 MiB, a million lines of 64 keys, far beyond
// any session, and small enough that reading one stays cheap.
inline constexpr std::size_t largest_script_bytes = std::size_t{64} << 20;

// A malformed script, with the byte offset (from 0) of the item at fault.
class ScriptError : public std::runtime_error {
public:
    ScriptError(const std::string& what, std::size_t offset);
    [[nodiscard]] std::size_t offset() const { return offset_; }

private:
    std::size_t offset_;
};

// The script's items; throws ScriptError, also for a script longer than
// largest_script_bytes.
[[nodiscard]] KeyScript parse_key_script(std::string_view text);

// The bytes of a script file, read to its end. False, with `error` saying
// why, for a read error or a file longer than largest_script_bytes, of
// which no more than one byte past the limit is read.
[[nodiscard]] bool read_script_bytes(std::FILE* file, std::string& bytes, std::string& error);

// The key that `{name}` stands for, if it is a key name (pauses are not).
[[nodiscard]] bool named_key(std::string_view name, PcKey& key);

// The key a byte of the script types, as the US keyboard types it: a
// printable byte is its character with the scan code of its key (Shift
// aside); 8, 9, 13 and 27 are Backspace, Tab, Enter and Esc, 127 is
// Ctrl-Backspace and the other control bytes Ctrl with a letter or with
// \ ] 6 -, each with that key's scan code; 0 is Ctrl-2, the extended key
// of scan code 3; a byte from 128 up is its character with scan code 0.
[[nodiscard]] PcKey key_of_byte(std::uint8_t byte);

// Script text that types the key, for a script written from a session.
// The program reads only the character of a key that has one, so that is
// what the text keeps; an extended key comes back exactly:
//   - a character from 32 to 126 is its byte ("{{" for the brace), which
//     brings the scan code of its US key back, whichever key typed it (a
//     keypad digit comes back with the top row's scan code);
//   - 13 is a line feed, Enter, whatever its key (Ctrl-M too);
//   - another control character is the name of its character and scan
//     code, else the first name of its character in alphabetical order
//     (8 from a key that is neither Backspace nor H is {Backspace}), else
//     {Code N}, as is every character from 128 up: those come back with
//     scan code 0;
//   - an extended key is its name, else {Ext N}.
[[nodiscard]] std::string key_script_text(PcKey key);

// How a pause reads in the script and in messages: "{polls 10}", "{idle}".
[[nodiscard]] std::string describe(const Pause& pause);

}  // namespace talwern
