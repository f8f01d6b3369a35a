// src/host_common/picture/ramp.hpp
//
// A palette's ramp: the colours from its dark to its lit one, as 257
// brightness levels (0 dark, 256 lit), each a 32-bit word in the pixel
// format of whoever shows it. The window's surface and the page's canvas
// take the same ramp in their own byte orders; a picture that is only lit
// and dark uses its two ends.
#pragma once
#include <array>
#include <cstdint>

#include "host_common/picture/palette.hpp"

namespace talwern {

inline constexpr int full_brightness = 256;

// Where the channels go in a 32-bit pixel.
struct PixelFormat {
    std::uint32_t rmask = 0, gmask = 0, bmask = 0, amask = 0;
};
// 0xAARRGGBB, as the window's tests and many surfaces hold it.
inline constexpr PixelFormat argb8888{0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
// Bytes red, green, blue, alpha in memory, read as a little-endian word:
// a canvas's ImageData.
inline constexpr PixelFormat rgba_bytes{0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000};

using Shades = std::array<std::uint32_t, full_brightness + 1>;

// The colour at a brightness level, each channel the nearest to its share
// of the way from dark to lit.
[[nodiscard]] constexpr Rgb colour_at(const PaletteColours& colours, int level) {
    const auto channel = [level](std::uint8_t dark, std::uint8_t lit) {
        return static_cast<std::uint8_t>((lit * level + dark * (full_brightness - level) + 128) >> 8);
    };
    return {channel(colours.dark.r, colours.lit.r), channel(colours.dark.g, colours.lit.g),
            channel(colours.dark.b, colours.lit.b)};
}

// One colour as a pixel of the format, alpha opaque.
[[nodiscard]] std::uint32_t pixel_word(Rgb colour, const PixelFormat& format);

// The whole ramp of the colours in the format.
[[nodiscard]] Shades shades_of(const PaletteColours& colours, const PixelFormat& format = argb8888);

}  // namespace talwern
