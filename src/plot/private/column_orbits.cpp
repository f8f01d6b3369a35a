#include "plot/private/column_orbits.hpp"

#include <algorithm>
#include <cmath>

#include "plot/private/row_conversion.hpp"

namespace talwern {

ColumnBatch::ColumnBatch(std::int32_t rows) : room_(most_columns * static_cast<std::size_t>(rows)) {
    for (std::size_t i = 0; i < most_columns; ++i)
        columns[i].new_pixels = room_.data() + i * static_cast<std::size_t>(rows);
}

namespace {

// The orbits computed at once: as many independent chains of x = x*x + c
// as keep the floating-point unit busy while each waits for its own
// previous iterate. Each chain is a lane that takes the batch's next
// column as soon as its own is done.
constexpr std::size_t lanes = 8;

// The iterates of the lanes are computed a block at a time: first the
// chains side by side, one iterate of each after the other, into a small
// buffer; then each lane's block is taken in on its own. Each of the two
// loops is simple enough to keep the floating-point unit busy, which one
// loop doing both does not.
constexpr std::int32_t block_iterates = 128;

// The rows that a column has lit so far: a byte each for the test of one
// point, and a bit each for the test of a run of rows. The row past the
// viewport stands for every point outside it, and counts as lit from the
// start.
class RowsLit {
public:
    void reset(std::uint32_t span) {
        bytes_.fill(0);
        bits_.fill(0);
        bytes_[span] = 1;
    }

    // Lights the row; whether it was dark. Most rows are lit already, and
    // those are only read: a store each time would chain every test to the
    // one before it.
    bool light(std::uint32_t row) {
        if (bytes_[row] != 0) [[likely]]
            return false;
        bytes_[row] = 1;
        if (row < Screen::height) bits_[row / 64] |= std::uint64_t{1} << (row % 64);
        return true;
    }

