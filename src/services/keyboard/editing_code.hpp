// src/services/keyboard/editing_code.hpp
//
// The line editor's editing codes. Each is the code of the control
// character that does the job when typed (Ctrl-B moves a word back, Ctrl-C
// breaks), and the cursor and editing keys translate to the same codes, so
// a typed control character and its key are one code from here on.
#pragma once
#include <cstdint>

namespace talwern {

enum class EditingCode : std::uint8_t {
    PreviousWord = 2,      // Ctrl-B, Ctrl-Left
    Break = 3,             // Ctrl-C, Ctrl-Break
    EraseToEnd = 5,        // Ctrl-E, Ctrl-End
    NextWord = 6,          // Ctrl-F, Ctrl-Right
    Bell = 7,              // Ctrl-G
    Backspace = 8,         // Ctrl-H, Backspace
    Tab = 9,               // Ctrl-I, Tab
    LineFeed = 10,         // Ctrl-J
    Home = 11,             // Ctrl-K, Home
    FormFeed = 12,         // Ctrl-L, Ctrl-Home
    Enter = 13,            // Ctrl-M, Enter
    End = 14,              // Ctrl-N, End
    Insert = 18,           // Ctrl-R, Ins
    FunctionKeyLine = 20,  // Ctrl-T
    EraseLine = 21,        // Ctrl-U, and Esc
    CtrlPgDn = 26,         // Ctrl-Z, Ctrl-PgDn
    Escape = 27,           // Esc as typed, which erases the line
    Right = 28,            // Ctrl-\, Right
    Left = 29,             // Ctrl-], Left
    Up = 30,               // Ctrl-6, Up
    Down = 31,             // Ctrl--, Down
    Delete = 127,          // Del
};

}  // namespace talwern
