// src/backends/sdl/window_display.hpp
//
// What the window shows: the screen's picture (plane_of), 720 x 348 pixels
// in the graphics mode and 720 x 350 in the text mode (25 rows of 14), each
// filling a 4:3 rectangle as on the PC's monitor, so a pixel is a little
// taller than wide. In the text mode the hardware cursor blinks as an
// underline in the cursor's cell; the graphics mode has none.
//
// The picture is read while the program's thread writes the screen: its
// pixels and cells are relaxed atomics, so a frame may catch a line half
// drawn, as the PC's monitor did, and nothing needs a lock per pixel.
#pragma once
#include <cstdint>
#include <mutex>
#include <vector>

#include "backends/sdl/options.hpp"
#include "host/display.hpp"
#include "host_common/picture/picture.hpp"
#include "services/screen/screen.hpp"

namespace talwern {

inline constexpr int picture_width = Screen::width;
inline constexpr int picture_max_height = Screen::text_height;

struct PictureRect {
    int x = 0, y = 0, w = 0, h = 0;
    friend bool operator==(PictureRect, PictureRect) = default;
};

// The largest 4:3 rectangle in an output of the given size, centred; the
// rest is the black border.
[[nodiscard]] PictureRect picture_rect(int output_width, int output_height);

// How a picture of picture_width x `height` lands in an output.
//
// Integer: each pixel becomes a block of sx x sy, the largest whole factors
// that fit whose shape is within 5% of 4:3 (two by three from 1440 x 1044
// up): crisp, every line as thick as every other. Sharp-bilinear otherwise
// (and always with Scaling::Sharp): the picture is enlarged by the whole
// factors that fit the 4:3 rectangle, nearest-neighbour, and that is scaled
// the rest of the way linearly, which blurs only the edges between pixels.
// Where the rectangle is much narrower or lower than the picture itself,
// the picture is first reduced by whole factors, a block lit where any of
// its pixels is, until it is at most 1.5 times the rectangle: linear
// scaling down by 1.5 or less keeps at least a quarter of the brightness
// of every lit pixel, so no line vanishes at any size.
struct Placement {
    PictureRect target;
    int reduce_x = 1, reduce_y = 1;      // OR-reduction before anything else
    int prescale_x = 1, prescale_y = 1;  // whole enlargement before the linear step
    bool linear = false;                 // false: the target is exactly the picture times whole factors
    friend bool operator==(const Placement&, const Placement&) = default;
};
[[nodiscard]] Placement place_picture(int output_width, int output_height, int height, Scaling scaling);

// The reduced picture's size along one axis.
[[nodiscard]] constexpr int reduced_size(int size, int factor) { return (size + factor - 1) / factor; }

// The host's Display: it knows whether a window is there (the graphics mode
// needs one), and hands the program's screen to the presenter. The screen
// belongs to the program, which ends before the window closes: at the final
// screen the last picture is kept and the screen is let go.
class WindowDisplay final : public Display {
public:
    explicit WindowDisplay(bool window) : window_(window) {}

    [[nodiscard]] bool graphics_available() const override { return window_; }
    void final_screen(const Screen& screen) override;

    // From the program's thread, before it runs.
    void attach(const Screen& screen);

    // For the presenter: what the picture looks like now, as a count that
    // moves on with every change, and whether it has a cursor that blinks.
    struct State {
        std::uint32_t changes = 0;
        std::uint32_t detached = 0;
        bool cursor_blinks = false;
        friend bool operator==(State, State) = default;
    };
    [[nodiscard]] State state();

    // The picture now, the cursor in its blink phase.
    [[nodiscard]] Plane frame(bool cursor_on);

private:
    const bool window_;
    std::mutex mutex_;
    const Screen* screen_ = nullptr;
    // The pictures last drawn, without and with the cursor: a blink of the
    // cursor alone draws nothing anew.
    struct Drawn {
        Plane plane;
        std::uint32_t changes = 0;
        bool valid = false;
    };
    Drawn drawn_[2];
    Plane last_;                  // the final picture, once the screen is let go
    std::uint32_t detached_ = 0;  // moves on when the screen is let go
};

}  // namespace talwern
