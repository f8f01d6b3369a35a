// The limit of a sweep's computation, written plainly: the orbits of its
// columns and nothing else, no poll, no point, no pixel. The values of c
// are the sweep's own, xhigh stepped down to xlow by (xlow - xhigh) / npts;
// an OpenMP loop hands the columns out eight at a time, and the eight are
// iterated side by side as x = x*x + c in the x87's extended format stored
// to double, each until Brent's check finds its value repeated exactly or
// `to` iterates are done. Built on its own with -O2 -fopenmp
// -ffp-contract=off and run as a process of its own, so that its threads
// take the cores it is started on. Prints the best of ROUNDS runs of the
// loop in seconds (its threads started before the first), the iterates
// computed and a sum of the last values.
//
//   openmp_limit XHIGH XLOW NPTS TO [ROUNDS]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: openmp_limit XHIGH XLOW NPTS TO [ROUNDS]\n");
        return 2;
    }
    const double xhigh = std::atof(argv[1]);
    const double xlow = std::atof(argv[2]);
    const int npts = std::atoi(argv[3]);
    const int to = std::atoi(argv[4]);
    const int rounds = argc > 5 ? std::atoi(argv[5]) : 1;

    const double step = (double)(((long double)xlow - xhigh) / npts);
    std::vector<double> cs;
    for (double c = xhigh; c >= xlow; c = (double)((long double)c + step)) cs.push_back(c);
    const int columns = (int)cs.size();
    const int groups = (columns + 7) / 8;

#pragma omp parallel
    {}
    double best = 1e30;
    long long iterates = 0;
    double sum = 0;
    for (int round = 0; round < rounds; ++round) {
        iterates = 0;
        sum = 0;
        const auto start = std::chrono::steady_clock::now();
#pragma omp parallel for schedule(dynamic) reduction(+ : iterates, sum)
        for (int group = 0; group < groups; ++group) {
            double c[8], x[8], saved[8];
            int power[8], length[8];
            bool done[8];
            int left = 0;
            for (int k = 0; k < 8; ++k) {
                const int column = group * 8 + k;
                done[k] = column >= columns;
                c[k] = done[k] ? 0.0 : cs[column];
                x[k] = 0;
                saved[k] = 0;
                power[k] = 1;
                length[k] = 0;
                if (!done[k]) ++left;
            }
            for (int j = 1; j <= to && left > 0; ++j) {
                for (int k = 0; k < 8; ++k) {
                    x[k] = (double)((long double)x[k] * x[k] + c[k]);
                    if (done[k]) continue;
                    ++iterates;
                    ++length[k];
                    if (x[k] == saved[k]) {
                        done[k] = true;
                        --left;
                    } else if (length[k] == power[k]) {
                        saved[k] = x[k];
                        power[k] *= 2;
                        length[k] = 0;
                    }
                }
            }
            for (int k = 0; k < 8; ++k) sum += x[k];
        }
        const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
        if (seconds.count() < best) best = seconds.count();
    }
    std::printf("%.9f %lld %.17g\n", best, iterates, sum);
    return 0;
}
