// bench/soft_sweep.hpp
//
// A sweep with the software extended type, in a build of x87 benchmarks: a
// second copy of the program, compiled with the software type and in a
// namespace of its own (bench/soft_program), runs it.
#pragma once

namespace soft_program_bench {

// Seconds of one run_orbits of c from xhigh down to xlow with npts, from
// and to, on a headless screen with nothing typed.
double sweep_seconds(double xhigh, double xlow, int npts, int from, int to);

}  // namespace soft_program_bench
