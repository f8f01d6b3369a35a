#include "plot/private/row_conversion.hpp"

#include <cmath>
#include <optional>

#if TALWERN_ROWS_SSE2
#include <immintrin.h>
#endif

namespace talwern {

namespace {

// The distance from the nearest integer below which a double offset rounds
// as the extended one does, and the offsets beyond which it may not.
constexpr double sure_distance = 0.5 - 0x1p-20;
// Below this bound a rounded offset also fits 32 bits, so the quick path can cast it and leave the
// outside flag alone.
constexpr double sure_magnitude = 0x1p30;

// A point's offset rounded in double precision, where that is provably
// the extended conversion's integer; nothing where it may not be.
std::optional<double> sure_offset(float y, const Screen::AxisMapping& rows) {
    const double offset = (static_cast<double>(y) - rows.edge) * rows.scale;
    const double rounded = std::nearbyint(offset);
    if (std::fabs(offset - rounded) < sure_distance && std::fabs(offset) < sure_magnitude) [[likely]]
        return rounded;
    return std::nullopt;
}

}  // namespace

long long row_offset(float y, const Screen::AxisMapping& rows) {
#if TALWERN_SOFT_EXTENDED
    // Mostly in double precision, as for a run of points below: the
    // software type's multiply costs far more. (The x87's costs less than
    // the rounding to an integer in double precision without SSE4.1.)
    if (const std::optional<double> rounded = sure_offset(y, rows)) [[likely]]
        return static_cast<long long>(*rounded);
#endif
    return round_to_integer(rows.scaled(y));
}

bool rows_of_portable(const float* y, std::size_t count, const Screen::AxisMapping& rows,
                      std::uint16_t* out) {
    bool outside = false;
    for (std::size_t i = 0; i < count; ++i) {
        if (const std::optional<double> rounded = sure_offset(y[i], rows)) [[likely]] {
            const bool inside = *rounded >= 0 && *rounded < rows.span;
            out[i] = static_cast<std::uint16_t>(inside ? static_cast<std::int32_t>(*rounded) : rows.span);
        } else {
            out[i] = row_of(y[i], rows, outside);
        }
    }
    return outside;
}

#if TALWERN_ROWS_SSE2
bool rows_of_sse2(const float* y, std::size_t count, const Screen::AxisMapping& rows, std::uint16_t* out) {
    const __m128d edge = _mm_set1_pd(rows.edge);
    const __m128d scale = _mm_set1_pd(rows.scale);
    const __m128d magnitude = _mm_castsi128_pd(_mm_set1_epi64x(0x7FFF'FFFF'FFFF'FFFF));
    const __m128d near_limit = _mm_set1_pd(sure_distance);
    const __m128d far_limit = _mm_set1_pd(sure_magnitude);
    const __m128i span = _mm_set1_epi32(rows.span);
    bool outside = false;
    std::size_t i = 0;
    for (; i + 2 <= count; i += 2) {
        const __m128d point =
            _mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(y + i))));
        const __m128d offset = _mm_mul_pd(_mm_sub_pd(point, edge), scale);
        const __m128i rounded = _mm_cvtpd_epi32(offset);  // nearest, ties to even
        const __m128d error = _mm_sub_pd(offset, _mm_cvtepi32_pd(rounded));
        const __m128d sure = _mm_and_pd(_mm_cmplt_pd(_mm_and_pd(error, magnitude), near_limit),
                                        _mm_cmplt_pd(_mm_and_pd(offset, magnitude), far_limit));
        if (_mm_movemask_pd(sure) != 3) [[unlikely]] {
            out[i] = row_of(y[i], rows, outside);
            out[i + 1] = row_of(y[i + 1], rows, outside);
            continue;
        }
        // Inside is 0 <= row < span; the others become span.
        const __m128i inside =
            _mm_andnot_si128(_mm_cmplt_epi32(rounded, _mm_setzero_si128()), _mm_cmplt_epi32(rounded, span));
        const __m128i row = _mm_or_si128(_mm_and_si128(inside, rounded), _mm_andnot_si128(inside, span));
        out[i] = static_cast<std::uint16_t>(_mm_cvtsi128_si32(row));
        out[i + 1] = static_cast<std::uint16_t>(_mm_cvtsi128_si32(_mm_srli_si128(row, 4)));
    }
    for (; i < count; ++i) out[i] = row_of(y[i], rows, outside);
    return outside;
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// The same four points at a time, where the processor has AVX2.
[[gnu::target("avx2")]] bool rows_of_avx2(const float* y, std::size_t count, const Screen::AxisMapping& rows,
                                          std::uint16_t* out) {
    const __m256d edge = _mm256_set1_pd(rows.edge);
    const __m256d scale = _mm256_set1_pd(rows.scale);
    const __m256d magnitude = _mm256_castsi256_pd(_mm256_set1_epi64x(0x7FFF'FFFF'FFFF'FFFF));
    const __m256d near_limit = _mm256_set1_pd(sure_distance);
    const __m256d far_limit = _mm256_set1_pd(sure_magnitude);
    const __m128i span = _mm_set1_epi32(rows.span);
    bool outside = false;
    std::size_t i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m256d point = _mm256_cvtps_pd(_mm_loadu_ps(y + i));
        const __m256d offset = _mm256_mul_pd(_mm256_sub_pd(point, edge), scale);
        const __m128i rounded = _mm256_cvtpd_epi32(offset);  // nearest, ties to even
        const __m256d error = _mm256_sub_pd(offset, _mm256_cvtepi32_pd(rounded));
        const __m256d sure =
            _mm256_and_pd(_mm256_cmp_pd(_mm256_and_pd(error, magnitude), near_limit, _CMP_LT_OQ),
                          _mm256_cmp_pd(_mm256_and_pd(offset, magnitude), far_limit, _CMP_LT_OQ));
        if (_mm256_movemask_pd(sure) != 15) [[unlikely]] {
            for (std::size_t j = i; j < i + 4; ++j) out[j] = row_of(y[j], rows, outside);
            continue;
        }
        // Inside is 0 <= row < span; the others become span.
        const __m128i inside =
            _mm_andnot_si128(_mm_cmplt_epi32(rounded, _mm_setzero_si128()), _mm_cmplt_epi32(rounded, span));
        const __m128i row = _mm_blendv_epi8(span, rounded, inside);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi32(row, row));
    }
    return rows_of_sse2(y + i, count - i, rows, out + i) || outside;
}

// The same eight points at a time, where the processor has AVX-512.
// (GCC 12's own conversions of 512-bit vectors start from a register it
// leaves undefined on purpose, and warn of it.)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
[[gnu::target("avx512f,avx512vl")]] bool rows_of_avx512(const float* y, std::size_t count,
                                                        const Screen::AxisMapping& rows, std::uint16_t* out) {
    const __m512d edge = _mm512_set1_pd(rows.edge);
    const __m512d scale = _mm512_set1_pd(rows.scale);
    const __m512d near_limit = _mm512_set1_pd(sure_distance);
    const __m512d far_limit = _mm512_set1_pd(sure_magnitude);
    const __m256i span = _mm256_set1_epi32(rows.span);
    bool outside = false;
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m512d point = _mm512_cvtps_pd(_mm256_loadu_ps(y + i));
        const __m512d offset = _mm512_mul_pd(_mm512_sub_pd(point, edge), scale);
        const __m256i rounded = _mm512_cvtpd_epi32(offset);  // nearest, ties to even
        const __m512d error = _mm512_sub_pd(offset, _mm512_cvtepi32_pd(rounded));
        const __mmask8 sure = _mm512_cmp_pd_mask(_mm512_abs_pd(error), near_limit, _CMP_LT_OQ) &
                              _mm512_cmp_pd_mask(_mm512_abs_pd(offset), far_limit, _CMP_LT_OQ);
        if (sure != 0xFF) [[unlikely]] {
            for (std::size_t j = i; j < i + 8; ++j) out[j] = row_of(y[j], rows, outside);
            continue;
        }
        // Inside is 0 <= row < span; the others become span.
        const __mmask8 inside =
            _mm256_cmpge_epi32_mask(rounded, _mm256_setzero_si256()) & _mm256_cmplt_epi32_mask(rounded, span);
        const __m256i row = _mm256_mask_blend_epi32(inside, span, rounded);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm256_cvtepi32_epi16(row));
    }
    return rows_of_sse2(y + i, count - i, rows, out + i) || outside;
}
#pragma GCC diagnostic pop
#endif
#endif

}  // namespace talwern
