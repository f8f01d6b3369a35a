// src/plot/private/plain_column.hpp
//
// One column of the sweep one iterate after the other: store, poll, plot.
// Its two statements are the only ones in a sweep that raise a fault (the
// store of an iterate past the double range, the plotting of a point that
// does not convert), so every column that would fault runs here, whichever
// way the sweep runs, and the fault always comes from the same place.
#pragma once
#include <cstdint>

#include "services/keyboard/keyboard.hpp"
#include "services/screen/screen.hpp"

namespace talwern {

// False when a key stopped the sweep.
bool run_column_plainly(Screen& screen, Keyboard& keyboard, double c, std::int16_t from, std::int16_t to);

}  // namespace talwern
