// src/backends/headless/snapshot.hpp
//
// The screen as a headless run leaves it: the picture it shows and the
// character codes of its text cells, copied when the program ends, and the
// files they are written to. In the graphics mode the picture is the
// 720 x 348 pixel plane; in the text mode it is the 80 x 25 cells drawn in
// the program's glyphs, 720 x 350.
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
    int width = Screen::width;
    int height = Screen::text_height;
    std::vector<bool> lit = std::vector<bool>(static_cast<std::size_t>(Screen::width * Screen::text_height));
    // 80 character codes a row; a blank screen by default, as the display
    // stands before the program has touched it.
    std::array<std::string, Screen::rows> rows = blank_rows();

    [[nodiscard]] std::size_t index(int x, int y) const {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x);
    }
    [[nodiscard]] bool pixel(int x, int y) const { return lit[index(x, y)]; }

    static std::array<std::string, Screen::rows> blank_rows();
};

[[nodiscard]] ScreenSnapshot take_snapshot(const Screen& screen);

// The picture of the snapshot, for framing and colouring.
[[nodiscard]] Plane plane_of(const ScreenSnapshot& snapshot);

// Binary PBM (P4): 1 for a lit pixel, rows packed from the most significant bit.
[[nodiscard]] std::string pbm_image(const ScreenSnapshot& snapshot);

// The 25 text rows, each 80 bytes and a line feed.
[[nodiscard]] std::string text_lines(const ScreenSnapshot& snapshot);

}  // namespace talwern
