// src/services/numbers/line_end.hpp
//
// Whether writing a text ends its line, as the screen's print_text and
// print_using (which formats for the screen without knowing it) both ask.
#pragma once

namespace talwern {

enum class LineEnd : bool { No, Yes };

}  // namespace talwern
