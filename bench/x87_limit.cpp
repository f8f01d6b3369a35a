// The x87's iterate as its four instructions, load x, square it, add c,
// store the double, over `lanes` independent chains, each through memory as
// the sweep's own chains go. Compiled with -O2 and nothing else: what the
// processor gives when nothing but the iterate is in the loop. (Written as
// C, x = (double)((long double)x * x + c) keeps the lanes in the x87's
// registers and takes every value through memory twice.)
#include "x87_limit.hpp"

#include <array>
#include <utility>

namespace talwern::bench {
namespace {

template <int lanes>
double chains(long steps) {
    double x[lanes];
    double c[lanes];
    for (int k = 0; k < lanes; ++k) {
        x[k] = 0;
        c[k] = -1.9 - 0.003 * k;
    }
    for (long s = 0; s < steps; ++s) {
#pragma GCC unroll 32
        for (int k = 0; k < lanes; ++k) {
#if defined(__x86_64__) || defined(__i386__)
            asm volatile("fldl %0\n\tfmul %%st(0), %%st\n\tfaddl %1\n\tfstpl %0"
                         : "+m"(x[k])
                         : "m"(c[k])
                         : "st");
#else
            x[k] = (double)((long double)x[k] * x[k] + c[k]);
#endif
        }
    }
    double sum = 0;
    for (int k = 0; k < lanes; ++k) sum += x[k];
    return sum;
}

template <int... counts>
constexpr std::array<double (*)(long), sizeof...(counts)> table(std::integer_sequence<int, counts...>) {
    return {&chains<counts + 1>...};
}

constexpr auto by_lanes = table(std::make_integer_sequence<int, most_limit_lanes>{});

}  // namespace

double x87_lanes(int lanes, long steps) { return by_lanes[lanes - 1](steps); }

}  // namespace talwern::bench
