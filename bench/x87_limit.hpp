// bench/x87_limit.hpp
//
// The processor's own limit for the sweep's arithmetic (bench/x87_limit.cpp):
// the x87's iterate over independent lanes with nothing else in the loop.
#pragma once

namespace talwern::bench {

constexpr int most_limit_lanes = 32;

// `steps` iterates of each of `lanes` (1 to most_limit_lanes) chains
// x = x*x + c, each from 0 with a c of its own in the chaotic band; the sum
// of their last values, so that nothing of it can be left out.
double x87_lanes(int lanes, long steps);

}  // namespace talwern::bench
