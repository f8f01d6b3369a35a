/*
 * Iterates x * x + c from 0, rounding to double once per iterate.
 */
#include "chain_limit.hpp"

namespace talwern::bench {

double bare_chain(double c, int iterates) {
    double x = 0;
    for (int j = 0; j < iterates; ++j) x = (double)((long double)x * x + c);
    return x;
}

}  // namespace talwern::bench
