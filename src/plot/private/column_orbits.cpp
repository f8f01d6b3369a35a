#include "plot/private/column_orbits.hpp"

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "plot/private/row_conversion.hpp"

// The x87's chains written out where the processor has them: the
// compiler's own code for next_iterate takes each rounded value through an
// SSE register on its way into the rows, which costs as much as the
// iterate.
#if defined(__x86_64__) && defined(__SSE2__) && !TALWERN_SOFT_EXTENDED && \
    (defined(__GNUC__) || defined(__clang__))
#define TALWERN_X87_CHAINS 1
#include <immintrin.h>
#else
#define TALWERN_X87_CHAINS 0
#include "services/numbers/square_add_pairs.hpp"
#endif
// Where the software type runs on x86-64, its chains may run four lanes a
// vector, where the processor has AVX2 and the fused multiply-add.
#if !TALWERN_X87_CHAINS && defined(__x86_64__) && !defined(__EMSCRIPTEN__) && \
    (defined(__GNUC__) || defined(__clang__))
#define TALWERN_SOFT_QUADS 1
#else
#define TALWERN_SOFT_QUADS 0
#endif

namespace talwern {

namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();

#if TALWERN_X87_CHAINS
using Rows = std::array<double, OrbitLanes::most_lanes>;
constexpr std::int32_t block = OrbitLanes::block_iterates;

// next = next_iterate(x, c): x*x + c in the x87's extended format (the
// program never leaves its default precision and rounding), stored to
// double.
[[gnu::always_inline]] inline void x87_iterate(double& next, const double& x, const double& c) {
    asm("fldl %1\n\tfmul %%st(0), %%st\n\tfaddl %2\n\tfstpl %0" : "=m"(next) : "m"(x), "m"(c) : "st");
}

// One block of the chains, one iterate of each lane after the other, and
// the search for repeats and extremes in the same pass: it has no branch
// and waits for nothing, so it fills the time each chain waits for its own
// previous iterate. The pass takes in the row two back, whose stores are
// done: a vector load that spans the stores of several lanes waits for
// them all. Each of the three below is this pass in one width of vector;
// the found repeats are a bit each lane.
template <std::size_t lanes>
[[gnu::always_inline]] inline void x87_row(Rows* values, const double* c, std::int32_t i) {
#pragma GCC unroll 16
    for (std::size_t k = 0; k < lanes; ++k) x87_iterate(values[i][k], values[i - 1][k], c[k]);
}

std::uint32_t chains_sse2(Rows* values, const double* c, const double* saved, BlockExtremes& extremes) {
    constexpr std::size_t pairs = 6;
    __m128d repeated[pairs];
    __m128d least[pairs];
    __m128d most[pairs];
    for (std::size_t p = 0; p < pairs; ++p) {
        repeated[p] = _mm_setzero_pd();
        least[p] = _mm_set1_pd(infinity);
        most[p] = _mm_set1_pd(-infinity);
    }
    for (std::int32_t i = 1; i <= block + 2; ++i) {
        if (i <= block) x87_row<2 * pairs>(values, c, i);
        if (i < 3) continue;
#pragma GCC unroll 8
        for (std::size_t p = 0; p < pairs; ++p) {
            const __m128d value = _mm_load_pd(&values[i - 2][2 * p]);
            repeated[p] = _mm_or_pd(repeated[p], _mm_cmpeq_pd(value, _mm_load_pd(&saved[2 * p])));
            least[p] = _mm_min_pd(least[p], value);
            most[p] = _mm_max_pd(most[p], value);
        }
    }
    std::uint32_t found = 0;
    for (std::size_t p = 0; p < pairs; ++p) {
        _mm_storeu_pd(&extremes.low[2 * p], least[p]);
        _mm_storeu_pd(&extremes.high[2 * p], most[p]);
        found |= static_cast<std::uint32_t>(_mm_movemask_pd(repeated[p])) << (2 * p);
    }
    return found;
}

[[gnu::target("avx2")]] std::uint32_t chains_avx2(Rows* values, const double* c, const double* saved,
                                                  BlockExtremes& extremes) {
    constexpr std::size_t quads = 4;
    __m256d repeated[quads];
    __m256d least[quads];
    __m256d most[quads];
    __m256d saved_of[quads];
    for (std::size_t p = 0; p < quads; ++p) {
        repeated[p] = _mm256_setzero_pd();
        least[p] = _mm256_set1_pd(infinity);
        most[p] = _mm256_set1_pd(-infinity);
        saved_of[p] = _mm256_load_pd(&saved[4 * p]);
    }
    for (std::int32_t i = 1; i <= block + 2; ++i) {
        if (i <= block) x87_row<4 * quads>(values, c, i);
        if (i < 3) continue;
#pragma GCC unroll 4
        for (std::size_t p = 0; p < quads; ++p) {
            const __m256d value = _mm256_load_pd(&values[i - 2][4 * p]);
            repeated[p] = _mm256_or_pd(repeated[p], _mm256_cmp_pd(value, saved_of[p], _CMP_EQ_OQ));
            least[p] = _mm256_min_pd(least[p], value);
            most[p] = _mm256_max_pd(most[p], value);
        }
    }
    std::uint32_t found = 0;
    for (std::size_t p = 0; p < quads; ++p) {
        _mm256_storeu_pd(&extremes.low[4 * p], least[p]);
        _mm256_storeu_pd(&extremes.high[4 * p], most[p]);
        found |= static_cast<std::uint32_t>(_mm256_movemask_pd(repeated[p])) << (4 * p);
    }
    return found;
}

// (GCC 12's own min and max of 512-bit vectors start from a register it
// leaves undefined on purpose, and warn of it.)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
[[gnu::target("avx512f")]] std::uint32_t chains_avx512(Rows* values, const double* c, const double* saved,
                                                       BlockExtremes& extremes,
                                                       const OrbitLanes::Beside& beside) {
    // Its registers hold the extremes of the odd rows and of the even ones
    // apart, which the block's test by parity needs.
    constexpr std::size_t octets = 2;
    __mmask8 repeated[octets];
    __m512d least[2][octets];
    __m512d most[2][octets];
    __m512d saved_of[octets];
    for (std::size_t p = 0; p < octets; ++p) {
        repeated[p] = 0;
        for (std::size_t parity = 0; parity < 2; ++parity) {
            least[parity][p] = _mm512_set1_pd(infinity);
            most[parity][p] = _mm512_set1_pd(-infinity);
        }
        saved_of[p] = _mm512_load_pd(&saved[8 * p]);
    }
    // Rows 1 ... block, each taken in two rows after its iterates: an odd
    // row, then an even one.
    x87_row<8 * octets>(values, c, 1);
    x87_row<8 * octets>(values, c, 2);
    for (std::int32_t i = 3; i <= block + 2; i += 2) {
        if (i <= block) x87_row<8 * octets>(values, c, i);
        // One lane of the other group every eight rows: sixteen by row 123.
        if (beside.lanes != nullptr && ((i - 3) & 7) == 0)
            take_beside(beside, static_cast<std::size_t>(i - 3) / 8);
#pragma GCC unroll 2
        for (std::size_t p = 0; p < octets; ++p) {
            const __m512d value = _mm512_load_pd(&values[i - 2][8 * p]);
            repeated[p] =
                static_cast<__mmask8>(repeated[p] | _mm512_cmp_pd_mask(value, saved_of[p], _CMP_EQ_OQ));
            least[1][p] = _mm512_min_pd(least[1][p], value);
            most[1][p] = _mm512_max_pd(most[1][p], value);
        }
        if (i + 1 <= block) x87_row<8 * octets>(values, c, i + 1);
#pragma GCC unroll 2
        for (std::size_t p = 0; p < octets; ++p) {
            const __m512d value = _mm512_load_pd(&values[i - 1][8 * p]);
            repeated[p] =
                static_cast<__mmask8>(repeated[p] | _mm512_cmp_pd_mask(value, saved_of[p], _CMP_EQ_OQ));
            least[0][p] = _mm512_min_pd(least[0][p], value);
            most[0][p] = _mm512_max_pd(most[0][p], value);
        }
    }
    std::uint32_t found = 0;
    for (std::size_t p = 0; p < octets; ++p) {
        for (std::size_t parity = 0; parity < 2; ++parity) {
            _mm512_storeu_pd(&extremes.low_by_parity[parity][8 * p], least[parity][p]);
            _mm512_storeu_pd(&extremes.high_by_parity[parity][8 * p], most[parity][p]);
        }
        _mm512_storeu_pd(&extremes.low[8 * p], _mm512_min_pd(least[0][p], least[1][p]));
        _mm512_storeu_pd(&extremes.high[8 * p], _mm512_max_pd(most[0][p], most[1][p]));
        found |= static_cast<std::uint32_t>(repeated[p]) << (8 * p);
    }
    extremes.by_parity = true;
    return found;
}
#pragma GCC diagnostic pop
#else
using Rows = std::array<double, OrbitLanes::most_lanes>;
constexpr std::int32_t block = OrbitLanes::block_iterates;

template <class Doubles>
[[gnu::always_inline]] inline Doubles lanes_at(const double* first) {
    Doubles lanes;
    std::memcpy(&lanes, first, sizeof lanes);
    return lanes;
}

// The software type's chains in the double unit, a vector of lanes at a
// time, the few iterates it cannot vouch for computed exactly, one lane at
// a time; the search for repeats and extremes beside them. `Lanes` gives
// the vectors' iterate and whether any lane of a mask is set.
template <class Lanes, std::size_t vectors>
[[gnu::always_inline]] inline std::uint32_t soft_chains(Rows* values, const double* c_of,
                                                        const double* margin_of, const double* saved_of,
                                                        BlockExtremes& extremes) {
    using Doubles = typename Lanes::Doubles;
    using Masks = typename Lanes::Masks;
    constexpr std::size_t width = sizeof(Doubles) / sizeof(double);
    Doubles x[vectors];
    Doubles c[vectors];
    Doubles margin[vectors];
    Doubles saved[vectors];
    Masks repeated[vectors];
    Doubles least[vectors];
    Doubles most[vectors];
#pragma GCC unroll 8
    for (std::size_t p = 0; p < vectors; ++p) {
        x[p] = lanes_at<Doubles>(&values[0][width * p]);
        c[p] = lanes_at<Doubles>(&c_of[width * p]);
        margin[p] = lanes_at<Doubles>(&margin_of[width * p]);
        saved[p] = lanes_at<Doubles>(&saved_of[width * p]);
        repeated[p] = Masks{};
        least[p] = Doubles{} + infinity;
        most[p] = Doubles{} - infinity;
    }
    for (std::int32_t i = 1; i <= block; ++i) {
        Masks unsure[vectors];
        Masks any{};
#pragma GCC unroll 8
        for (std::size_t p = 0; p < vectors; ++p) {
            x[p] = Lanes::square_add(x[p], c[p], margin[p], unsure[p]);
            any |= unsure[p];
        }
#pragma GCC unroll 8
        for (std::size_t p = 0; p < vectors; ++p) std::memcpy(&values[i][width * p], &x[p], sizeof x[p]);
        // The lanes it could not vouch for, mended in the row: the vectors
        // stay in registers, which a lane picked out by its number would
        // not let them.
        if (Lanes::any(any)) [[unlikely]] {
            std::uint32_t unsure_lanes = 0;
#pragma GCC unroll 8
            for (std::size_t p = 0; p < vectors; ++p)
                unsure_lanes |= Lanes::lanes_set(unsure[p]) << (width * p);
            for (; unsure_lanes != 0; unsure_lanes &= unsure_lanes - 1) {
                const auto k = static_cast<std::size_t>(std::countr_zero(unsure_lanes));
                values[i][k] = square_add(values[i - 1][k], c_of[k]);
            }
#pragma GCC unroll 8
            for (std::size_t p = 0; p < vectors; ++p) x[p] = lanes_at<Doubles>(&values[i][width * p]);
        }
#pragma GCC unroll 8
        for (std::size_t p = 0; p < vectors; ++p) {
            repeated[p] |= x[p] == saved[p];
            least[p] = x[p] < least[p] ? x[p] : least[p];
            most[p] = most[p] < x[p] ? x[p] : most[p];
        }
    }
    std::uint32_t found = 0;
    for (std::size_t p = 0; p < vectors; ++p) {
        for (std::size_t j = 0; j < width; ++j) {
            const std::size_t k = width * p + j;
            extremes.low[k] = least[p][j];
            extremes.high[k] = most[p][j];
            found |= static_cast<std::uint32_t>(repeated[p][j] != 0) << k;
        }
    }
    return found;
}

// Twelve lanes, two a vector: as many as SSE2's sixteen registers hold
// with each chain's state.
struct PairLanes {
    using Doubles = DoublePair;
    using Masks = MaskPair;
    [[gnu::always_inline]] static DoublePair square_add(DoublePair x, DoublePair c, DoublePair margin,
                                                        MaskPair& unsure) {
        return square_add_pair(x, c, margin, unsure);
    }
    // (WebAssembly has an instruction for each of these, which its
    // compiler does not find from the lanes' own code.)
    [[gnu::always_inline]] static bool any(MaskPair mask) {
#if defined(__wasm_simd128__)
        using Bytes = signed char __attribute__((vector_size(16)));
        return __builtin_wasm_any_true_v128(reinterpret_cast<Bytes>(mask)) != 0;
#else
        return (mask[0] | mask[1]) != 0;
#endif
    }
    [[gnu::always_inline]] static std::uint32_t lanes_set(MaskPair mask) {
#if defined(__wasm_simd128__)
        return static_cast<std::uint32_t>(__builtin_wasm_bitmask_i64x2(mask));
#else
        return static_cast<std::uint32_t>(mask[0] != 0) | static_cast<std::uint32_t>(mask[1] != 0) << 1;
#endif
    }
};
std::uint32_t chains_pairs(Rows* values, const double* c, const double* margin, const double* saved,
                           BlockExtremes& extremes) {
    return soft_chains<PairLanes, 6>(values, c, margin, saved, extremes);
}

#if TALWERN_SOFT_QUADS
// Sixteen lanes, four a vector of AVX2, whose fused multiply-add gives the
// square's error in one step.
struct QuadLanes {
    using Doubles = DoubleQuad;
    using Masks = MaskQuad;
    [[gnu::target("avx2,fma")]] static DoubleQuad square_add(DoubleQuad x, DoubleQuad c, DoubleQuad margin,
                                                             MaskQuad& unsure) {
        return square_add_quad(x, c, margin, unsure);
    }
    [[gnu::target("avx2,fma")]] static bool any(MaskQuad mask) {
        const auto bits = reinterpret_cast<__m256i>(mask);
        return _mm256_testz_si256(bits, bits) == 0;
    }
    [[gnu::target("avx2,fma")]] static std::uint32_t lanes_set(MaskQuad mask) {
        return static_cast<std::uint32_t>(_mm256_movemask_pd(reinterpret_cast<__m256d>(mask)));
    }
};
[[gnu::target("avx2,fma"), gnu::flatten]] std::uint32_t chains_quads(Rows* values, const double* c,
                                                                     const double* margin,
                                                                     const double* saved,
                                                                     BlockExtremes& extremes) {
    return soft_chains<QuadLanes, 4>(values, c, margin, saved, extremes);
}
#endif
#endif

// The iterate `steps` after one of value x.
double iterate_on(double x, double c, std::int32_t steps) {
    for (std::int32_t i = 0; i < steps; ++i) x = next_iterate(x, c);
    return x;
}

// Whether every finite iterate from `low` to `high` lands on a lit row:
// both convert, and every viewport row between them is lit. Rounding to
// single keeps the order, and so does the conversion.
bool rows_lit(double low, double high, const Screen::AxisMapping& rows, const RowsLit& lit) {
    const long long a = row_offset(static_cast<float>(low), rows);
    const long long b = row_offset(static_cast<float>(high), rows);
    if (!fits_int32(a) || !fits_int32(b)) return false;
    const long long first = std::max<long long>(std::min(a, b), 0);
    const long long last = std::min<long long>(std::max(a, b), rows.span - 1);
    return first > last || lit.all_lit(static_cast<std::uint32_t>(first), static_cast<std::uint32_t>(last));
}

}  // namespace

