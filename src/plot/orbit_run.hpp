// src/plot/orbit_run.hpp
//
// The sweep: for each c from xhigh down to xlow, iterate x -> x*x + c from
// x = 0, polling the keyboard once per iterate and plotting every iterate
// after the `from`-th. A key stops the sweep at once (60 Hz); a complete
// sweep ends with 70 Hz. An escaping orbit faults at the store of the first
// iterate that no longer fits a double.
//
// The orbits are computed ahead, on a worker thread, eight columns at a
// time; the sweep itself only polls and lights pixels, in the order the
// rules give, and a column whose orbit would fault runs the plain loop.
// Nothing of this can be seen: the same polls, points, tones and faults.
#pragma once
#include <cstddef>
#include <cstdint>

#include "parameters/plot_parameters.hpp"
#include "services/keyboard/keyboard.hpp"
#include "services/screen/screen.hpp"
#include "services/tones/tone_player.hpp"

namespace talwern {

void run_orbits(Screen& screen, Keyboard& keyboard, TonePlayer& tones, const PlotParameters& parameters);

// The same sweep one iterate after the other, exactly as the rules state
// it: what run_orbits does for a column that faults, and the reference
// that the tests and the benchmark hold it against.
void run_orbits_plainly(Screen& screen, Keyboard& keyboard, TonePlayer& tones,
                        const PlotParameters& parameters);

// The pixel rows of a run of points as run_orbits converts them ahead of
// plotting, each an offset from the viewport's top, or rows.span for a
// point outside the viewport; true when an offset passed the 32-bit range,
// where plot_point faults. It must round every point as plot_point does,
// which its tests check.
bool rows_of(const float* y, std::size_t count, const Screen::AxisMapping& rows, std::uint16_t* out);

}  // namespace talwern
