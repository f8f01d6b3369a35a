// src/backends/sdl/scaler.hpp
//
// The window's picture at the window's size, computed on the CPU as
// place_picture lays it out: reduced (each block as bright as its
// brightest pixel), enlarged by whole factors, then linear. The picture is small and changes little from
// frame to frame (a sweep adds a few columns, the cursor blinks in one cell), so only the part of the window
// that shows a changed pixel is computed again and handed to the display; a frame that changes nothing costs
// nothing.
//
// Each output column and row samples the enlarged picture at its centre,
// as a graphics card's linear filter does, between two neighbouring
// pixels with a weight: with whole factors and no linear step the weight
// is always 0, and the output is the pixels repeated.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "host_common/picture/brightness.hpp"
#include "host_common/picture/placement.hpp"
#include "host_common/picture/ramp.hpp"

namespace talwern {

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

    // Takes the picture's brightness, reduced, and returns the part of the
    // output that changed since the last picture taken (all of it after a
    // configure). Returns an empty rectangle when nothing changed.
    OutputRect take(const Levels& picture);
    OutputRect take(const Plane& picture) { return take(levels_of(picture)); }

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
    std::vector<std::uint16_t> reduced_;
    bool fresh_ = true;  // configured since the last take
    std::vector<Sample> columns_, rows_;
};

}  // namespace talwern
