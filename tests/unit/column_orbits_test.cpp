// The columns that the sweep's workers compute, held against each column's
// orbit followed iterate by iterate: every new pixel at its iterate, the
// last point, and which columns must run plainly. Periodic orbits (whose
// cycles the workers stop at), chaotic ones (whose blocks of points they
// skip once the rows are lit), escaping ones and windows built so that
// points fall on a row's bound all come in.
#include "plot/private/column_orbits.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace talwern {
namespace {

struct ExpectedColumn {
    bool clean = true;
    std::int32_t pixel_x = 0;
    std::vector<std::pair<int, int>> new_pixels;  // iterate, row
    std::int32_t last_y = 0;
};

ExpectedColumn runs_plainly() {
    ExpectedColumn e;
    e.clean = false;
    return e;
}

// The column followed one iterate after the other, as the plain loop
// stores and plots it: an iterate past the double range, or a point that
// does not convert, makes the column one that runs plainly.
ExpectedColumn follow_column(double c, const SweepGeometry& g) {
    ExpectedColumn e;
    const float c_single = static_cast<float>(c);
    const std::optional<std::int32_t> x_pixel = g.columns.pixel(c_single);
    if (!std::isfinite(c_single) || !x_pixel) return runs_plainly();
    e.pixel_x = *x_pixel;
    std::set<int> lit;
    double x = 0;
    for (int j = 1; j <= g.iterates.all; ++j) {
        x = static_cast<double>(static_cast<Extended>(x) * x + c);
        if (!std::isfinite(x)) return runs_plainly();
        if (j <= g.iterates.unplotted) continue;
        const float y = static_cast<float>(x);
        const std::optional<std::int32_t> y_pixel = g.rows.pixel(y);
        if (!std::isfinite(y) || !y_pixel) return runs_plainly();
        e.last_y = *y_pixel;
        const int row = *y_pixel - g.rows.origin;
        if (row < 0 || row >= g.rows.span) continue;
        if (lit.insert(row).second) e.new_pixels.emplace_back(j, row);
    }
    return e;
}

// The columns computed by one group of lanes, or by two taking turns as a
// worker runs them: each group's chains running while the other's last
// block is taken in.
void compute_columns(ChainKind kind, bool two_groups, std::vector<ColumnOrbit>& columns,
                     const SweepGeometry& g) {
    std::size_t next = 0;
    const auto fill = [&](OrbitLanes& lanes) {
        while (lanes.busy() < lanes.lanes() && next < columns.size()) lanes.start(columns[next++]);
    };
    const auto lanes = std::make_unique<OrbitLanes>(g, kind);
    if (!two_groups) {
        std::array<ColumnOrbit*, OrbitLanes::most_lanes> finished{};
        for (;;) {
            fill(*lanes);
            if (lanes->busy() == 0) break;
            lanes->run_block(finished);
        }
        return;
    }
    const auto second = std::make_unique<OrbitLanes>(g, kind);
    std::array<OrbitLanes*, 2> group = {lanes.get(), second.get()};
    std::array<bool, 2> ran = {false, false};
    std::size_t finished = 0;
    const auto count = [](void* to, ColumnOrbit&) { ++*static_cast<std::size_t*>(to); };
    for (std::size_t turn = 0;
         group[0]->busy() + group[1]->busy() > 0 || next < columns.size() || ran[0] || ran[1];
         turn = 1 - turn) {
        const OrbitLanes::Beside beside{group[1 - turn], count, &finished};
        fill(*group[turn]);
        if (group[turn]->busy() > 0) {
            group[turn]->run_chains_beside(ran[1 - turn] ? beside : OrbitLanes::Beside{});
            ran[1 - turn] = false;
            ran[turn] = true;
        } else if (ran[1 - turn]) {
            group[1 - turn]->take_all(beside);
            ran[1 - turn] = false;
        }
    }
    ASSERT_LE(finished, columns.size());
}

// The columns computed in lanes as a worker computes them, each lane
// taking the next column as soon as its own is done, and each held against
// its orbit followed on its own: with every kind of chains this processor
// runs, whatever kind it would choose.
void expect_columns_of(ChainKind kind, bool two_groups, const std::vector<double>& cs, const SweepGeometry& g,
                       const std::string& what) {
    std::vector<std::vector<NewPixel>> room(cs.size(),
                                            std::vector<NewPixel>(static_cast<std::size_t>(g.rows.span)));
    std::vector<ColumnOrbit> columns(cs.size());
    for (std::size_t i = 0; i < cs.size(); ++i) {
        columns[i].c = cs[i];
        columns[i].new_pixels = room[i].data();
    }
    compute_columns(kind, two_groups, columns, g);
    for (const ColumnOrbit& got : columns) {
        const ExpectedColumn expected = follow_column(got.c, g);
        const std::string where = what + ", c = " + std::to_string(got.c) + " (" +
                                  std::to_string(std::bit_cast<std::uint64_t>(got.c)) + ")";
        ASSERT_EQ(got.clean, expected.clean) << where;
        if (!got.clean) continue;
        EXPECT_EQ(got.pixel_x, expected.pixel_x) << where;
        std::vector<std::pair<int, int>> new_pixels;
        for (std::uint32_t p = 0; p < got.new_pixel_count; ++p)
            new_pixels.emplace_back(got.new_pixels[p].iterate, got.new_pixels[p].row);
        EXPECT_EQ(new_pixels, expected.new_pixels) << where;
        if (g.iterates.plotted() > 0) {
            EXPECT_EQ(got.last_y, expected.last_y) << where;
        }
    }
}

void expect_columns(const std::vector<double>& cs, const SweepGeometry& g, const std::string& what) {
    const std::pair<ChainKind, const char*> kinds[] = {{ChainKind::x87_sse2, "x87 and SSE2"},
                                                       {ChainKind::x87_avx2, "x87 and AVX2"},
                                                       {ChainKind::x87_avx512, "x87 and AVX-512"},
                                                       {ChainKind::pairs, "pairs of doubles"},
                                                       {ChainKind::quads, "quads of doubles"}};
    for (const auto& [kind, name] : kinds)
        for (const bool two_groups : {false, true})
            if (runs_here(kind))
                expect_columns_of(kind, two_groups, cs, g,
                                  what + ", " + name + (two_groups ? ", two groups" : ""));
}

// The start window's mappings: columns 50 + (c + 2) * 200, rows (4 - x) * 27.75.
const Screen::AxisMapping start_columns{-2.0, 200.0, 50, 451};
const Screen::AxisMapping start_rows{4.0, -27.75, 0, 223};

// Values of c of every kind: fixed points, the superstable cycles of
// periods 2, 3, 4 and 5, points near the first bifurcations where orbits
// settle slowly, the chaos past -1.4012 with its windows, -2 itself, and
// orbits that escape past it and past 0.25.
const std::vector<double> special_cs = {
    0.0,         -0.5,      -0.75,   -0.7499,       -1.0,   -1.25, -1.3107026413, -1.3680989,
    -1.4,        -1.401155, -1.5,    -1.5436890127, -1.625, -1.75, -1.7548776662, -1.8,
    -1.9,        -1.99,     -2.0,    -2.0000001,    -2.2,   0.25,  0.2500001,     0.3,
    -1.62541372, -0.124,    -1.4015, -1.7,          -1.2,   -0.3,  -1.476,        -1.9854,
};

std::vector<double> random_cs(std::mt19937_64& random, std::size_t count, double low, double high) {
    std::uniform_real_distribution<double> pick(low, high);
    std::vector<double> cs;
    for (std::size_t i = 0; i < count; ++i) cs.push_back(pick(random));
    return cs;
}

struct Span {
    std::int16_t from;
    std::int16_t to;
};

TEST(ColumnOrbits, MatchTheirOrbitsIterateByIterate) {
    std::mt19937_64 random(7);
    const Span spans[] = {{50, 75}, {0, 75}, {-3, 10}, {74, 75}, {100, 40}, {0, 1}, {1000, 4000}, {0, 4000}};
    for (const Span span : spans) {
        const SweepGeometry g{Iterates(span.from, span.to), start_columns, start_rows};
        const std::string what = "from " + std::to_string(span.from) + " to " + std::to_string(span.to);
        expect_columns(special_cs, g, what);
        expect_columns(random_cs(random, 64, -2.1, 0.3), g, what);
    }
}

TEST(ColumnOrbits, LongOrbitsMatchToTheLastIterate) {
    // 32767 iterates: cycles found late, chaos that lights its rows early
    // and then skips, and cycles reached long before the first plotted one.
    std::mt19937_64 random(11);
    for (const Span span : {Span{50, 32767}, Span{32000, 32767}, Span{32766, 32767}}) {
        const SweepGeometry g{Iterates(span.from, span.to), start_columns, start_rows};
        const std::string what = "from " + std::to_string(span.from);
        expect_columns(special_cs, g, what);
        expect_columns(random_cs(random, 32, -2.0, 0.25), g, what);
    }
}

TEST(ColumnOrbits, PointsOnARowsBound) {
    // Windows scaled by a power of two whose edge puts one of the orbit's
    // own values exactly on a half pixel, so that the points around it fall
    // on either side of a row's bound; narrow ones, where most points lie
    // outside and offsets grow past 16 bits; and one past 32 bits.
    std::mt19937_64 random(13);
    std::uniform_int_distribution<int> row(5, 215);
    const Iterates iterates(20, 3000);
    for (const double c : {-1.8, -1.5436890127, -1.9, -1.3, -1.401155, -1.99, -1.62}) {
        double x = 0;
        for (int j = 0; j < 100; ++j) x = static_cast<double>(static_cast<Extended>(x) * x + c);
        for (const double scale : {-32.0, -512.0, -65536.0}) {
            const double edge = static_cast<double>(static_cast<float>(x)) + (row(random) + 0.5) / -scale;
            const SweepGeometry g{iterates, start_columns, {edge, scale, 0, 223}};
            std::vector<double> cs = {c};
            for (int i = 1; i < 8; ++i) cs.push_back(c + i * 1e-9);
            expect_columns(cs, g, "scale " + std::to_string(scale) + ", edge " + std::to_string(edge));
        }
    }
    const SweepGeometry far{iterates, start_columns, {5e-8, -2.22e9, 0, 223}};
    expect_columns(special_cs, far, "past 32 bits");
}

}  // namespace
}  // namespace talwern
