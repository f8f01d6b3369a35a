#include "backends/web/page_display.hpp"

#include <emscripten.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <utility>

#include "backends/web/page_calls.hpp"
#include "host_common/pc_keys/keymap.hpp"
#include "host_common/picture/placement.hpp"

namespace talwern {

void PageDisplay::final_screen(const Screen& screen) {
    final_ = plane_of(screen);
    show(final_, last_ms_);
    show_rows(screen);
    screen_ = nullptr;
    ++screens_;
}

void PageDisplay::attach(const Screen& screen) {
    screen_ = &screen;
    ++screens_;
    rows_of_ = std::nullopt;
}

ScreenState PageDisplay::state() const {
    if (screen_ == nullptr) return {0, screens_, false};
    return {screen_->change_count(), screens_, screen_->mode() == ScreenMode::Text80};
}

void PageDisplay::present(std::int64_t now_ms) {
    last_ms_ = now_ms;
    const ScreenState now = state();
    if (redraw_.due(now, now_ms)) {
        if (screen_ != nullptr) {
            show(plane_of(*screen_, cursor_on_at(now_ms) ? CursorShown::Yes : CursorShown::No), now_ms);
            if (rows_of_ != now.changes) show_rows(*screen_);
            rows_of_ = now.changes;
        } else if (!final_.lit.empty()) {
            show(final_, now_ms);
        }
        redraw_.drawn(now, now_ms, brightness_.fading());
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

void PageDisplay::film(const Screen& screen) {
    movie_.add(render(plane_of(screen), palette_, Framing{.scale = 1, .aspect = true}));
}

void PageDisplay::set_palette(Palette palette) {
    palette_ = palette;
    shades_ = shades_of(palette_colours(palette), rgba_bytes);
    brightness_.set_persistence(palette_persistence(palette));
    redraw_.set_persistence(palette_persistence(palette));
    recolour_all();
}

void PageDisplay::show(Plane plane, std::int64_t now_ms) {
    const Levels& levels = brightness_.take(plane, now_ms);
    shown_ = std::move(plane);
    if (levels.height != levels_.height || levels.width != levels_.width) {
        levels_ = levels;
        recolour_all();
        return;
    }
    int left = levels_.width, right = 0, top = levels_.height, bottom = 0;
    const auto width = static_cast<std::size_t>(levels_.width);
    for (int y = 0; y < levels_.height; ++y) {
        const std::uint16_t* now = levels.level.data() + y * width;
        const std::uint16_t* before = levels_.level.data() + y * width;
        if (std::memcmp(now, before, width * sizeof *now) == 0) continue;
        int first = 0;
        while (now[first] == before[first]) ++first;
        int last = levels_.width - 1;
        while (now[last] == before[last]) --last;
        left = std::min(left, first);
        right = std::max(right, last + 1);
        top = std::min(top, y);
        bottom = y + 1;
    }
    levels_.level = levels.level;
    if (right > left && bottom > top) recolour({left, top, right, bottom});
}

void PageDisplay::recolour_all() { recolour({0, 0, levels_.width, levels_.height}); }

void PageDisplay::recolour(Changed area) {
    colours_.resize(levels_.level.size());
    for (int y = area.top; y < area.bottom; ++y)
        for (int x = area.left; x < area.right; ++x) {
            const std::size_t i = static_cast<std::size_t>(y * levels_.width + x);
            colours_[i] = shades_[levels_.level[i]];
        }
    if (changed_.empty()) {
        changed_ = area;
    } else {
        changed_ = {std::min(changed_.left, area.left), std::min(changed_.top, area.top),
                    std::max(changed_.right, area.right), std::max(changed_.bottom, area.bottom)};
    }
}

}  // namespace talwern

// --- what the page calls -------------------------------------------------------------

extern "C" {

// How the picture of 720 x `rows` pixels fills a box of the given size in
// device pixels, as the window places it (placement.hpp): six numbers,
// the width and height it fills, the canvas's width and height, whether
// the canvas is whole blocks of the screen's pixels, and whether it is
// smaller than the screen. Where it is enlarged the canvas is the screen
// times whole factors, drawn nearest-neighbour, and the browser stretches
// it the rest of the way (less than twice) with its linear filter, which
// leaves the inside of every pixel its own colour; made smaller than the
// screen, the canvas is the rectangle itself and averages the lines it
// cannot show rather than skip them.
EMSCRIPTEN_KEEPALIVE const std::int32_t* talwern_place_picture(int device_width, int device_height,
                                                               int rows) {
    using namespace talwern;
    static std::int32_t placed[6];
    const Placement p = place_picture(device_width, device_height, rows, Scaling::Integer);
    const int width = p.target.w, height = p.target.h;
    const bool blocks = !p.linear && width > 0;
    const bool enlarged = width >= picture_width && height >= rows;
    int canvas_width = std::max(1, width), canvas_height = std::max(1, height);
    if (!blocks && enlarged) {
        canvas_width = picture_width * p.prescale_x;
        canvas_height = rows * p.prescale_y;
    }
    const bool averaged = !blocks && !enlarged;
    const std::int32_t values[6] = {width, height, canvas_width, canvas_height, blocks, averaged};
    std::copy(std::begin(values), std::end(values), placed);
    return placed;
}

// The name of the palette at `place` in the page's choice; none past the last.
EMSCRIPTEN_KEEPALIVE const char* talwern_palette_name(int place) {
    const auto& palettes = talwern::palettes;
    return place >= 0 && static_cast<std::size_t>(place) < palettes.size()
               ? palettes[static_cast<std::size_t>(place)].name.data()
               : nullptr;
}

}  // extern "C"
