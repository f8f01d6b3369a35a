/*
 * Copies what a screen shows into plain data and writes that copy out as a bitmap or as text.
 * pbm_image and text_lines work from the snapshot alone, so later drawing does not alter their
 * results.
 */
#include "host/headless/snapshot.hpp"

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
    snapshot.lit.assign(static_cast<std::size_t>(snapshot.width * snapshot.height), false);
    for (int y = 0; y < snapshot.height; ++y)
        for (int x = 0; x < snapshot.width; ++x)
            snapshot.lit[static_cast<std::size_t>(y * snapshot.width + x)] =
                screen.shown_pixel(snapshot.mode, x, y);
    // Screen rows count from 1, the array from 0: row 1 goes to rows[0].
    for (int row = 1; row <= Screen::rows; ++row)
        snapshot.rows[static_cast<std::size_t>(row - 1)] = screen.text_row(row);
    return snapshot;
}

std::string pbm_image(const ScreenSnapshot& snapshot) {
    std::string image =
        "P4\n" + std::to_string(snapshot.width) + " " + std::to_string(snapshot.height) + "\n";
    // Each image row is padded to whole bytes: a width of 12 takes (12 + 7) / 8 = 2.
    const int row_bytes = (snapshot.width + 7) / 8;
    for (int y = 0; y < snapshot.height; ++y) {
        for (int byte = 0; byte < row_bytes; ++byte) {
            unsigned bits = 0;
            for (int bit = 0; bit < 8; ++bit) {
                const int x = byte * 8 + bit;
                // The leftmost pixel takes the high bit: x = 10 sets 0x20 in byte 1. The width
                // test leaves the padding bits 0 and keeps x from running past the row.
                if (x < snapshot.width && snapshot.pixel(x, y)) bits |= 0x80u >> bit;
            }
            image.push_back(static_cast<char>(bits));
        }
    }
    return image;
}

std::string text_lines(const ScreenSnapshot& snapshot) {
    std::string text;
    for (const std::string& row : snapshot.rows) {
        text += row;
        text += '\n';
    }
    return text;
}

}  // namespace talwern