ChainKind chain_kind() {
#if TALWERN_X87_CHAINS
    static const ChainKind kind = [] {
        for (const ChainKind best : {ChainKind::x87_avx512, ChainKind::x87_avx2})
            if (runs_here(best)) return best;
        return ChainKind::x87_sse2;
    }();
    return kind;
#elif TALWERN_SOFT_QUADS
    static const ChainKind kind = runs_here(ChainKind::quads) ? ChainKind::quads : ChainKind::pairs;
    return kind;
#else
    return ChainKind::pairs;
#endif
}

bool runs_here(ChainKind kind) {
#if TALWERN_X87_CHAINS
    switch (kind) {
        case ChainKind::x87_avx512: return __builtin_cpu_supports("avx512f") != 0;
        case ChainKind::x87_avx2: return __builtin_cpu_supports("avx2") != 0;
        case ChainKind::x87_sse2: return true;
        case ChainKind::pairs:
        case ChainKind::quads: return false;
    }
    return false;
#elif TALWERN_SOFT_QUADS
    if (kind == ChainKind::quads)
        return __builtin_cpu_supports("avx2") != 0 && __builtin_cpu_supports("fma") != 0;
    return kind == ChainKind::pairs;
#else
    return kind == ChainKind::pairs;
#endif
}

std::size_t lanes_of(ChainKind kind) {
    return kind == ChainKind::x87_avx512 || kind == ChainKind::x87_avx2 || kind == ChainKind::quads ? 16 : 12;
}

