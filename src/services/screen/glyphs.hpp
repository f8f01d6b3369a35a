// src/services/screen/glyphs.hpp
//
// The character generator of the graphics mode: the pixels of each character
// code in its 9 x 14 text cell. The font itself is 8 pixels wide; the ninth
// column repeats the eighth for the line-drawing codes C0h to DFh, as the
// monochrome adapter's character generator does, so that lines and boxes join
// from one cell to the next, and is dark for every other code.
#pragma once
#include <cstdint>

namespace talwern {

inline constexpr int glyph_width = 9, glyph_height = 14;

// One row of a code's glyph, row 0 at the top (0 to glyph_height - 1), as 9
// pixels with bit 8 the leftmost. A table lookup: cheap enough per glyph row.
[[nodiscard]] std::uint16_t glyph_row(std::uint8_t code, int row);

}  // namespace talwern
