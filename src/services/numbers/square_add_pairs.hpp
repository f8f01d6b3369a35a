// src/services/numbers/square_add_pairs.hpp
//
// square_add for several orbits at once in the double unit's own
// arithmetic, on vectors of doubles (two in SSE2, simd128 in WebAssembly
// and NEON on ARM; four in AVX2), for the software type's chains: the
// integer type computes each iterate exactly, and this finds the same
// double for all but about one iterate in two hundred, which it leaves to
// square_add.
//
// The exact x*x + c is formed as an unevaluated sum s + lo: the square's
// error exactly (by a fused multiply-add where the vector unit has one,
// else from x split into its high 26 bits and the rest), the sum's error by
// the two-sum, both exact but for far less than 2^-100 of p + |s|, p the
// rounded square. The x87 rounds the square to 64 bits, within 2^-64 of
// it, and the sum too: its result lies within 2^-64 (p + |s|) of x*x + c,
// a little more taken for the computation's own roundings. Rounding to
// double keeps the order, so when both ends of a band that wide around
// s + lo round to the same double, that double is the x87's. Both ways of
// finding the square's error give the same, so the lanes' results are the
// same bits whichever vector unit computes them.
//
// An overflow anywhere makes an infinity or a NaN that fails the test.
// Underflow costs some 2^-1074 at most, far below the band unless c itself
// is tiny or zero: a lane of such a c is never vouched for. (An orbit of
// c = 0 stays at 0, and is done at its first iterate.)
#pragma once
#include <cmath>
#include <cstdint>

#if defined(__aarch64__)
#include <arm_neon.h>
#endif
#if defined(__x86_64__) && !defined(__EMSCRIPTEN__)
#include <immintrin.h>
#endif

namespace talwern {

using DoublePair = double __attribute__((vector_size(16)));
using MaskPair = std::int64_t __attribute__((vector_size(16)));
using DoubleQuad = double __attribute__((vector_size(32)));
using MaskQuad = std::int64_t __attribute__((vector_size(32)));

// The band's half width for a lane of c, per unit of p + |s|: infinite
// where the lane is never vouched for.
[[nodiscard]] inline double square_add_margin(double c) {
    return std::fabs(c) < 0x1p-900 ? INFINITY : 0x1.00000004p-64;
}

// The square's error x*x - p exactly, for p = x*x rounded. Without a fused
// multiply-add, it comes from x split into a high part of 26 bits and a
// low one of 27, so that high*high and high*low are exact.
template <class Doubles, class Masks>
struct SplitArithmetic {
    [[gnu::always_inline]] static Doubles square_error(Doubles x, Doubles p) {
        constexpr auto high_bits = static_cast<std::int64_t>(0xFFFF'FFFF'F800'0000u);
        const Doubles high = reinterpret_cast<Doubles>(reinterpret_cast<Masks>(x) & high_bits);
        const Doubles low = x - high;
        return ((high * high - p) + (high * low) * 2.0) + low * low;
    }
};

// The lanes' x*x + c rounded as the x87 rounds it, in each lane that
// `unsure` leaves 0; where it is all ones, square_add must give the lane's
// result. Both ends of the band round to the same double where the lane is
// sure, and so does s + lo between them: the upper end is the result.
template <class Arithmetic, class Doubles, class Masks>
[[gnu::always_inline]] inline Doubles square_add_lanes(Doubles x, Doubles c, Doubles margin, Masks& unsure) {
    const Doubles p = x * x;
    const Doubles error = Arithmetic::square_error(x, p);
    const Doubles s = p + c;
    const Doubles c_part = s - p;
    const Doubles sum_error = (p - (s - c_part)) + (c - c_part);
    const Doubles lo = sum_error + error;
    constexpr std::int64_t magnitude_bits = 0x7FFF'FFFF'FFFF'FFFF;
    const Doubles s_magnitude = reinterpret_cast<Doubles>(reinterpret_cast<Masks>(s) & magnitude_bits);
    const Doubles half_width = margin * (p + s_magnitude);
    const Doubles upper = s + (lo + half_width);
    unsure = upper != s + (lo - half_width);
    return upper;
}

// Two lanes. ARM's vector unit always has the fused multiply-add.
#if defined(__aarch64__)
struct FusedPairArithmetic {
    [[gnu::always_inline]] static DoublePair square_error(DoublePair x, DoublePair p) {
        return reinterpret_cast<DoublePair>(vfmaq_f64(reinterpret_cast<float64x2_t>(-p),
                                                      reinterpret_cast<float64x2_t>(x),
                                                      reinterpret_cast<float64x2_t>(x)));
    }
};
using PairArithmetic = FusedPairArithmetic;
#else
using PairArithmetic = SplitArithmetic<DoublePair, MaskPair>;
#endif

[[gnu::always_inline]] inline DoublePair square_add_pair(DoublePair x, DoublePair c, DoublePair margin,
                                                         MaskPair& unsure) {
    return square_add_lanes<PairArithmetic>(x, c, margin, unsure);
}

#if defined(__x86_64__) && !defined(__EMSCRIPTEN__)
// Four lanes, in AVX2 with its fused multiply-add, where the processor has
// them: for a caller built for them that flattens its calls, which brings
// these into its own code.
struct FusedQuadArithmetic {
    [[gnu::target("avx2,fma")]] static DoubleQuad square_error(DoubleQuad x, DoubleQuad p) {
        return reinterpret_cast<DoubleQuad>(_mm256_fmsub_pd(
            reinterpret_cast<__m256d>(x), reinterpret_cast<__m256d>(x), reinterpret_cast<__m256d>(p)));
    }
};
[[gnu::target("avx2,fma")]] inline DoubleQuad square_add_quad(DoubleQuad x, DoubleQuad c, DoubleQuad margin,
                                                              MaskQuad& unsure) {
    return square_add_lanes<FusedQuadArithmetic>(x, c, margin, unsure);
}
#endif

}  // namespace talwern
