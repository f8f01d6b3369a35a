// src/backends/sdl/screenshot.hpp
//
// Print Screen: the screen saved as two PNG files in the current folder,
// named by the date and time, "talwern-YYYYMMDD-HHMMSS.png" as shown (the
// 4:3 shape, in the palette, the text mode's cursor as it blinks) and
// "...-plane.png" the raw plane, one pixel for each of the screen's, lit
// white, without the cursor, as talwern-replay's --screen draws it. A name already taken gets "-2", "-3" ...
// before ".png"; nothing is ever overwritten.
#pragma once
#include <ctime>
#include <string>

#include "host_common/picture/movie.hpp"
#include "host_common/picture/palette.hpp"
#include "host_common/picture/picture.hpp"

namespace talwern {

// Saves the two files in `folder` and returns the message that says what
// happened: the names written, or why they could not be.
[[nodiscard]] std::string save_screenshot(const Plane& shown, const Plane& plane, Palette palette,
                                          std::time_t when, const std::string& folder = ".");

// Shift+Print Screen: the session's movie so far, a frame each sweep that
// ended, saved beside them as "talwern-YYYYMMDD-HHMMSS-movie.png"; the
// message says where, or why not.
[[nodiscard]] std::string save_movie(const Movie& movie, std::time_t when, const std::string& folder = ".");

}  // namespace talwern
