// src/plot/private/column_orbits.hpp
//
// The sweep's columns computed before their turn comes: for each column,
// the pixels it lights for the first time, with the iterate of each, and
// where its current point ends; or the knowledge that its orbit does
// something that faults (it escapes, or a point does not convert), so that
// the column must run plainly when its turn comes.
//
// Lighting a pixel again changes nothing, so these are all that a column
// needs to plot: after any iterate exactly the pixels of the points so far
// are lit, as when every point is plotted.
//
// Two things make a column cheaper than its iterates:
// - an orbit whose double repeats bit for bit is periodic from there on:
//   no new pixel and no fault can follow once its cycle has been plotted,
//   so its last iterates need not be computed, and a cycle reached before
//   the first plotted iterate skips the rest of the unplotted ones;
// - a block of points whose smallest and largest values land on rows that
//   are lit already, with every row between them, lands on lit rows only
//   (the conversion never reverses order), so its points need not be
//   converted one by one.
#pragma once
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "services/numbers/numeric.hpp"
#include "services/screen/screen.hpp"

namespace talwern {

// The iterates of one orbit: 1 ... all, of which those after the
// `unplotted`-th are plotted.
struct Iterates {
    std::int32_t unplotted = 0;
    std::int32_t all = 0;
    Iterates(std::int16_t from, std::int16_t to) {
        all = std::max<std::int32_t>(to, 0);
        unplotted = std::clamp<std::int32_t>(from, 0, all);
    }
    [[nodiscard]] std::int32_t plotted() const { return all - unplotted; }
};

// x*x + c formed in extended precision and rounded to double, as the plain
// loop's store rounds it, but without its test: an orbit that once leaves
// the double range stays infinite, and so do its points, so the test can
// wait.
[[nodiscard]] inline double next_iterate(double x, double c) {
    return static_cast<double>(static_cast<Extended>(x) * x + c);
}

// A pixel that a column lights for the first time: its row, as an offset
// from the viewport's top, and the iterate whose point it is, counted
// from 1.
struct NewPixel {
    std::uint16_t iterate;
    std::uint16_t row;
};

struct ColumnOrbit {
    double c = 0;
    bool clean = false;        // false: the column runs plainly
    std::int32_t pixel_x = 0;  // the column's pixel x, as plot_point places c
    std::int32_t last_y = 0;   // the current point's y after the last iterate
    std::uint32_t new_pixel_count = 0;
    NewPixel* new_pixels = nullptr;  // room for a pixel in every row
};

// Columns in a row of the sweep, computed together.
class ColumnBatch {
public:
    static constexpr std::size_t most_columns = 32;

    explicit ColumnBatch(std::int32_t rows);

    std::array<ColumnOrbit, most_columns> columns;
    std::size_t count = 0;
    bool last = false;  // no batch follows: the sweep's values of c end here

private:
    std::vector<NewPixel> room_;
};

// The mappings of a sweep's points to pixels.
struct SweepGeometry {
    Iterates iterates;
    Screen::AxisMapping columns;
    Screen::AxisMapping rows;
};

// Computes the batch's columns, whose values of c are set. Gives up early,
// leaving the batch unfinished, once `quit` is set.
void compute_columns(ColumnBatch& batch, const SweepGeometry& geometry, const std::atomic<bool>& quit);

}  // namespace talwern
