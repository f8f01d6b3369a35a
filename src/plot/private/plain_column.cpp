#include "plot/private/plain_column.hpp"

#include "services/numbers/numeric.hpp"

namespace talwern {

bool run_column_plainly(Screen& screen, Keyboard& keyboard, double c, std::int16_t from, std::int16_t to) {
    // j counts in 32 bits so that a limit of 32767 ends the loop.
    double x = 0;
    for (std::int32_t j = 1; j <= to; ++j) {
        x = store_double(static_cast<Extended>(x) * x + c);
        const bool key = keyboard.poll_key_found();
        if (j > from) screen.plot_point(to_single(c), to_single(x));
        if (key) return false;
    }
    return true;
}

}  // namespace talwern
