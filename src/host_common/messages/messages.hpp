// src/host_common/messages/messages.hpp
//
// What a host has to tell the person who started it (an option refused, no
// display, no sound device, a screenshot saved, a recording cut short) goes
// to standard error as one line: the program's name, a colon, the message.
// Every host says it through this one function, so every such line looks
// the same.
#pragma once
#include <string_view>

namespace talwern {

// The name the window's lines begin with.
inline constexpr std::string_view window_program_name = "talwern";

// Writes "PROGRAM: MESSAGE\n" in a single write, so that the lines of two
// threads never mix; a standard error that cannot take it is let be.
void tell_user(std::string_view message, std::string_view program = window_program_name);

}  // namespace talwern
