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
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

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
[[nodiscard]] inline double next_iterate(double x, double c) { return square_add(x, c); }

// A pixel that a column lights for the first time: its row, as an offset
// from the viewport's top, and the iterate whose point it is, counted
// from 1.
struct NewPixel {
    std::uint16_t iterate;
    std::uint16_t row;
};

struct ColumnOrbit {
    std::uint64_t sequence = 0;  // the column's place in the sweep
    double c = 0;
    bool clean = false;        // false: the column runs plainly
    std::int32_t pixel_x = 0;  // the column's pixel x, as plot_point places c
    std::int32_t last_y = 0;   // the current point's y after the last iterate
    std::uint32_t new_pixel_count = 0;
    NewPixel* new_pixels = nullptr;  // room for a pixel in every row
};

// The mappings of a sweep's points to pixels.
struct SweepGeometry {
    Iterates iterates;
    Screen::AxisMapping columns;
    Screen::AxisMapping rows;
};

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

// How the lanes' chains run. Where the x87 computes them, its iterates
// come one after the other from the same unit whatever the lanes, and
// what sets their number is the vector unit that checks each block's rows
// beside them: with 512-bit registers the check of sixteen lanes costs the
// chains nothing, with 256-bit ones it costs a little, and with SSE2 alone
// its registers run out past twelve lanes, where more lanes only slow it.
// Elsewhere the chains run in the double unit, two lanes a vector, or
// four where the software type runs on a processor with AVX2 and the fused
// multiply-add, sixteen lanes in all.
enum class ChainKind : std::uint8_t { x87_sse2, x87_avx2, x87_avx512, pairs, quads };

// The kind this processor runs best, found once from its features.
[[nodiscard]] ChainKind chain_kind();
// Whether this processor can run the kind at all.
[[nodiscard]] bool runs_here(ChainKind kind);
// The lanes of a kind.
[[nodiscard]] std::size_t lanes_of(ChainKind kind);

// Each lane's smallest and largest value of a block; where the chains
// found them for its odd and its even rows apart too, those ([1] the odd).
struct BlockExtremes {
    static constexpr std::size_t most_lanes = 16;
    std::array<double, most_lanes> low;
    std::array<double, most_lanes> high;
    bool by_parity = false;
    std::array<std::array<double, most_lanes>, 2> low_by_parity;
    std::array<std::array<double, most_lanes>, 2> high_by_parity;
};

// Orbits computed side by side, a lane each: as many independent chains of
// x = x*x + c as keep the floating-point unit busy while each waits for its
// own previous iterate. The lanes run a block of iterates at a time; a lane
// whose column is done takes the next one before the next block.
class OrbitLanes {
public:
    static constexpr std::size_t most_lanes = BlockExtremes::most_lanes;
    static constexpr std::int32_t block_iterates = 128;

    // With the processor's own kind of chains, or another it runs.
    explicit OrbitLanes(const SweepGeometry& geometry, ChainKind kind = chain_kind());

    // How many lanes there are.
    [[nodiscard]] std::size_t lanes() const { return lanes_; }
    // How many lanes have a column.
    [[nodiscard]] std::size_t busy() const { return busy_; }

    // Gives a free lane the column, whose c is set; false when the column
    // is decided without an iterate (its c does not convert, or it has no
    // iterates), and so is finished already.
    bool start(ColumnOrbit& column);

    // One block of iterates on every lane. The columns that it finishes go
    // to `finished`; how many they are.
    std::size_t run_block(std::array<ColumnOrbit*, most_lanes>& finished);

    // The same in two steps, for a worker with two groups of lanes: the
    // chains of one run while the other's last block is taken in, lane by
    // lane, in the time each chain waits for its own previous iterate.
    // `beside` names that other group and where its finished columns go.
    struct Beside {
        OrbitLanes* lanes = nullptr;
        void (*finished)(void* to, ColumnOrbit& column) = nullptr;
        void* to = nullptr;
    };
    // This group's chains; every lane of `beside` taken in by their end.
    void run_chains_beside(const Beside& beside);
    // Takes in every lane of the block the chains ran last.
    void take_all(const Beside& to);

private:
    // One lane's column on its way.
    struct Lane {
        ColumnOrbit* column = nullptr;
        std::int32_t done = 0;  // iterates taken in
        std::int32_t end = 0;   // iterates that need computing: all, or fewer once the orbit is periodic
        // The search for a repeat: each block's iterates are compared with
        // the value of iterate saved_at, which is saved again at the ends of
        // the blocks that end at twice its distance from the start. The
        // first repeat comes after exactly one period.
        std::int32_t saved_at = 0;
        std::int32_t period = 0;  // 0 until a repeat is found
        // Two runs of values found to land on lit rows, whose rows stay
        // lit: every value between the ends of one lands on a lit row. Two,
        // for an orbit that alternates between two bands.
        std::array<double, 2> low{};
        std::array<double, 2> high{};
        RowsLit lit;
    };

    // The chains' block, the repeats found in it (a bit each lane) and
    // each lane's smallest and largest value; `beside`'s lanes taken in on
    // the way.
    std::uint32_t run_chains(BlockExtremes& extremes, const Beside& beside);
    // Takes in lane k's block from the chains run last: the column it
    // finished, if any, with the lane freed.
    ColumnOrbit* take_lane(std::size_t k);
    friend void take_beside(const Beside& beside, std::size_t k);
    // Takes in the lane's block: looks where the repeat is, lights the
    // plotted points' new pixels, moves the lane on. False when the
    // column is finished.
    bool take_block(std::size_t k, bool repeated, const BlockExtremes& extremes);
    // Whether the values from `low` to `high` land on lit rows: between the
    // ends of a run found before, or found so now and kept.
    bool lands_on_lit_rows(Lane& lane, double low, double high) const;
    // Lights the new pixels of the plotted points from `first` to `last` of
    // the block; false when one does not convert.
    bool light_points(std::size_t k, std::int32_t first, std::int32_t last);
    void finish_column(std::size_t k, double x);

    const SweepGeometry geometry_;
    const ChainKind kind_;
    const std::size_t lanes_;
    std::size_t busy_ = 0;
    std::array<Lane, most_lanes> lane_;
    // The last chains' repeats and extremes, until taken in.
    std::uint32_t repeated_ = 0;
    BlockExtremes extremes_;
    // The chains: row 0 holds each lane's current value, rows 1 ... block
    // the block's iterates; the lanes of a row side by side.
    alignas(64) std::array<std::array<double, most_lanes>, block_iterates + 1> values_{};
    alignas(64) std::array<double, most_lanes> c_{};
    // Each lane's saved value.
    alignas(64) std::array<double, most_lanes> saved_{};
    // A lane's points rounded to single, and their rows.
    std::array<float, block_iterates> points_{};
    std::array<std::uint16_t, block_iterates> rows_{};
};

// Takes in lane k of `beside`'s group (nothing past its lanes).
void take_beside(const OrbitLanes::Beside& beside, std::size_t k);

}  // namespace talwern
