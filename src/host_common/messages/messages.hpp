// src/host_common/messages/messages.hpp
//
// What a host has to tell the person who started it (an option refused, no
// display, no sound device, a screenshot saved, a recording cut short) goes
// to standard error as one line: the program's name, a colon, the message.
// Every host says it through this one function, so every such line looks
// the same.
//
// What a line quotes of the user's input (a name in a script, a file's
// name) is shown through `shown`: a control byte echoed raw could move the
// cursor, retitle the terminal or worse, and a name of megabytes would make
// a line of megabytes.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace talwern {

// The name the window's lines begin with.
inline constexpr std::string_view window_program_name = "talwern";

// The longest name a message quotes whole.
inline constexpr std::size_t longest_shown_name = 64;

// `text` as a message may show it: every control byte (below 32, 127, and
// the C1 controls U+0080 to U+009F), and every byte that is not part of a
// well-formed UTF-8 character, as \xHH; cut after `longest` bytes of the
// text, with "..." for the rest.
[[nodiscard]] std::string shown(std::string_view text, std::size_t longest = longest_shown_name);

// The longest line tell_user writes, its message cut there.
inline constexpr std::size_t longest_message = 4096;

// Writes "PROGRAM: MESSAGE\n" in a single write, so that the lines of two
// threads never mix; a standard error that cannot take it is let be. The
// message goes through `shown`, cut at `longest_message`.
void tell_user(std::string_view message, std::string_view program = window_program_name);

}  // namespace talwern
