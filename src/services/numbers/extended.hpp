// src/services/numbers/extended.hpp
//
// Extended, the format of every intermediate result: a 64-bit significand,
// a 15-bit exponent, round to nearest with ties to even. Where the
// processor has it (the x87's long double) it is that; elsewhere, or when
// the build asks for it with TALWERN_EXTENDED=soft, it is SoftExtended,
// which gives the same results bit for bit. Both are written the same way:
// the arithmetic operators, comparisons, conversions from the integers,
// singles and doubles, static_cast to double and single (one rounding, as
// a store), and the few helpers below in place of the <cmath> functions.
#pragma once
#include <cmath>
#include <cstdint>
#include <limits>

#include "services/numbers/soft_extended.hpp"

namespace talwern {

#if TALWERN_SOFT_EXTENDED

using Extended = SoftExtended;

#else

using Extended = long double;
static_assert(std::numeric_limits<Extended>::digits == 64,
              "long double is not the 80-bit extended format here: build with -DTALWERN_EXTENDED=soft");

[[nodiscard]] inline Extended magnitude_of(Extended value) { return std::fabs(value); }

[[nodiscard]] inline Extended times_power_of_two(Extended value, int power) {
    return std::ldexp(value, power);
}

[[nodiscard]] inline int binary_exponent(Extended value) {
    int exponent = 0;
    (void)std::frexp(value, &exponent);
    return exponent;
}

// One fistp in the default rounding mode (nearest, ties to even), which
// the program never changes; the build's -fno-math-errno lets llrint become
// that instruction. A NaN or a value past the 64-bit range gives the
// integer indefinite, INT64_MIN.
[[nodiscard]] inline std::int64_t round_to_integer(Extended value) { return std::llrint(value); }

#endif

// x*x + c formed in the extended format and rounded to double, as the store
// of an orbit's iterate rounds it, but without the store's test of the
// double range.
[[nodiscard]] inline double square_add(double x, double c) {
#if TALWERN_SOFT_EXTENDED
    return SoftExtended::square_add(x, c);
#else
    return static_cast<double>(static_cast<Extended>(x) * x + c);
#endif
}

}  // namespace talwern
