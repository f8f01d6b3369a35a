/*
 * Copies a live screen into a snapshot that stands on its own, then turns that into a picture
 * plane, a PBM file or plain text. The later forms read only the snapshot, so they still work once
 * the program's screen is gone.
 */
#include "backends/headless/snapshot.hpp"

namespace talwern {

std::array<std::string, Screen::rows> ScreenSnapshot::blank_rows() {
    std::array<std::string, Screen::rows> rows;
    rows.fill(std::string(Screen::columns, static_cast<char>(Screen::blank)));
    return rows;
}

ScreenSnapshot take_snapshot(const Screen& screen) {
    ScreenSnapshot snapshot;
    snapshot.mode = screen.mode();
    snapshot.width = Screen::width;
    snapshot.height = snapshot.mode == ScreenMode::GraphicsHerc ? Screen::height : Screen::text_height;
    // Width and height must be set first: they size this buffer, and index() uses the width, so
    // pixel (5, 2) lies at 2 * 720 + 5 = 1445.
    snapshot.lit.assign(static_cast<std::size_t>(snapshot.width) * static_cast<std::size_t>(snapshot.height),
                        false);
    for (int y = 0; y < snapshot.height; ++y) {
        for (int x = 0; x < snapshot.width; ++x)
            snapshot.lit[snapshot.index(x, y)] = screen.shown_pixel(snapshot.mode, x, y);
    }
    // Screen rows count from 1 and the array from 0, so row 25 goes to element 24.
    for (int row = 1; row <= Screen::rows; ++row)
        snapshot.rows[static_cast<std::size_t>(row - 1)] = screen.text_row(row);
    return snapshot;
}

Plane plane_of(const ScreenSnapshot& snapshot) {
    Plane plane;
    plane.width = snapshot.width;
    plane.height = snapshot.height;
    plane.lit.assign(snapshot.lit.begin(), snapshot.lit.end());
    return plane;
}

std::string pbm_image(const ScreenSnapshot& snapshot) { return pbm_file(plane_of(snapshot)); }

std::string text_lines(const ScreenSnapshot& snapshot) {
    std::string text;
    for (const std::string& row : snapshot.rows) {
        text += row;
        text += '\n';
    }
    return text;
}

}  // namespace talwern
