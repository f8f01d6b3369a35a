// tests/unit/default_sweep_ties.hpp
//
// The iterates of the default sweep (c from 0.25 down by 2.25 / 150, 75
// iterates a column) at which x*x + c, formed in extended precision, lands
// exactly halfway between two doubles and the store rounds it to even: one
// unit away from the exact x*x + c rounded once. Worked out with exact
// fractions, rounding to 64 bits after the product and after the sum.
#pragma once

namespace talwern::testing {

struct Tie {
    double c;
    double x;
    double stored;  // through the extended format; the exact value rounded once is one unit off
};
inline constexpr Tie default_sweep_ties[] = {
    {-0x1.666666666666cp-2, -0x1.209df47220af2p-2, -0x1.150d7488c4aacp-2},
    {-0x1.1d70a3d70a3d8p+0, -0x1.1aa9b94067206p+0, 0x1.aa9b8d0f60c22p-4},
    {-0x1.251eb851eb852p+0, -0x1.1e10441832d1cp+0, 0x1.a89a0dcbb2ac0p-4},
    {-0x1.4b851eb851eb4p+0, -0x1.26965200422d0p+0, 0x1.de1f791e2974cp-6},
    {-0x1.4f5c28f5c28f1p+0, -0x1.2524254e432f1p+0, 0x1.3e66279ab51cep-10},
    {-0x1.4f5c28f5c28f1p+0, -0x1.25245a9b3f3aep+0, 0x1.404e6cdfa40fap-10},
    {-0x1.533333333332ep+0, -0x1.240cf3f359e43p+0, -0x1.81698211b6804p-6},
    {-0x1.7d70a3d70a3cdp+0, -0x1.7d70a3d70a3cdp+0, 0x1.75cfaacd9e816p-1},
    {-0x1.9851eb851eb78p+0, -0x1.4b328368ce517p+0, 0x1.429be437f341ep-4},
    {-0x1.9fffffffffff2p+0, -0x1.9fffffffffff2p+0, 0x1.03fffffffffe0p+0},
    {-0x1.9fffffffffff2p+0, -0x1.45c1e674427f6p+0, -0x1.7a19ff846655ep-8},
    {-0x1.ca3d70a3d7091p+0, 0x1.69577a733855ap+0, 0x1.9e5324cc95d5ep-3},
};

}  // namespace talwern::testing
