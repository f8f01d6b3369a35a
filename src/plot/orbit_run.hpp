// src/plot/orbit_run.hpp
//
// The sweep: for each c from xhigh down to xlow, iterate x -> x*x + c from
// x = 0, polling the keyboard once per iterate and plotting every iterate
// after the `from`-th. A key stops the sweep at once (60 Hz); a complete
// sweep ends with 70 Hz. An escaping orbit faults at the store of the first
// iterate that no longer fits a double.
//
// The orbits are computed ahead, on worker threads where the host has them,
// else on its helpers (plot/private/orbits_ahead.hpp); the sweep itself
// only polls, in runs,
// and lights each column's new pixels at their iterates, and a column whose
// orbit would fault runs the plain loop. Nothing of this can be seen: the
// same polls, points, tones and faults.
#pragma once
#include "host/sweep_helpers.hpp"
#include "parameters/plot_parameters.hpp"
#include "services/keyboard/keyboard.hpp"
#include "services/screen/screen.hpp"
#include "services/tones/tone_player.hpp"

namespace talwern {

void run_orbits(Screen& screen, Keyboard& keyboard, TonePlayer& tones, const PlotParameters& parameters,
                SweepHelpers& helpers = SweepHelpers::none());

// The same sweep one iterate after the other, each iterate stored, polled
// and plotted in turn: what run_orbits does for a column that faults, and
// the reference that the tests and the benchmark hold it against.
void run_orbits_plainly(Screen& screen, Keyboard& keyboard, TonePlayer& tones,
                        const PlotParameters& parameters);

}  // namespace talwern
