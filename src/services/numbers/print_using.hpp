// src/services/numbers/print_using.hpp
//
// Numbers reach the screen through masks of "#", "." and ",": the axis
// labels, the status lines and the value editor's old value. What a number
// turns into is decided on its 16-digit decimal form, never on the double's
// exact binary value: the double nearest 0.0000005 lies just below it, yet
// its form is 5 x 10^-7 and so it shows as 0.000001 in a six-decimal field.
//
// The formatting itself needs no screen; print_using only hands the
// characters to whatever writes them, with no fit check, so a long number
// wraps between two of its characters at the end of a row.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "services/numbers/line_end.hpp"
#include "services/numbers/numeric.hpp"

namespace talwern {

// One value handed to print_using: a stored double or a 16-bit integer.
using UsingItem = std::variant<double, std::int16_t>;

// A number as 0.d1d2...dn x 10^point, n from 1 to 16, without trailing
// zeros. Zero is the single digit 0 with point 0.
struct DecimalForm {
    bool minus = false;
    std::string digits;
    int point = 0;

    bool operator==(const DecimalForm&) const = default;
};

// Integers exactly; doubles rounded to 16 significant digits, an exact
// half of the last unit rounding down. Zero of either sign has no minus.
[[nodiscard]] DecimalForm decimal_form(const UsingItem& item);

// The characters that writing the items through the mask produces, without
// the line end. Fault 5 for an empty mask, a mask without a numeric field,
// or a field wider than 24 positions; the fault carries the caller's place.
[[nodiscard]] std::string format_using(std::string_view mask, std::span<const UsingItem> items,
                                       const Here& where = Here::current());

// Writes the formatted items at the screen's cursor, then a line end when
// asked. A faulting mask writes nothing.
template <class Out>
void print_using(Out& screen, std::string_view mask, std::span<const UsingItem> items, LineEnd line_end,
                 const Here& where = Here::current()) {
    for (const char ch : format_using(mask, items, where)) screen.put_char(static_cast<std::uint8_t>(ch));
    if (line_end == LineEnd::Yes) screen.new_line();
}

}  // namespace talwern
