// src/backends/headless/snapshot.hpp
//
// The screen as a headless run leaves it: the picture it shows (the same
// Plane every host shows and saves) and the character codes of its text
// cells, copied when the program ends, and the files they are written to.
// In the graphics mode the picture is the 720 x 348 pixel plane; in the
// text mode it is the 80 x 25 cells drawn in the program's glyphs,
// 720 x 350.
#pragma once
#include <array>
#include <string>
#include <vector>

#include "host/display.hpp"
#include "host_common/picture/picture.hpp"
#include "services/screen/screen.hpp"

namespace talwern {

struct ScreenSnapshot {
    ScreenMode mode = ScreenMode::Text80;
    // Dark, and 80 blank character codes a row, by default: the display as
    // it stands before the program has touched it.
    Plane picture = blank_picture();
    std::array<std::string, Screen::rows> rows = blank_rows();

    [[nodiscard]] bool pixel(int x, int y) const { return picture.pixel(x, y); }

    static Plane blank_picture();
    static std::array<std::string, Screen::rows> blank_rows();
};

[[nodiscard]] ScreenSnapshot take_snapshot(const Screen& screen);

// The picture of the snapshot, for framing and colouring.
[[nodiscard]] inline const Plane& plane_of(const ScreenSnapshot& snapshot) { return snapshot.picture; }

// Binary PBM (P4): 1 for a lit pixel, rows packed from the most significant bit.
[[nodiscard]] std::string pbm_image(const ScreenSnapshot& snapshot);

// The 25 text rows, each 80 bytes and a line feed.
[[nodiscard]] std::string text_lines(const ScreenSnapshot& snapshot);

}  // namespace talwern
