#include "plot/private/column_orbits.hpp"

#include <cmath>
#include <cstring>

#include "plot/private/row_conversion.hpp"

namespace talwern {

namespace {

constexpr std::int32_t block_iterates = OrbitLanes::block_iterates;

std::uint64_t bits_of(double value) {
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// The iterate `steps` after one of value x.
double iterate_on(double x, double c, std::int32_t steps) {
    for (std::int32_t i = 0; i < steps; ++i) x = next_iterate(x, c);
    return x;
}

// Whether every finite iterate from `low` to `high` lands on a lit row:
// both convert, and every viewport row between them is lit. Rounding to
// single keeps the order, and so does the conversion.
bool lands_on_lit_rows(double low, double high, const Screen::AxisMapping& rows, const RowsLit& lit) {
    const long long a = row_offset(static_cast<float>(low), rows);
    const long long b = row_offset(static_cast<float>(high), rows);
    if (!fits_int32(a) || !fits_int32(b)) return false;
    const long long first = std::max<long long>(std::min(a, b), 0);
    const long long last = std::min<long long>(std::max(a, b), rows.span - 1);
    return first > last || lit.all_lit(static_cast<std::uint32_t>(first), static_cast<std::uint32_t>(last));
}

}  // namespace

OrbitLanes::OrbitLanes(const SweepGeometry& geometry) : geometry_(geometry) {}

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
    lane.low = 1;
    lane.high = 0;
    lane.lit.reset(static_cast<std::uint32_t>(geometry_.rows.span));
    values_[0][k] = 0;
    c_[k] = column.c;
    saved_bits_[k] = bits_of(0.0);
    ++busy_;
    return true;
}

std::size_t OrbitLanes::run_block(std::array<ColumnOrbit*, lanes>& finished) {
    // The chains, one iterate of each lane after the other, and whether a
    // lane's value repeated its saved one: the comparison has no branch and
    // waits for nothing, so it fills the time each chain waits for its own
    // previous iterate.
    std::uint32_t repeated = 0;
    for (std::int32_t i = 1; i <= block_iterates; ++i) {
        const std::array<double, lanes>& before = values_[i - 1];
        std::array<double, lanes>& row = values_[i];
#pragma GCC unroll 16
        for (std::size_t k = 0; k < lanes; ++k) row[k] = next_iterate(before[k], c_[k]);
#pragma GCC unroll 16
        for (std::size_t k = 0; k < lanes; ++k)
            repeated |= static_cast<std::uint32_t>(bits_of(row[k]) == saved_bits_[k]) << k;
    }
    // Each lane's smallest and largest value of the block.
    std::array<double, lanes> low = values_[1];
    std::array<double, lanes> high = values_[1];
    for (std::int32_t i = 2; i <= block_iterates; ++i) {
        for (std::size_t k = 0; k < lanes; ++k) {
            low[k] = std::min(low[k], values_[i][k]);
            high[k] = std::max(high[k], values_[i][k]);
        }
    }

    std::size_t count = 0;
    for (std::size_t k = 0; k < lanes; ++k) {
        if (lane_[k].column == nullptr || take_block(k, ((repeated >> k) & 1) != 0, low[k], high[k]))
            continue;
        finished[count++] = lane_[k].column;
        lane_[k].column = nullptr;
        // A lane without a column iterates c = 0, whose orbit stays 0.
        values_[0][k] = 0;
        c_[k] = 0;
        --busy_;
    }
    return count;
}

bool OrbitLanes::take_block(std::size_t k, bool repeated, double low, double high) {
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
        std::int32_t equal = 1;
        if (repeated) {
            while (equal <= count && bits_of(values_[equal][k]) != saved_bits_[k]) ++equal;
        } else {
            equal = count + 1;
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
            saved_bits_[k] = bits_of(values_[count][k]);
        }
    }

    // The plotted points: known to land on lit rows when the block's values
    // lie between values that were found to, or found so now; else each
    // half of them by the parity of the index, for an orbit that alternates
    // between two bands of rows; else converted one by one. The block's
    // extremes may take in its unplotted iterates too, which can only make
    // the test fail.
    const std::int32_t first_plotted = std::max(0, iterates.unplotted - lane.done) + 1;
    if (first_plotted <= count && !(low >= lane.low && high <= lane.high)) {
        const Screen::AxisMapping& rows = geometry_.rows;
        if (lands_on_lit_rows(low, high, rows, lane.lit)) {
            const bool joined = low <= lane.high && high >= lane.low;
            lane.low = joined ? std::min(low, lane.low) : low;
            lane.high = joined ? std::max(high, lane.high) : high;
        } else {
            bool by_parity = false;
            if (first_plotted < count) {
                std::array<double, 2> part_low{};
                part_low[first_plotted & 1] = values_[first_plotted][k];
                part_low[(first_plotted + 1) & 1] = values_[first_plotted + 1][k];
                std::array<double, 2> part_high = part_low;
                for (std::int32_t i = first_plotted + 2; i <= count; ++i) {
                    part_low[i & 1] = std::min(part_low[i & 1], values_[i][k]);
                    part_high[i & 1] = std::max(part_high[i & 1], values_[i][k]);
                }
                by_parity = lands_on_lit_rows(part_low[0], part_high[0], rows, lane.lit) &&
                            lands_on_lit_rows(part_low[1], part_high[1], rows, lane.lit);
            }
            if (!by_parity && !light_points(k, first_plotted, count)) {
                column.clean = false;
                return false;
            }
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
