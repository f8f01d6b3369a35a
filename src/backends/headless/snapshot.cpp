/*
 * Copies a live screen into a snapshot that no longer depends on it, one byte per pixel plus the
 * text rows, and turns that copy into PBM or plain text.
 */
#include "backends/headless/snapshot.hpp"

namespace talwern {

Plane ScreenSnapshot::blank_picture() {
    return {Screen::width, Screen::text_height,
            std::vector<std::uint8_t>(static_cast<std::size_t>(Screen::width) * Screen::text_height)};
}

std::array<std::string, Screen::rows> ScreenSnapshot::blank_rows() {
    std::array<std::string, Screen::rows> rows;
    rows.fill(std::string(Screen::columns, static_cast<char>(Screen::blank)));
    return rows;
}

ScreenSnapshot take_snapshot(const Screen& screen) {
    ScreenSnapshot snapshot;
    snapshot.mode = screen.mode();
    Plane& picture = snapshot.picture;
    picture.width = Screen::width;
    picture.height = snapshot.mode == ScreenMode::GraphicsHerc ? Screen::height : Screen::text_height;
    // Replaces the blank 350-line default, so the size matches the height just chosen: 720 x 348
    // gives 250560 bytes in the graphics mode.
    picture.lit.assign(static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height), 0);
    // Runs on across rows without a reset, so pixel (x, y) lands at y * width + x.
    std::size_t at = 0;
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x)
            picture.lit[at++] = screen.shown_pixel(snapshot.mode, x, y) ? 1 : 0;
    }
    // Copied in either mode; the screen counts rows from 1 and the array from 0, so row 25 goes to
    // index 24.
    for (int row = 1; row <= Screen::rows; ++row)
        snapshot.rows[static_cast<std::size_t>(row - 1)] = screen.text_row(row);
    return snapshot;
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