OrbitLanes::OrbitLanes(const SweepGeometry& geometry, ChainKind kind)
    : geometry_(geometry), kind_(runs_here(kind) ? kind : chain_kind()), lanes_(lanes_of(kind_)) {}

bool OrbitLanes::start(ColumnOrbit& column) {
    column.new_pixel_count = 0;
    const float c_single = static_cast<float>(column.c);
    const std::optional<std::int32_t> x = geometry_.columns.pixel(c_single);
    column.clean = std::isfinite(c_single) && x.has_value();
    column.pixel_x = x.value_or(0);
    if (!column.clean || geometry_.iterates.all == 0) return false;

    std::size_t k = 0;
    while (lane_[k].column != nullptr) ++k;
    Lane& lane = lane_[k];
    lane.column = &column;
    lane.done = 0;
    lane.end = geometry_.iterates.all;
    lane.saved_at = 0;
    lane.period = 0;
    lane.low = {infinity, infinity};
    lane.high = {-infinity, -infinity};
    lane.lit.reset(static_cast<std::uint32_t>(geometry_.rows.span));
    values_[0][k] = 0;
    c_[k] = column.c;
    saved_[k] = 0;
    ++busy_;
    return true;
}

std::uint32_t OrbitLanes::run_chains(BlockExtremes& extremes, const Beside& beside) {
    extremes.by_parity = false;
    // Where the chains do not take the other group's lanes in on their way,
    // they are taken in before.
    if (beside.lanes != nullptr && kind_ != ChainKind::x87_avx512) beside.lanes->take_all(beside);
#if TALWERN_X87_CHAINS
    switch (kind_) {
        case ChainKind::x87_avx512:
            return chains_avx512(values_.data(), c_.data(), saved_.data(), extremes, beside);
        case ChainKind::x87_avx2: return chains_avx2(values_.data(), c_.data(), saved_.data(), extremes);
        default: return chains_sse2(values_.data(), c_.data(), saved_.data(), extremes);
    }
#else
    // A lane without a column stays at 0 whatever it is vouched for.
    std::array<double, most_lanes> margin{};
    for (std::size_t k = 0; k < lanes_; ++k)
        margin[k] = lane_[k].column != nullptr ? square_add_margin(c_[k]) : 0.0;
#if TALWERN_SOFT_QUADS
    if (kind_ == ChainKind::quads)
        return chains_quads(values_.data(), c_.data(), margin.data(), saved_.data(), extremes);
#endif
    return chains_pairs(values_.data(), c_.data(), margin.data(), saved_.data(), extremes);
#endif
}

