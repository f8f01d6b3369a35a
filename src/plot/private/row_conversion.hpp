// src/plot/private/row_conversion.hpp
//
// The pixel rows of a column's points, converted ahead of plotting. Each
// must come out exactly as plot_point converts the point: the offset from
// the window's edge times the scale in extended precision, rounded to
// nearest with ties to even. That exact conversion costs an extended
// multiply and a rounding per point; most points are converted faster in
// double precision, where that provably gives the same integer.
//
// Why double precision mostly serves: the exact offset p = (y - edge) *
// scale comes out of the two double operations within 2^-52 |p| or so, and
// out of the extended ones within 2^-63 |p|; so while |p| < 2^30 the two
// results lie within 2^-21 of each other. When the double one lies more
// than 0.5 - 2^-20 away from its nearest integer it lies between the same
// two half-integers as the extended one, and both round to that integer.
// The other points, near a half or far off, take the exact conversion.
//
// rows_of_portable is that test written in plain C++ doubles, for every
// processor; rows_of_sse2, where SSE2 exists, makes it two points at a
// time, rows_of_avx2 four and rows_of_avx512 eight. rows_of is the one the
// sweep uses.
#pragma once
#include <cstddef>
#include <cstdint>

#include "services/screen/screen.hpp"

#if defined(__SSE2__)
#define TALWERN_ROWS_SSE2 1
#else
#define TALWERN_ROWS_SSE2 0
#endif

namespace talwern {

// A point's row offset as plot_point converts it, from the iterate rounded
// to single, not yet cut to 32 bits: a value past them is where plot_point
// faults.
[[nodiscard]] long long row_offset(float y, const Screen::AxisMapping& rows);

// The pixel row of a point as an offset from the viewport's top, rows.span
// for one outside the viewport; `outside` learns whether the offset passed
// the 32-bit range, where plot_point faults.
[[nodiscard]] inline std::uint16_t row_of(float y, const Screen::AxisMapping& rows, bool& outside) {
    const long long offset = row_offset(y, rows);
    outside = outside || !fits_int32(offset);
    const auto span = static_cast<unsigned long long>(rows.span);
    return static_cast<std::uint16_t>(static_cast<unsigned long long>(offset) < span ? offset : span);
}

// The rows of a run of points, as row_of gives them; true when an offset
// passed the 32-bit range.
bool rows_of_portable(const float* y, std::size_t count, const Screen::AxisMapping& rows, std::uint16_t* out);
#if TALWERN_ROWS_SSE2
bool rows_of_sse2(const float* y, std::size_t count, const Screen::AxisMapping& rows, std::uint16_t* out);
#endif

// Four and eight points at a time, where the processor has AVX2 or
// AVX-512; rows_of picks the widest it has.
#if TALWERN_ROWS_SSE2 && defined(__x86_64__)
bool rows_of_avx2(const float* y, std::size_t count, const Screen::AxisMapping& rows, std::uint16_t* out);
bool rows_of_avx512(const float* y, std::size_t count, const Screen::AxisMapping& rows, std::uint16_t* out);
#endif

inline bool rows_of(const float* y, std::size_t count, const Screen::AxisMapping& rows, std::uint16_t* out) {
#if TALWERN_ROWS_SSE2 && defined(__x86_64__)
    static const bool avx512 =
        __builtin_cpu_supports("avx512f") != 0 && __builtin_cpu_supports("avx512vl") != 0;
    static const bool avx2 = __builtin_cpu_supports("avx2") != 0;
    if (avx512) return rows_of_avx512(y, count, rows, out);
    if (avx2) return rows_of_avx2(y, count, rows, out);
    return rows_of_sse2(y, count, rows, out);
#elif TALWERN_ROWS_SSE2
    return rows_of_sse2(y, count, rows, out);
#else
    return rows_of_portable(y, count, rows, out);
#endif
}

}  // namespace talwern
