#include "fewest_iterates.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "services/numbers/numeric.hpp"

namespace talwern::bench {
namespace {

// The first j at which x_j equals an earlier x_i (x_0 = 0 included), or
// `to` when none does by then. If a repeat comes by iterate `to`, x_to is
// on the cycle, and comes back after one period: the period found, the
// cycle's start is the first i with x_i = x_(i + period).
std::int64_t first_repeat(double c, std::int32_t to, std::vector<double>& x) {
    x.assign(static_cast<std::size_t>(to) + 1, 0.0);
    for (std::int32_t j = 1; j <= to; ++j) {
        x[j] = static_cast<double>(static_cast<Extended>(x[j - 1]) * x[j - 1] + c);
        if (!std::isfinite(x[j])) return j;  // past the double range the sweep faults there
    }
    double y = x[to];
    std::int32_t period = 0;
    for (std::int32_t steps = 1; steps <= to; ++steps) {
        y = static_cast<double>(static_cast<Extended>(y) * y + c);
        if (y == x[to]) {
            period = steps;
            break;
        }
    }
    if (period == 0) return to;
    for (std::int32_t i = 0; i + period <= to; ++i)
        if (x[i] == x[i + period]) return i + period;
    return to;
}

}  // namespace

std::int64_t fewest_iterates(const PlotParameters& p) {
    std::vector<double> cs;
    stepped_loop(p.xhigh, p.xlow, p.c_step, [&](double c) { cs.push_back(c); });
    const std::int32_t to = std::max<std::int32_t>(p.to, 0);
    std::atomic<std::size_t> next{0};
    std::atomic<std::int64_t> total{0};
    const auto count = [&] {
        std::vector<double> x;
        std::int64_t mine = 0;
        for (std::size_t i; (i = next.fetch_add(1)) < cs.size();) mine += first_repeat(cs[i], to, x);
        total += mine;
    };
    std::vector<std::thread> threads;
    for (unsigned t = 1; t < std::max(1u, std::thread::hardware_concurrency()); ++t)
        threads.emplace_back(count);
    count();
    for (std::thread& thread : threads) thread.join();
    return total.load();
}

}  // namespace talwern::bench
