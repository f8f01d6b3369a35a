// src/backends/sdl/scaler.hpp
//
// The window's picture at the window's size, computed on the CPU as
// place_picture lays it out: OR-reduced, enlarged by whole factors, then
// linear. The picture is small and changes little from frame to frame
// (a sweep adds a few columns, the cursor blinks in one cell), so only
// the part of the window that shows a changed pixel is computed again and
// handed to the display; a frame that changes nothing costs nothing.
//
// Each output column and row samples the enlarged picture at its centre,
// as a graphics card's linear filter does, between two neighbouring
// pixels with a weight: with whole factors and no linear step the weight
// is always 0, and the output is the pixels repeated.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "backends/sdl/window_display.hpp"

namespace talwern {

// Brightness from 0 (dark) to 256 (lit), as the 257 colours of a palette.
using Shades = std::array<std::uint32_t, 257>;

// A rectangle of the output, [x0, x1) x [y0, y1).
struct OutputRect {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    [[nodiscard]] bool empty() const { return x0 >= x1 || y0 >= y1; }
    friend bool operator==(OutputRect, OutputRect) = default;
};

class Scaler {
public:
    // For an output of the given size and a picture of `height` rows.
    void configure(int output_width, int output_height, int height, Scaling scaling);

    [[nodiscard]] const Placement& placement() const { return placement_; }
    [[nodiscard]] int output_width() const { return output_width_; }
    [[nodiscard]] int output_height() const { return output_height_; }

    // Takes the frame's pixels, OR-reduced, and returns the part of the
    // output that changed since the last frame taken (all of it after a
    // configure). Returns an empty rectangle when nothing changed.
    OutputRect take(const Plane& frame);

    // Brightness of one output pixel, from 0 to 256; 0 on the border.
    [[nodiscard]] int brightness(int x, int y) const;

    // Writes the output rectangle into `pixels` (`pitch` pixels a row,
    // the whole output), each in its shade.
    void render(OutputRect rect, const Shades& shades, std::uint32_t* pixels, int pitch) const;

private:
    struct Sample {
        std::int32_t first = 0, second = 0;  // reduced pixels
        std::uint16_t weight = 0;            // of the second, out of 256
    };
    static std::vector<Sample> samples(int reduced, int prescale, int target);
    // The output span (along one axis, target-relative) that samples any
    // of the reduced pixels [from, to].
    static void span_of(const std::vector<Sample>& axis, int from, int to, int& out0, int& out1);

    int output_width_ = 0, output_height_ = 0, height_ = 0;
    Placement placement_;
    int reduced_width_ = 0, reduced_height_ = 0;
    std::vector<std::uint8_t> reduced_;
    bool fresh_ = true;  // configured since the last take
    std::vector<Sample> columns_, rows_;
};

// The shades of a palette's lit colour over black, in the pixel format
// given by its masks (ARGB8888 for the tests).
[[nodiscard]] Shades shades_of(std::uint32_t lit_argb, std::uint32_t rmask = 0x00FF0000,
                               std::uint32_t gmask = 0x0000FF00, std::uint32_t bmask = 0x000000FF,
                               std::uint32_t amask = 0xFF000000);

}  // namespace talwern