std::size_t OrbitLanes::run_block(std::array<ColumnOrbit*, most_lanes>& finished) {
    repeated_ = run_chains(extremes_, Beside{});
    std::size_t count = 0;
    for (std::size_t k = 0; k < lanes_; ++k)
        if (ColumnOrbit* column = take_lane(k)) finished[count++] = column;
    return count;
}

void OrbitLanes::run_chains_beside(const Beside& beside) {
    repeated_ = run_chains(extremes_, beside);
    // The lanes past the sixteenth, where the other group has them.
    if (beside.lanes != nullptr && kind_ == ChainKind::x87_avx512)
        for (std::size_t k = most_lanes; k < beside.lanes->lanes(); ++k) take_beside(beside, k);
}

void OrbitLanes::take_all(const Beside& to) {
    for (std::size_t k = 0; k < lanes_; ++k)
        if (ColumnOrbit* column = take_lane(k)) to.finished(to.to, *column);
}

void take_beside(const OrbitLanes::Beside& beside, std::size_t k) {
    if (k >= beside.lanes->lanes_) return;
    if (ColumnOrbit* column = beside.lanes->take_lane(k)) beside.finished(beside.to, *column);
}

ColumnOrbit* OrbitLanes::take_lane(std::size_t k) {
    if (lane_[k].column == nullptr || take_block(k, ((repeated_ >> k) & 1) != 0, extremes_)) return nullptr;
    ColumnOrbit* column = lane_[k].column;
    lane_[k].column = nullptr;
    // A lane without a column iterates c = 0, whose orbit stays 0.
    values_[0][k] = 0;
    c_[k] = 0;
    --busy_;
    return column;
}

