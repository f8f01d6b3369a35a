// src/services/numbers/parse_number.hpp
//
// Reads the number at the start of a typed answer: decimal with blanks
// allowed anywhere inside it and an E or D exponent, or "&H" hexadecimal and
// "&O"/"&" octal, with an optional type mark behind it. Text that is not a
// number reads as 0.
//
// A decimal number keeps only its first 18 significant digits and is scaled
// by its power of ten in the 80-bit extended format, then stored as a double
// like any other value; so a number just short of the double range overflows
// and a tiny one fades into a subnormal or 0 without a word.
#pragma once
#include <string_view>

#include "services/numbers/numeric.hpp"

namespace talwern {

// Fault 6 for a number too large for a double, fault 13 for a "%" or "&" mark
// after a number that does not qualify for it; both carry the caller's place.
[[nodiscard]] double parse_number(std::string_view text, const Here& where = Here::current());

}  // namespace talwern
