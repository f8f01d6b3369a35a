// src/host_common/picture/picture.hpp
//
// The screen as a picture for people: the lit and dark pixels of what the
// screen shows, in a palette's colours, optionally cut to the plot and its
// labels, stretched to the 4:3 shape of the PC's monitor and enlarged by a
// whole factor. Every host that saves or shows a picture goes through here,
// so a screenshot of the window and a picture of the headless runner agree.
//
// The 4:3 stretch maps rows nearest-neighbour, sampling each output row at
// its centre: the stretch is more than 1 (348 rows become 540), so every
// source row appears at least once and no line is lost, though some come
// out a row thicker than others.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "host_common/picture/palette.hpp"
#include "services/screen/screen.hpp"

namespace talwern {

// One byte a pixel, 1 lit and 0 dark: 720 x 348 in the graphics mode,
// 720 x 350 (the cells' glyphs) in the text mode.
struct Plane {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> lit;

    [[nodiscard]] bool pixel(int x, int y) const {
        return lit[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                   static_cast<std::size_t>(x)] != 0;
    }
};

// The MDA cursor: scan lines 11 and 12 of the 14 of a cell.
inline constexpr int cursor_first_line = 11, cursor_last_line = 12;

// Whether a picture of the text mode shows the cursor: a frame in the
// cursor's blink phase does, a screenshot of the plane never.
enum class CursorShown : std::uint8_t { No, Yes };

// What the screen shows now. With the cursor shown, the text mode's cursor
// is drawn as an underline in its cell (the graphics mode has none).
[[nodiscard]] Plane plane_of(const Screen& screen, CursorShown cursor = CursorShown::No);

// A rectangle of the plane, in pixels.
struct PlaneRect {
    int x = 0, y = 0, w = 0, h = 0;
    friend bool operator==(PlaneRect, PlaneRect) = default;
};

// The plot with its labels and nothing below: text rows 1 to 19 (the
// horizontal labels in row 18 and the "X" in row 19) and columns 1 to 70,
// where the widest label the right-hand axis can write (14 characters from
// column 57) ends.
inline constexpr PlaneRect plot_crop{0, 0, 70 * Screen::cell_width, 19 * Screen::cell_height};

struct Framing {
    int scale = 1;        // a whole factor, 1 or more, on both axes
    bool aspect = false;  // stretch the rows to the monitor's 4:3 shape
    bool crop = false;    // cut to `crop_rect` first
    PlaneRect crop_rect = plot_crop;
};

// 8-bit RGB, three bytes a pixel, rows top to bottom.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;

    [[nodiscard]] Rgb at(int x, int y) const {
        const std::size_t i =
            (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 3;
        return {rgb[i], rgb[i + 1], rgb[i + 2]};
    }
};

// The plane cut, stretched and enlarged as the framing says. A crop
// reaching past the plane is cut to it.
[[nodiscard]] Plane framed(const Plane& plane, const Framing& framing);

// The plane in the palette's colours.
[[nodiscard]] Image coloured(const Plane& plane, Palette palette);

// Both: what a picture file of the screen holds.
[[nodiscard]] inline Image render(const Plane& plane, Palette palette, const Framing& framing = {}) {
    return coloured(framed(plane, framing), palette);
}

// Binary PBM (P4): 1 for a lit pixel, rows packed from the most significant bit.
[[nodiscard]] std::string pbm_file(const Plane& plane);

}  // namespace talwern
