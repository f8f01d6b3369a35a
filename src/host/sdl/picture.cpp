/*
 * Draws the program's screen as ARGB pixels and works out where that picture goes in the output.
 * WindowDisplay holds its mutex while it draws, attaches or lets go of the screen, so a frame
 * cannot be reading a screen that is being released.
 */
#include "host/sdl/picture.hpp"

#include <algorithm>

namespace talwern {

PictureRect picture_rect(int output_width, int output_height) {
    PictureRect rect;
    // Multiplying crosswise compares the ratios without fractions: 1920 x 1080 gives 5760 >= 4320,
    // so the height limits and the picture is 1440 wide at x 240.
    if (static_cast<long>(output_width) * 3 >= static_cast<long>(output_height) * 4) {
        rect.h = output_height;
        rect.w = output_height * 4 / 3;
    } else {
        rect.w = output_width;
        rect.h = output_width * 3 / 4;
    }
    rect.x = (output_width - rect.w) / 2;
    rect.y = (output_height - rect.h) / 2;
    return rect;
}

ScreenMode draw_picture(const Screen& screen, bool cursor_on, std::uint32_t* argb) {
    const ScreenMode mode = screen.mode();
    const int height = picture_height(mode);
    for (int y = 0; y < height; ++y) {
        std::uint32_t* row = argb + static_cast<std::ptrdiff_t>(y) * picture_width;
        for (int x = 0; x < picture_width; ++x)
            row[x] = screen.shown_pixel(mode, x, y) ? phosphor_lit : phosphor_dark;
    }
    if (mode == ScreenMode::Text80 && cursor_on) {
        // Column 81 (a full row) has the cursor still in the last cell.
        const int column = std::clamp(screen.cursor_column(), 1, Screen::columns);
        const int row = std::clamp(screen.cursor_row(), 1, Screen::rows);
        const int left = (column - 1) * Screen::cell_width;
        for (int line = cursor_first_line; line <= cursor_last_line; ++line) {
            std::uint32_t* pixels =
                argb + static_cast<std::ptrdiff_t>((row - 1) * Screen::cell_height + line) * picture_width;
            std::fill(pixels + left, pixels + left + Screen::cell_width, phosphor_lit);
        }
    }
    return mode;
}

void WindowDisplay::attach(const Screen& screen) {
    const std::lock_guard lock(mutex_);
    screen_ = &screen;
}

// Drawn without the cursor; later frames show this copy.
void WindowDisplay::final_screen(const Screen& screen) {
    const std::lock_guard lock(mutex_);
    mode_ = draw_picture(screen, false, pixels_.data());
    screen_ = nullptr;
}

int WindowDisplay::draw_frame(bool cursor_on, std::uint32_t* argb) {
    const std::lock_guard lock(mutex_);
    if (screen_ != nullptr) return picture_height(draw_picture(*screen_, cursor_on, argb));
    // The whole buffer is copied whatever the mode, so `argb` needs room for picture_max_height
    // rows.
    std::copy(pixels_.begin(), pixels_.end(), argb);
    return picture_height(mode_);
}

}  // namespace talwern
