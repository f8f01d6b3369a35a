// bench/chain_limit.hpp
//
// The limit that the sweep is measured against: one orbit as a bare chain
// of x87 multiply, add and store to double, x = (double)((long double)x *
// x + c), with nothing else in the loop. It lives in a translation unit of
// its own, compiled plainly (-O2 -ffp-contract=off), so that nothing of
// ours can slow it or speed it up.
#pragma once

namespace talwern::bench {

// The orbit of c from 0 after `iterates` iterates.
double bare_chain(double c, int iterates);

}  // namespace talwern::bench
