/*
 * Packs colours into 32-bit pixel words by channel masks, and builds a palette's table of them,
 * one for each brightness level.
 */
#include "host_common/picture/ramp.hpp"

#include <bit>

namespace talwern {

std::uint32_t pixel_word(Rgb colour, const PixelFormat& format) {
    const auto place = [](std::uint32_t value, std::uint32_t mask) {
        // A zero mask has 32 trailing zeros, too far to shift a 32-bit value, so it is handled
        // apart.
        return mask == 0 ? 0u : (value << std::countr_zero(mask)) & mask;
    };
    return place(colour.r, format.rmask) | place(colour.g, format.gmask) | place(colour.b, format.bmask) |
           place(0xFF, format.amask);
}

Shades shades_of(const PaletteColours& colours, const PixelFormat& format) {
    Shades shades{};
    for (int level = 0; level <= full_brightness; ++level)
        shades[static_cast<std::size_t>(level)] = pixel_word(colour_at(colours, level), format);
    return shades;
}

}  // namespace talwern
