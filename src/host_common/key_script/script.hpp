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

// The key a byte of the script types: its character code with the scan code
// of the US key that produces it, 0 where none does.
[[nodiscard]] PcKey key_of_byte(std::uint8_t byte);

// Script text that types the key, for a script written from a session: a
// byte where one types it, else the key's name, else {Code N} or {Ext N}.
// The program reads only the character of a key that has one, so a
// character comes back with that character, though perhaps another scan
// code (a digit of the keypad comes back as the digit of the top row); an
// extended key comes back exactly.
[[nodiscard]] std::string key_script_text(PcKey key);

// How a pause or key reads in a message: "{polls 10}", "{Enter}".
[[nodiscard]] std::string describe(const ScriptItem& item);

}  // namespace talwern
