// src/services/screen/private/test_hooks.hpp
//
// What only tests do to a Screen: light a pixel where no drawing operation
// of the program would put one, to see what scrolling, clearing and the
// presenters make of it.
#pragma once
#include "services/screen/screen.hpp"

namespace talwern {

struct ScreenTestHooks {
    // The pixel must lie on the plane.
    static void set_pixel(Screen& screen, int x, int y) { screen.set_pixel(x, y); }
};

}  // namespace talwern
