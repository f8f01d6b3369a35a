// The true limit of the heavy sweep (npts 1000, to 32767, the start ranges
// of c): its recurrence alone, one chain of x87 multiply, add and store to
// double per iterate, with no poll, no point and no test. Built plainly
// (g++ -O2) by scripts/bench-web, which holds the sweeps of talwern-replay,
// natively, under node and in the page, to it. Prints its seconds and its
// iterates.
#include <chrono>
#include <cstdio>

int main() {
    const double xlow = -2.0;
    const double xhigh = 0.25;
    const int npts = 1000;
    const int to = 32767;
    const double step = (xlow - xhigh) / npts;
    double sink = 0;
    long long iterates = 0;
    const auto start = std::chrono::steady_clock::now();
    for (double c = xhigh; c >= xlow; c += step) {
        double x = 0;
        for (int j = 1; j <= to; ++j) x = static_cast<double>(static_cast<long double>(x) * x + c);
        sink += x;
        iterates += to;
    }
    const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
    std::printf("%.6f %lld %g\n", seconds.count(), iterates, sink);
}
