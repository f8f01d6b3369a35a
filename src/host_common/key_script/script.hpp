// src/host_common/key_script/script.hpp
//
// The key script of the headless runner: a file of bytes that stands for the
// keys a user would type, PC character and scan code each, with pauses that
// hold the keys after them back until the program has reached a certain
// point ({idle}, {polls N}, {ticks N}).
//
// A plain byte is the key that types it on a US keyboard, so a script reads
// like what the user types; a line feed is Enter and a carriage return is
// dropped, so either line ending serves.
#pragma once
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "host/key_source.hpp"

namespace talwern {

enum class ScriptItemKind : std::uint8_t {
    Key,
    Idle,   // until a waiting read finds nothing waiting
    Polls,  // until `count` key polls have found nothing
    Ticks,  // until `count` clock ticks of virtual time have passed
};

struct ScriptItem {
    ScriptItemKind kind = ScriptItemKind::Key;
    PcKey key{};
    std::uint64_t count = 0;
    std::size_t offset = 0;  // where the item starts in the script, for messages
    friend bool operator==(const ScriptItem&, const ScriptItem&) = default;
};

// A malformed script, with the byte offset (from 0) of the item at fault.
class ScriptError : public std::runtime_error {
public:
    ScriptError(const std::string& what, std::size_t offset);
    [[nodiscard]] std::size_t offset() const { return offset_; }

private:
    std::size_t offset_;
};

// The items of the script in order; throws ScriptError.
[[nodiscard]] std::vector<ScriptItem> parse_key_script(std::string_view script);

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

// How a pause or key reads in a message: "{polls 10}", "{Enter}".
[[nodiscard]] std::string describe(const ScriptItem& item);

}  // namespace talwern
