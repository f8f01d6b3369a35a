/*
 * Turns the screen's pixels into pictures in separate steps, each building a new value and keeping
 * no shared state. The screen is sampled into a plane of one byte a pixel, row by row from the
 * top. That plane may then be cut, stretched and enlarged into another plane. Either can be turned
 * into RGB bytes or packed as a bitmap file.
 */
#include "host_common/picture/picture.hpp"

#include <algorithm>

namespace talwern {

Plane plane_of(const Screen& screen, CursorShown cursor) {
    const ScreenMode mode = screen.mode();
    Plane plane;
    plane.width = Screen::width;
    plane.height = mode == ScreenMode::GraphicsHerc ? Screen::height : Screen::text_height;
    plane.lit.resize(static_cast<std::size_t>(plane.width) * static_cast<std::size_t>(plane.height));
    // Rows outside, columns inside: the running index then lands where Plane::pixel looks, at y *
    // width + x.
    std::size_t i = 0;
    for (int y = 0; y < plane.height; ++y)
        for (int x = 0; x < plane.width; ++x) plane.lit[i++] = screen.shown_pixel(mode, x, y) ? 1 : 0;
    if (mode == ScreenMode::Text80 && cursor == CursorShown::Yes) {
        // Column 81 (a full row) has the cursor still in the last cell.
        const int column = std::clamp(screen.cursor_column(), 1, Screen::columns);
        const int row = std::clamp(screen.cursor_row(), 1, Screen::rows);
        const auto left = static_cast<std::size_t>(column - 1) * Screen::cell_width;
        for (int line = cursor_first_line; line <= cursor_last_line; ++line) {
            const auto start = static_cast<std::size_t>((row - 1) * Screen::cell_height + line) *
                                   static_cast<std::size_t>(plane.width) +
                               left;
            std::fill_n(plane.lit.begin() + static_cast<std::ptrdiff_t>(start), Screen::cell_width, 1);
        }
    }
    return plane;
}

namespace {

// The part of the plane a framing shows.
PlaneRect shown_rect(int plane_width, int plane_height, const Framing& framing) {
    if (!framing.crop) return {0, 0, plane_width, plane_height};
    const PlaneRect& want = framing.crop_rect;
    // The corner is clamped first, so the room left for the size below is never negative and
    // clamp's bounds stay in order.
    const int x = std::clamp(want.x, 0, plane_width), y = std::clamp(want.y, 0, plane_height);
    return {x, y, std::clamp(want.w, 0, plane_width - x), std::clamp(want.h, 0, plane_height - y)};
}

// How many rows the shown part becomes: with the 4:3 stretch the whole plane
// becomes 3/4 of its width high, and a crop keeps its share of that, to
// the nearest row.
int framed_rows(int plane_width, int plane_height, int shown_rows, const Framing& framing) {
    // An empty plane takes this way too, as its height would be the divisor below.
    if (!framing.aspect || plane_height == 0) return shown_rows * framing.scale;
    const long long numerator = 3LL * shown_rows * framing.scale * plane_width;
    const long long denominator = 4LL * plane_height;
    // Adding half the divisor rounds to nearest in whole numbers: 266 rows of a 720 x 348 plane at
    // scale 1 give 574560 / 1392 = 412.76, so 413.
    return static_cast<int>((2 * numerator + denominator) / (2 * denominator));
}

}  // namespace

Plane framed(const Plane& plane, const Framing& framing) {
    const PlaneRect shown = shown_rect(plane.width, plane.height, framing);
    Plane out;
    out.width = shown.w * framing.scale;
    out.height = framed_rows(plane.width, plane.height, shown.h, framing);
    const auto row_size = static_cast<std::size_t>(out.width);
    out.lit.resize(row_size * static_cast<std::size_t>(out.height));
    for (int out_y = 0; out_y < out.height; ++out_y) {
        // The source row under the centre of this output row.
        const auto source_y = [&](long long y) {
            // Since 2y + 1 is below twice the output height, the result stays below shown.h. From
            // 348 rows to 540, rows 0 and 1 read source row 0, row 2 reads 1 and row 539 reads
            // 347.
            return static_cast<int>(((2 * y + 1) * shown.h) / (2LL * out.height));
        };
        std::uint8_t* row = out.lit.data() + static_cast<std::size_t>(out_y) * row_size;
        // Output rows sharing a source row are identical, so the one just finished is copied; row
        // 0 has none before it.
        if (out_y > 0 && source_y(out_y) == source_y(out_y - 1)) {
            std::copy_n(row - row_size, row_size, row);
            continue;
        }
        for (int x = 0; x < shown.w; ++x) {
            // fill_n returns the end of what it wrote, so row moves on by scale bytes a pixel and
            // ends after exactly row_size.
            row =
                std::fill_n(row, framing.scale, plane.pixel(shown.x + x, shown.y + source_y(out_y)) ? 1 : 0);
        }
    }
    return out;
}

Image coloured(const Plane& plane, Palette palette) {
    const PaletteColours colours = palette_colours(palette);
    Image image;
    image.width = plane.width;
    image.height = plane.height;
    image.rgb.reserve(plane.lit.size() * 3);
    for (const std::uint8_t lit : plane.lit) {
        const Rgb colour = lit != 0 ? colours.lit : colours.dark;
        image.rgb.insert(image.rgb.end(), {colour.r, colour.g, colour.b});
    }
    return image;
}

std::string pbm_file(const Plane& plane) {
    std::string image = "P4\n" + std::to_string(plane.width) + " " + std::to_string(plane.height) + "\n";
    // Each row is padded to whole bytes: a width of 10 takes 2.
    const int row_bytes = (plane.width + 7) / 8;
    for (int y = 0; y < plane.height; ++y) {
        for (int byte = 0; byte < row_bytes; ++byte) {
            unsigned bits = 0;
            for (int bit = 0; bit < 8; ++bit) {
                const int x = byte * 8 + bit;
                // The width test leaves padding bits 0 and keeps pixel() from reading into the
                // next row.
                if (x < plane.width && plane.pixel(x, y)) bits |= 0x80u >> bit;
            }
            image.push_back(static_cast<char>(bits));
        }
    }
    return image;
}

}  // namespace talwern
