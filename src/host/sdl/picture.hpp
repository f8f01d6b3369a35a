// src/host/sdl/picture.hpp
//
// What the window shows: the screen's picture in phosphor colour, 720 x 348
// pixels in the graphics mode and 720 x 350 in the text mode (25 rows of 14),
// each filling a 4:3 rectangle as on the PC's monitor, so a pixel is a
// little taller than wide. In the text mode the hardware cursor blinks as an
// underline in the cursor's cell; the graphics mode has none.
//
// The picture is read while the program's thread writes the screen: its
// pixels and cells are relaxed atomics, so a frame may catch a line half
// drawn, as the PC's monitor did, and nothing needs a lock per pixel.
#pragma once
#include <cstdint>
#include <mutex>
#include <vector>

#include "host/display.hpp"
#include "services/screen/screen.hpp"

namespace talwern {

inline constexpr int picture_width = Screen::width;
inline constexpr int picture_max_height = Screen::text_height;
inline constexpr std::uint32_t phosphor_lit = 0xFFFFB000;  // amber, ARGB
inline constexpr std::uint32_t phosphor_dark = 0xFF000000;

// The rows of the picture in a mode.
[[nodiscard]] constexpr int picture_height(ScreenMode mode) {
    return mode == ScreenMode::GraphicsHerc ? Screen::height : Screen::text_height;
}

struct PictureRect {
    int x = 0, y = 0, w = 0, h = 0;
    friend bool operator==(PictureRect, PictureRect) = default;
};

// The largest 4:3 rectangle in an output of the given size, centred; the
// rest is the black border.
[[nodiscard]] PictureRect picture_rect(int output_width, int output_height);

// The MDA cursor: scan lines 11 and 12 of the 14 of a cell.
inline constexpr int cursor_first_line = 11, cursor_last_line = 12;

// Draws the screen as it stands into `argb` (picture_width pixels a row,
// picture_height(mode) rows) and returns the mode drawn.
ScreenMode draw_picture(const Screen& screen, bool cursor_on, std::uint32_t* argb);

// The host's Display: it knows whether a window is there (the graphics mode
// needs one), and hands the program's screen to the presenter. The screen
// belongs to the program, which ends before the window closes: at the final
// screen the last picture is kept and the screen is let go.
class WindowDisplay final : public Display {
public:
    explicit WindowDisplay(bool window)
        : window_(window), pixels_(picture_width * picture_max_height, phosphor_dark) {}

    [[nodiscard]] bool graphics_available() const override { return window_; }
    void final_screen(const Screen& screen) override;

    // From the program's thread, before it runs.
    void attach(const Screen& screen);

    // For the presenter: draws the picture now, with the cursor in its
    // blink phase, into `argb` as draw_picture does; returns its height.
    int draw_frame(bool cursor_on, std::uint32_t* argb);

private:
    const bool window_;
    std::mutex mutex_;
    const Screen* screen_ = nullptr;
    std::vector<std::uint32_t> pixels_;
    ScreenMode mode_ = ScreenMode::Text80;
};

}  // namespace talwern