bool OrbitLanes::take_block(std::size_t k, bool repeated, const BlockExtremes& extremes) {
    const double low = extremes.low[k];
    const double high = extremes.high[k];
    Lane& lane = lane_[k];
    ColumnOrbit& column = *lane.column;
    const Iterates& iterates = geometry_.iterates;
    std::int32_t count = std::min(block_iterates, lane.end - lane.done);
    // An orbit past the double range stays there: the plain loop faults at
    // its store.
    if (!std::isfinite(values_[count][k])) {
        column.clean = false;
        return false;
    }
    if (lane.period == 0) {
        std::int32_t equal = count + 1;
        if (repeated) {
            equal = 1;
            while (equal <= count && values_[equal][k] != saved_[k]) ++equal;
        }
        if (equal <= count) {
            // Iterates j - period + 1 ... j are the cycle: once they are all
            // plotted, nothing new can come.
            const std::int32_t j = lane.done + equal;
            lane.period = j - lane.saved_at;
            lane.end = std::min(lane.end, std::max(j, iterates.unplotted + lane.period));
            count = std::min(count, lane.end - lane.done);
        } else if (lane.done + count == std::max(block_iterates, 2 * lane.saved_at)) {
            lane.saved_at = lane.done + count;
            saved_[k] = values_[count][k];
        }
    }

    // The plotted points: known to land on lit rows when the block's values
    // do; else each half of them by the parity of the index, for an orbit
    // that alternates between two bands of rows; else converted one by one.
    // The block's extremes may take in its unplotted iterates too, which
    // can only make the test fail.
    const std::int32_t first_plotted = std::max(0, iterates.unplotted - lane.done) + 1;
    if (first_plotted <= count && !lands_on_lit_rows(lane, low, high)) {
        bool by_parity = false;
        if (extremes.by_parity && first_plotted == 1) {
            // The pass's own extremes by parity, which may take in iterates
            // past the column's last, as the block's do.
            by_parity =
                lands_on_lit_rows(lane, extremes.low_by_parity[1][k], extremes.high_by_parity[1][k]) &&
                lands_on_lit_rows(lane, extremes.low_by_parity[0][k], extremes.high_by_parity[0][k]);
        } else if (first_plotted < count) {
            double low0 = values_[first_plotted][k];
            double low1 = values_[first_plotted + 1][k];
            double high0 = low0;
            double high1 = low1;
            std::int32_t i = first_plotted + 2;
            for (; i < count; i += 2) {
                low0 = std::min(low0, values_[i][k]);
                high0 = std::max(high0, values_[i][k]);
                low1 = std::min(low1, values_[i + 1][k]);
                high1 = std::max(high1, values_[i + 1][k]);
            }
            if (i == count) {
                low0 = std::min(low0, values_[i][k]);
                high0 = std::max(high0, values_[i][k]);
            }
            by_parity = lands_on_lit_rows(lane, low0, high0) && lands_on_lit_rows(lane, low1, high1);
        }
        if (!by_parity && !light_points(k, first_plotted, count)) {
            column.clean = false;
            return false;
        }
    }
    lane.done += count;
    double x = values_[count][k];

    // A cycle found before the plotted iterates skips to the last
    // unplotted one: its value is the cycle's value that many steps on.
    // With nothing to plot that skip ends the column, and no block of no
    // iterates may follow.
    if (lane.done < lane.end && lane.period != 0 && lane.done < iterates.unplotted) {
        x = iterate_on(x, column.c, (iterates.unplotted - lane.done) % lane.period);
        lane.done = iterates.unplotted;
    }
    if (lane.done < lane.end) {
        values_[0][k] = x;
        return true;
    }
    finish_column(k, x);
    return false;
}

