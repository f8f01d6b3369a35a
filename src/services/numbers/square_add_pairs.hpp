// src/services/numbers/square_add_pairs.hpp
//
// square_add for two orbits at once in the double unit's own arithmetic, on
// vectors of two doubles (SSE2 on x86-64, simd128 in WebAssembly, NEON on
// ARM), for the software type's chains: the integer type computes each
// iterate exactly, and this finds the same double for all but about one
// iterate in two hundred, which it leaves to square_add.
//
// The exact x*x + c is formed as an unevaluated sum s + lo: the square's
// error from x split into its high 26 bits and the rest, the sum's error by
// the two-sum, both exact but for far less than 2^-100 of p + |s|, p the
// rounded square. The x87 rounds the square to 64 bits, within 2^-64 of
// it, and the sum too: its result lies within 2^-64 (p + |s|) of x*x + c,
// a little more taken for the computation's own roundings. Rounding to
// double keeps the order, so when both ends of a band that wide around
// s + lo round to the same double, that double is the x87's.
//
// An overflow anywhere makes an infinity or a NaN that fails the test.
// Underflow costs some 2^-1074 at most, far below the band unless c itself
// is tiny or zero: a lane of such a c is never vouched for. (An orbit of
// c = 0 stays at 0, and is done at its first iterate.)
#pragma once
#include <cmath>
#include <cstdint>

namespace talwern {

using DoublePair = double __attribute__((vector_size(16)));
using MaskPair = std::int64_t __attribute__((vector_size(16)));

// The band's half width per unit of p + |s| for a lane of c: infinite
// where the lane is never vouched for.
[[nodiscard]] inline double square_add_margin(double c) {
    return std::fabs(c) < 0x1p-900 ? INFINITY : 0x1.00000004p-64;
}

// The pair's x*x + c rounded as the x87 rounds it, in each lane that
// `unsure` leaves 0; where it is all ones, square_add must give the lane's
// result.
[[gnu::always_inline]] inline DoublePair square_add_pair(DoublePair x, DoublePair c, DoublePair margin,
                                                         MaskPair& unsure) {
    constexpr std::int64_t high_bits = static_cast<std::int64_t>(0xFFFF'FFFF'F800'0000u);
    constexpr std::int64_t magnitude_bits = 0x7FFF'FFFF'FFFF'FFFF;
    const MaskPair high_mask = {high_bits, high_bits};
    const MaskPair magnitude_mask = {magnitude_bits, magnitude_bits};
    const DoublePair two = {2.0, 2.0};
    // x = high + low, the high part of 26 bits and the low of 27, so that
    // high*high and high*low are exact.
    const DoublePair high = reinterpret_cast<DoublePair>(reinterpret_cast<MaskPair>(x) & high_mask);
    const DoublePair low = x - high;
    const DoublePair p = x * x;
    const DoublePair square_error = ((high * high - p) + (high * low) * two) + low * low;
    const DoublePair s = p + c;
    const DoublePair c_part = s - p;
    const DoublePair sum_error = (p - (s - c_part)) + (c - c_part);
    const DoublePair lo = sum_error + square_error;
    const DoublePair s_magnitude =
        reinterpret_cast<DoublePair>(reinterpret_cast<MaskPair>(s) & magnitude_mask);
    const DoublePair band = margin * (p + s_magnitude);
    unsure = (s + (lo + band)) != (s + (lo - band));
    return s + lo;
}

}  // namespace talwern
