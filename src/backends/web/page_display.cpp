/*
 * Turns the program's screen into coloured pixels and text rows, and hands the page what differs
 * from what it already has. frame() asks for a new picture when the screen's state has moved;
 * show() compares it with the last one, and recolour() paints the difference and adds its
 * rectangle to the pending one. Changed text rows go out at once, while pixels wait in that
 * rectangle until frame() sends and empties it. A new palette takes the same path, with the whole
 * picture as its rectangle.
 */
#include "backends/web/page_display.hpp"

#include <algorithm>
#include <cstring>
#include <utility>

#include "backends/web/page_calls.hpp"
#include "host_common/pc_keys/keymap.hpp"

namespace talwern {

// The pixels only become pending here; the next frame() sends them, though it no longer has a
// screen to read.
void PageDisplay::final_screen(const Screen& screen) {
    show(plane_of(screen));
    show_rows(screen);
    screen_ = nullptr;
}

void PageDisplay::attach(const Screen& screen) {
    screen_ = &screen;
    // The new screen's change count may equal the old one's, so the first frame must not compare
    // the two.
    drawn_ = std::nullopt;
}

void PageDisplay::frame(bool cursor_on) {
    if (screen_ != nullptr) {
        const Drawn now{screen_->change_count(), screen_->mode() == ScreenMode::Text80 && cursor_on};
        if (now != drawn_) {
            show(plane_of(*screen_, cursor_on));
            if (!drawn_ || now.changes != drawn_->changes) show_rows(*screen_);
        }
        drawn_ = now;
    }
    if (changed_.empty()) return;
    page_calls::show_plane(colours_.data(), shown_.width, shown_.height, changed_.left, changed_.top,
                           changed_.right - changed_.left, changed_.bottom - changed_.top);
    changed_ = {};
}

void PageDisplay::show_rows(const Screen& screen) {
    std::string rows;
    for (int row = 1; row <= Screen::rows; ++row) {
        rows += utf8_of_cp437(screen.text_row(row));
        rows += '\n';
    }
    if (rows == rows_) return;
    rows_ = std::move(rows);
    page_calls::show_rows(rows_);
}

void PageDisplay::set_palette(Palette palette) {
    palette_ = palette;
    recolour_all();
}

void PageDisplay::show(Plane plane) {
    if (plane.height != shown_.height || plane.width != shown_.width) {
        shown_ = std::move(plane);
        recolour_all();
        return;
    }
    // The bounds start inside out, so an unchanged picture leaves right at 0 and nothing is
    // recoloured.
    int left = shown_.width, right = 0, top = shown_.height, bottom = 0;
    const auto width = static_cast<std::size_t>(shown_.width);
    for (int y = 0; y < shown_.height; ++y) {
        const std::uint8_t* now = plane.lit.data() + y * width;
        const std::uint8_t* before = shown_.lit.data() + y * width;
        if (std::memcmp(now, before, width) == 0) continue;
        // memcmp found a difference in this row, so both scans stop inside it without a bounds
        // check.
        int first = 0;
        while (now[first] == before[first]) ++first;
        int last = shown_.width - 1;
        while (now[last] == before[last]) --last;
        left = std::min(left, first);
        right = std::max(right, last + 1);
        top = std::min(top, y);
        bottom = y + 1;
    }
    shown_.lit.swap(plane.lit);
    if (right > left && bottom > top) recolour({left, top, right, bottom});
}

void PageDisplay::recolour_all() { recolour({0, 0, shown_.width, shown_.height}); }

void PageDisplay::recolour(Changed area) {
    colours_.resize(shown_.lit.size());
    const PaletteColours colours = palette_colours(palette_);
    // Bytes red, green, blue, alpha in memory: a little-endian word.
    const auto word = [](Rgb c) {
        return 0xFF000000u | std::uint32_t{c.b} << 16 | std::uint32_t{c.g} << 8 | c.r;
    };
    const std::uint32_t lit = word(colours.lit);
    const std::uint32_t dark = word(colours.dark);
    for (int y = area.top; y < area.bottom; ++y)
        for (int x = area.left; x < area.right; ++x) {
            const std::size_t i = static_cast<std::size_t>(y * shown_.width + x);
            colours_[i] = shown_.lit[i] != 0 ? lit : dark;
        }
    if (changed_.empty()) {
        changed_ = area;
    } else {
        // Pending columns 10 to 20 joined with 30 to 40 become 10 to 40; the gap is sent too, with
        // colours that still hold.
        changed_ = {std::min(changed_.left, area.left), std::min(changed_.top, area.top),
                    std::max(changed_.right, area.right), std::max(changed_.bottom, area.bottom)};
    }
}

}  // namespace talwern