bool OrbitLanes::lands_on_lit_rows(Lane& lane, double low, double high) const {
    for (std::size_t j = 0; j < 2; ++j)
        if (low >= lane.low[j] && high <= lane.high[j]) return true;
    if (!rows_lit(low, high, geometry_.rows, lane.lit)) return false;
    // Kept: joined to a run it meets, or in an empty place, or in the
    // second run's place.
    const auto meets = [&](std::size_t j) {
        return lane.low[j] > lane.high[j] || (low <= lane.high[j] && high >= lane.low[j]);
    };
    const std::size_t j = meets(0) ? 0 : 1;
    const bool joined = meets(j);
    lane.low[j] = joined ? std::min(low, lane.low[j]) : low;
    lane.high[j] = joined ? std::max(high, lane.high[j]) : high;
    return true;
}

bool OrbitLanes::light_points(std::size_t k, std::int32_t first, std::int32_t last) {
    Lane& lane = lane_[k];
    ColumnOrbit& column = *lane.column;
    const std::int32_t points = last - first + 1;
    for (std::int32_t i = 0; i < points; ++i) points_[i] = static_cast<float>(values_[first + i][k]);
    if (rows_of(points_.data(), static_cast<std::size_t>(points), geometry_.rows, rows_.data())) return false;
    const auto first_iterate = static_cast<std::uint16_t>(lane.done + first);
    for (std::int32_t i = 0; i < points; ++i) {
        if (lane.lit.light(rows_[i])) {
            [[unlikely]] column.new_pixels[column.new_pixel_count++] = {
                static_cast<std::uint16_t>(first_iterate + i), rows_[i]};
        }
    }
    return true;
}

void OrbitLanes::finish_column(std::size_t k, double x) {
    const Lane& lane = lane_[k];
    ColumnOrbit& column = *lane.column;
    const Iterates& iterates = geometry_.iterates;
    if (iterates.plotted() == 0) return;
    // The last iterate's point, one cycle value on from the last one computed.
    const std::int32_t rest = iterates.all - lane.done;
    const double last = rest == 0 ? x : iterate_on(x, column.c, rest % lane.period);
    column.last_y =
        geometry_.rows.place(static_cast<std::int32_t>(row_offset(static_cast<float>(last), geometry_.rows)));
}

}  // namespace talwern
