// src/host_common/picture/placement.hpp
//
// How the screen's picture lands in a window or on a page of a given size
// in device pixels. Every pixel of the PC's screen was a little taller
// than wide: the picture fills a 4:3 rectangle as on its monitor.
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
#pragma once
#include <cstdint>

#include "services/screen/screen.hpp"

namespace talwern {

inline constexpr int picture_width = Screen::width;
inline constexpr int picture_max_height = Screen::text_height;

// How the picture fills the output: whole multiples of its pixels where
// there is room for them, else sharp-bilinear; or sharp-bilinear always,
// which fills the 4:3 rectangle exactly.
enum class Scaling : std::uint8_t { Integer, Sharp };

struct PictureRect {
    int x = 0, y = 0, w = 0, h = 0;
    friend bool operator==(PictureRect, PictureRect) = default;
};

// The largest 4:3 rectangle in an output of the given size, centred; the
// rest is the black border.
[[nodiscard]] PictureRect picture_rect(int output_width, int output_height);

// How a picture of picture_width x `height` lands in an output.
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

}  // namespace talwern
