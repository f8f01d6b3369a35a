// The iterate x*x + c two ways beside the operators: square_add, and
// square_add_pair with its lanes' unsure iterates left to square_add, as
// the software type's chains run it. On the ties of the default sweep,
// where the store rounds the extended sum to the even double a unit away
// from the exact value rounded once, and along whole orbits of every kind;
// there the pair must also vouch for nearly every iterate, or it would be
// no faster than square_add.
#include "services/numbers/square_add_pairs.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

#include "default_sweep_ties.hpp"
#include "services/numbers/numeric.hpp"

namespace talwern {
namespace {

std::string hex(double value) {
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%a", value);
    return buffer;
}

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The iterate through the operators, as the plain loop stores it (but for
// its fault past the double range).
double by_the_operators(double x, double c) { return static_cast<double>(static_cast<Extended>(x) * x + c); }

// A pair's step with its unsure lanes computed by square_add.
DoublePair pair_step(DoublePair x, DoublePair c, DoublePair margin, int& vouched) {
    MaskPair unsure;
    DoublePair next = square_add_pair(x, c, margin, unsure);
    for (int k = 0; k < 2; ++k) {
        if (unsure[k] != 0) {
            next[k] = square_add(x[k], c[k]);
        } else {
            ++vouched;
        }
    }
    return next;
}

// The ties of the default sweep, where the extended format's rounding after
// the product and after the sum shows.
using testing::default_sweep_ties;
using testing::Tie;

TEST(SquareAdd, RoundsTwiceOnTheTiesOfTheDefaultSweep) {
    for (const Tie& tie : default_sweep_ties) {
        const std::string at = "c = " + hex(tie.c) + ", x = " + hex(tie.x);
        EXPECT_EQ(hex(square_add(tie.x, tie.c)), hex(tie.stored)) << at;
        // Rounded once, the exact value lands a unit away: the pair may
        // not vouch for its own result, in either lane.
        for (int lane = 0; lane < 2; ++lane) {
            DoublePair x = {0.5, 0.5};
            DoublePair c = {-1.0, -1.0};
            x[lane] = tie.x;
            c[lane] = tie.c;
            MaskPair unsure;
            square_add_pair(x, c, DoublePair{square_add_margin(c[0]), square_add_margin(c[1])}, unsure);
            EXPECT_NE(unsure[lane], 0) << at << ", lane " << lane;
        }
    }
}

// Orbits from x = 0, two side by side, up to 4096 iterates or past the
// double range: fixed points, cycles, their slow approaches near the
// bifurcations, chaos with its windows, -2 itself, c = 0, c so small that
// the pair never vouches for it, and orbits that escape. A cycle may come
// back to an iterate that the pair cannot vouch for every time round, an
// orbit that lands on 0 exactly never is, but chaos wanders: the pair
// vouches for nearly all of its iterates.
struct OrbitPair {
    double c0, c1;
    bool chaotic;
};
constexpr OrbitPair orbits[] = {
    {0.25, -0.75, false},      {-0.5, -1.0, false},         {-1.25, -1.3680989, false},
    {-1.401155, -1.4, false},  {-1.5436890127, -1.6, true}, {-1.75, -1.7548776662, false},
    {-1.9, -1.99, true},       {-1.7, -1.95, true},         {-2.0, -1.8, false},
    {0.2, -1.62541372, false}, {0.0, 0x1p-950, false},      {-1e-300, -1.5, false},
    {0.26, -2.0000001, false}, {-3.0, 1e300, false},        {-1.9999999999, 0.1, false},
};
TEST(SquareAddPair, MatchesTheOperatorsAlongOrbits) {
    for (const OrbitPair& orbit : orbits) {
        const DoublePair c = {orbit.c0, orbit.c1};
        const DoublePair margin = {square_add_margin(orbit.c0), square_add_margin(orbit.c1)};
        DoublePair lanes = {0, 0};
        double plain[2] = {0, 0};
        double fused[2] = {0, 0};
        int vouched = 0;
        int steps = 0;
        for (int j = 1; j <= 4096 && (std::isfinite(plain[0]) || std::isfinite(plain[1])); ++j, ++steps) {
            lanes = pair_step(lanes, c, margin, vouched);
            for (int k = 0; k < 2; ++k) {
                plain[k] = by_the_operators(plain[k], c[k]);
                fused[k] = square_add(fused[k], c[k]);
                const std::string at = "c = " + hex(c[k]) + ", iterate " + std::to_string(j);
                ASSERT_PRED2(same_bits, fused[k], plain[k]) << "square_add, " << at;
                ASSERT_PRED2(same_bits, lanes[k], plain[k]) << "square_add_pair, " << at;
            }
        }
        if (orbit.chaotic) {
            EXPECT_GT(vouched, 2 * steps * 95 / 100) << "c = " << hex(orbit.c0) << " and " << hex(orbit.c1);
        }
    }
}

#if defined(__x86_64__)
// Four orbits a vector of AVX2, whose fused multiply-add gives the square's
// error: the same orbits, two pairs of them a vector, held to the operators
// wherever the quad vouches for its lane, and vouching for nearly every
// iterate of chaos.
[[gnu::target("avx2,fma")]] void follow_quads(const OrbitPair& first, const OrbitPair& second) {
    const DoubleQuad c = {first.c0, first.c1, second.c0, second.c1};
    DoubleQuad margin;
    for (int k = 0; k < 4; ++k) margin[k] = square_add_margin(c[k]);
    DoubleQuad lanes = {0, 0, 0, 0};
    double plain[4] = {0, 0, 0, 0};
    int vouched[4] = {0, 0, 0, 0};
    int steps = 0;
    const auto finite = [&] {
        return std::isfinite(plain[0]) || std::isfinite(plain[1]) || std::isfinite(plain[2]) ||
               std::isfinite(plain[3]);
    };
    for (int j = 1; j <= 4096 && finite(); ++j, ++steps) {
        MaskQuad unsure;
        const DoubleQuad next = square_add_quad(lanes, c, margin, unsure);
        for (int k = 0; k < 4; ++k) {
            const double before = lanes[k];
            plain[k] = by_the_operators(plain[k], c[k]);
            if (unsure[k] == 0) {
                ++vouched[k];
                ASSERT_PRED2(same_bits, next[k], by_the_operators(before, c[k]))
                    << "square_add_quad, c = " << hex(c[k]) << ", iterate " << j;
            }
            lanes[k] = unsure[k] == 0 ? next[k] : square_add(before, c[k]);
            ASSERT_PRED2(same_bits, lanes[k], plain[k]) << "c = " << hex(c[k]) << ", iterate " << j;
        }
    }
    for (int k = 0; k < 4; ++k) {
        if ((k < 2 ? first : second).chaotic) {
            EXPECT_GT(vouched[k], steps * 95 / 100) << "c = " << hex(c[k]);
        }
    }
}

TEST(SquareAddQuad, MatchesTheOperatorsAlongOrbits) {
    if (__builtin_cpu_supports("avx2") == 0 || __builtin_cpu_supports("fma") == 0)
        GTEST_SKIP() << "this processor has no AVX2 with the fused multiply-add";
    constexpr std::size_t count = std::size(orbits);
    for (std::size_t i = 0; i < count; ++i) follow_quads(orbits[i], orbits[(i + 5) % count]);
}
#endif

}  // namespace
}  // namespace talwern