    // Whether every row from `first` to `last` is lit, both inside the viewport.
    [[nodiscard]] bool all_lit(std::uint32_t first, std::uint32_t last) const {
        for (std::uint32_t word = first / 64; word <= last / 64; ++word) {
            std::uint64_t wanted = ~std::uint64_t{0};
            if (word == first / 64) wanted &= ~std::uint64_t{0} << (first % 64);
            if (word == last / 64) wanted &= ~std::uint64_t{0} >> (63 - last % 64);
            if ((bits_[word] & wanted) != wanted) return false;
        }
        return true;
    }

private:
    std::array<std::uint8_t, Screen::height + 1> bytes_{};
    std::array<std::uint64_t, (Screen::height + 63) / 64> bits_{};
};

// One lane's column on its way.
struct Lane {
    ColumnOrbit* column = nullptr;
    std::int32_t done = 0;  // iterates taken in
    std::int32_t end = 0;   // iterates that need computing: all, or fewer once the orbit is periodic
    // The search for a repeat: the value of iterate saved_at, saved again
    // at twice the distance each time none of the iterates up to it repeat
    // it. The first repeat comes after exactly one period.
    double saved = 0;
    std::int32_t saved_at = 0;
    std::int32_t distance = 1;
    std::int32_t period = 0;  // 0 until a repeat is found
    RowsLit lit;
};

// The iterate `steps` after one of value x.
double iterate_on(double x, double c, std::int32_t steps) {
    for (std::int32_t i = 0; i < steps; ++i) x = next_iterate(x, c);
    return x;
}

// Sets up a column; false when it is decided without an iterate: its c
// does not convert (it runs plainly), or it has no iterates.
bool begin_column(ColumnOrbit& column, const SweepGeometry& geometry) {
    column.new_pixel_count = 0;
    const float c_single = static_cast<float>(column.c);
    const std::optional<std::int32_t> x = geometry.columns.pixel(c_single);
    column.clean = std::isfinite(c_single) && x.has_value();
    column.pixel_x = x.value_or(0);
    return column.clean && geometry.iterates.all > 0;
}

// The smallest and the largest of a run of iterates, for each of the four
// phases of its index, in four independent chains of comparisons, so that
// each waits for no other.
struct Extremes {
    std::array<double, 4> low;
    std::array<double, 4> high;
};
Extremes extremes(const double* values, std::int32_t count) {
    double low0 = values[0], low1 = values[std::min(1, count - 1)], low2 = values[std::min(2, count - 1)],
           low3 = values[std::min(3, count - 1)];
    double high0 = low0, high1 = low1, high2 = low2, high3 = low3;
    std::int32_t i = 0;
    for (; i + 4 <= count; i += 4) {
        low0 = std::min(low0, values[i]);
        low1 = std::min(low1, values[i + 1]);
        low2 = std::min(low2, values[i + 2]);
        low3 = std::min(low3, values[i + 3]);
        high0 = std::max(high0, values[i]);
        high1 = std::max(high1, values[i + 1]);
        high2 = std::max(high2, values[i + 2]);
        high3 = std::max(high3, values[i + 3]);
    }
    Extremes e{{low0, low1, low2, low3}, {high0, high1, high2, high3}};
    for (; i < count; ++i) {
        e.low[i % 4] = std::min(e.low[i % 4], values[i]);
        e.high[i % 4] = std::max(e.high[i % 4], values[i]);
    }
    return e;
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

// Whether a run of finite iterates lands on lit rows only: all of it
// between its extremes, or else each half of it by the parity of the
// index, for an orbit that alternates between two bands of rows.
bool lands_on_lit_rows(const double* values, std::int32_t count, const Screen::AxisMapping& rows,
                       const RowsLit& lit) {
    const Extremes e = extremes(values, count);
    const double even_low = std::min(e.low[0], e.low[2]), odd_low = std::min(e.low[1], e.low[3]);
    const double even_high = std::max(e.high[0], e.high[2]), odd_high = std::max(e.high[1], e.high[3]);
    if (lands_on_lit_rows(std::min(even_low, odd_low), std::max(even_high, odd_high), rows, lit)) return true;
    return lands_on_lit_rows(even_low, even_high, rows, lit) &&
           lands_on_lit_rows(odd_low, odd_high, rows, lit);
}

// The first of a run of iterates equal to `saved`, or `count` for none.
// Most runs have none: the test of the whole run has no branch per
// iterate, and only a run with one looks for where it is.
std::int32_t first_equal(const double* values, std::int32_t count, double saved) {
    bool equal0 = false, equal1 = false, equal2 = false, equal3 = false;
    std::int32_t i = 0;
    for (; i + 4 <= count; i += 4) {
        equal0 |= values[i] == saved;
        equal1 |= values[i + 1] == saved;
        equal2 |= values[i + 2] == saved;
        equal3 |= values[i + 3] == saved;
    }
    for (; i < count; ++i) equal0 |= values[i] == saved;
    if (!(equal0 || equal1 || equal2 || equal3)) return count;
    i = 0;
    while (values[i] != saved) ++i;
    return i;
}

// Takes in the lane's next block of iterates, `values`: looks for a
// repeat, converts and lights the plotted points. False when the column is
// finished (done, or found to run plainly). May move the lane's chain on,
// `x`, past unplotted iterates that a cycle makes known.
bool take_block(Lane& lane, const double* values, double& x, const SweepGeometry& geometry) {
    ColumnOrbit& column = *lane.column;
    const Iterates& iterates = geometry.iterates;
    std::int32_t count = std::min(block_iterates, lane.end - lane.done);
    // An orbit past the double range stays there: the plain loop faults at
    // its store.
    if (!std::isfinite(values[count - 1])) {
        column.clean = false;
        return false;
    }
    // The search for a repeat, a run at a time: the iterates compared with
    // one saved value end where the next is saved.
    for (std::int32_t i = 0; lane.period == 0 && i < count;) {
        const std::int32_t run_end = std::min(count, lane.saved_at + lane.distance - lane.done);
        const std::int32_t equal = i + first_equal(values + i, run_end - i, lane.saved);
        if (equal < run_end) {
            // Iterates j - period + 1 ... j are the cycle: once they are all
            // plotted, nothing new can come.
            const std::int32_t j = lane.done + 1 + equal;
            lane.period = j - lane.saved_at;
            lane.end = std::min(lane.end, std::max(j, iterates.unplotted + lane.period));
            count = std::min(count, lane.end - lane.done);
            break;
        }
        if (lane.done + run_end == lane.saved_at + lane.distance) {
            lane.saved = values[run_end - 1];
            lane.saved_at = lane.done + run_end;
            lane.distance *= 2;
        }
        i = run_end;
    }

    const std::int32_t first_plotted = std::max(0, iterates.unplotted - lane.done);
    if (first_plotted < count) {
        const std::int32_t points = count - first_plotted;
        const double* plotted = values + first_plotted;
        if (!lands_on_lit_rows(plotted, points, geometry.rows, lane.lit)) {
            std::array<float, block_iterates> y;
            for (std::int32_t i = 0; i < points; ++i) y[i] = static_cast<float>(plotted[i]);
            std::array<std::uint16_t, block_iterates> rows;
            if (rows_of(y.data(), static_cast<std::size_t>(points), geometry.rows, rows.data())) {
                column.clean = false;
                return false;
            }
            const auto first_iterate = static_cast<std::uint16_t>(lane.done + first_plotted + 1);
            for (std::int32_t i = 0; i < points; ++i) {
                if (lane.lit.light(rows[i])) {
                    [[unlikely]] column.new_pixels[column.new_pixel_count++] = {
                        static_cast<std::uint16_t>(first_iterate + i), rows[i]};
                }
            }
        }
    }
    lane.done += count;
    x = values[count - 1];

    // A cycle found before the plotted iterates skips to the last
    // unplotted one: its value is the cycle's value that many steps on.
    // With nothing to plot that skip ends the column, and no block of no
    // iterates may follow.
    if (lane.done < lane.end && lane.period != 0 && lane.done < iterates.unplotted) {
        x = iterate_on(x, column.c, (iterates.unplotted - lane.done) % lane.period);
        lane.done = iterates.unplotted;
    }
    if (lane.done < lane.end) return true;
    if (iterates.plotted() > 0) {
        // The last iterate's point, one cycle value on from the last one computed.
        const std::int32_t rest = iterates.all - lane.done;
        const double last = rest == 0 ? x : iterate_on(x, column.c, rest % lane.period);
        column.last_y = geometry.rows.place(
            static_cast<std::int32_t>(row_offset(static_cast<float>(last), geometry.rows)));
    }
    return false;
}

}  // namespace

void compute_columns(ColumnBatch& batch, const SweepGeometry& geometry, const std::atomic<bool>& quit) {
    std::array<Lane, lanes> lane;
    std::array<double, lanes> x{};
    std::array<double, lanes> c{};
    std::size_t next_column = 0;
    std::size_t active = 0;
    const auto span = static_cast<std::uint32_t>(geometry.rows.span);

    // Gives lane k the batch's next column that needs iterates, if any.
    const auto start = [&](std::size_t k) {
        lane[k].column = nullptr;
        x[k] = 0;
        c[k] = 0;  // a lane without a column iterates c = 0, whose orbit stays 0
        while (next_column < batch.count) {
            ColumnOrbit& column = batch.columns[next_column++];
            if (!begin_column(column, geometry)) continue;
            Lane& l = lane[k];
            l.column = &column;
            l.done = 0;
            l.end = geometry.iterates.all;
            l.saved = 0;
            l.saved_at = 0;
            l.distance = 1;
            l.period = 0;
            l.lit.reset(span);
            c[k] = column.c;
            ++active;
            return;
        }
    };
    for (std::size_t k = 0; k < lanes; ++k) start(k);

    std::array<std::array<double, block_iterates>, lanes> values;
    while (active > 0) {
        if (quit.load(std::memory_order_relaxed)) return;
        for (std::int32_t i = 0; i < block_iterates; ++i) {
#pragma GCC unroll 8
            for (std::size_t k = 0; k < lanes; ++k) {
                x[k] = next_iterate(x[k], c[k]);
                values[k][i] = x[k];
            }
        }
        for (std::size_t k = 0; k < lanes; ++k) {
            if (lane[k].column == nullptr || take_block(lane[k], values[k].data(), x[k], geometry)) continue;
            --active;
            start(k);
        }
    }
}

}  // namespace talwern
