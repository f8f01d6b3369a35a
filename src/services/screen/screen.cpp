/*
 * Keeps a screen as two planes, character cells and graphics pixels, and carries out mode changes,
 * clearing, text output and the viewport and window settings on them. Printed text goes from
 * print_text through put_char to write_cell, which stores the code and, in graphics mode, also
 * draws its glyph; new_line and scroll_up move the picture when the cursor leaves row 24. The
 * mode, cursor, viewport, window and current point are shared state, so a mode switch resets them
 * together. Cells and pixels are relaxed atomics, and changed() signals that they were written.
 */
#include "services/screen/screen.hpp"

#include <algorithm>

#include "services/faults/fault.hpp"
#include "services/screen/glyphs.hpp"

namespace talwern {

namespace {

constexpr int scroll_bottom = 24;  // row 25 lies outside the scrolling rows

// Pixel rows of a text row in the graphics mode: 14 each, the 25th cut to
// the 12 that remain of the 348.
constexpr int cell_top(int row) { return (row - 1) * Screen::cell_height; }
// Bounds the pixel loops over a cell: 14 for rows 1 to 24, but 348 - 336 = 12 for row 25, which
// would otherwise run off the plane.
constexpr int cell_rows_shown(int row) {
    return std::min(Screen::cell_height, Screen::height - cell_top(row));
}
// The first pixel column of a text column: 9 pixels each.
constexpr int cell_left(int column) { return (column - 1) * Screen::cell_width; }

}  // namespace

Screen::Screen(Display& display) : display_(display) {
    for (auto& cell : cells_) cell.store(blank, std::memory_order_relaxed);
}

// --- modes ---------------------------------------------------------------

void Screen::set_mode(ScreenMode mode, const Here& where) {
    // Asking for the current mode is a no-op: the picture, viewport and window all stay.
    if (mode == this->mode()) return;
    if (mode == ScreenMode::GraphicsHerc && !display_.graphics_available())
        raise_fault(FaultNumber::IllegalFunctionCall, where);
    switch_mode(mode);
}

// The mode is stored first because blanking redraws row 25 through write_cell, which looks at the
// mode to decide whether to draw glyphs. The display is told last, when the new screen is already
// blank.
void Screen::switch_mode(ScreenMode mode) {
    mode_.store(mode, std::memory_order_relaxed);
    changed();
    blank_whole_screen();
    reset_graphics_state();
    display_.mode_switched(mode);
}

void Screen::reset_graphics_state() {
    viewport_ = Viewport{};
    window_ = WorldWindow{};
    current_point_ = viewport_.centre();
}

void Screen::blank_whole_screen() {
    clear_pixels(0, 0, width - 1, height - 1);
    for (auto& cell : cells_) cell.store(blank, std::memory_order_relaxed);
    changed();
    draw_row_25();
    set_cursor(1, 1);
}

// With a viewport set in graphics mode only its rectangle is cleared, and the cursor and row 25's
// key numbers are not redrawn. Otherwise the whole screen is blanked and the cursor goes home, the
// window staying as it was.
void Screen::clear() {
    if (mode() == ScreenMode::GraphicsHerc && viewport_.set) {
        clear_pixels(viewport_.left, viewport_.top, viewport_.right, viewport_.bottom);
        // Cells lying wholly inside the rectangle have lost their text too.
        for (int row = 1; row <= rows; ++row) {
            // A row cut by the rectangle keeps its text: with a top of 30, row 3 (pixels 28 to 41)
            // is skipped and row 4, starting at 42, is the first that can qualify.
            if (cell_top(row) < viewport_.top || cell_top(row) + cell_rows_shown(row) - 1 > viewport_.bottom)
                continue;
            for (int column = 1; column <= columns; ++column) {
                const int left = cell_left(column);
                if (left >= viewport_.left && left + cell_width - 1 <= viewport_.right)
                    cells_[cell_index(row, column)].store(blank, std::memory_order_relaxed);
            }
        }
        current_point_ = viewport_.centre();
        return;
    }
    blank_whole_screen();
    if (mode() == ScreenMode::GraphicsHerc) current_point_ = viewport_.centre();
}

// In the start mode already, the picture and text survive and only the graphics state is reset;
// otherwise the switch blanks everything.
void Screen::restore_start_mode() {
    if (mode() == start_mode_) {
        reset_graphics_state();
        return;
    }
    switch_mode(start_mode_);
}

// --- viewport, window, points --------------------------------------------

void Screen::set_viewport(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2,
                          const Here& where) {
    if (mode() == ScreenMode::Text80) raise_fault(FaultNumber::IllegalFunctionCall, where);
    const auto outside = [](int value, int size) { return value < 0 || value >= size; };
    if (x1 == x2 || y1 == y2 || outside(x1, width) || outside(x2, width) || outside(y1, height) ||
        outside(y2, height))
        raise_fault(FaultNumber::IllegalFunctionCall, where);
    // Corners may come in any order: (100, 50) and (20, 10) give left 20, top 10, right 100,
    // bottom 50.
    viewport_ = {std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2), true};
    current_point_ = viewport_.centre();
    // The scales depend on the viewport's size, so an active window must follow it.
    if (window_.active) compute_scales(window_, where);
}

void Screen::set_window(float x1, float y1, float x2, float y2, const Here& where) {
    // Dropped before the checks, so a refused call leaves no window active. The new one is built
    // in a local and stored only once its scales are computed.
    window_.active = false;
    if (mode() == ScreenMode::Text80 || x1 == x2 || y1 == y2)
        raise_fault(FaultNumber::IllegalFunctionCall, where);
    WorldWindow window;
    window.x_min = std::min(x1, x2);
    window.x_max = std::max(x1, x2);
    window.y_min = std::min(y1, y2);
    window.y_max = std::max(y1, y2);
    compute_scales(window, where);
    window.active = true;
    window_ = window;
}

// W / (x max - x min) and H / (y max - y min), each stored as a double.
void Screen::compute_scales(WorldWindow& window, const Here& where) const {
    // Widening before the subtraction keeps the float range's difference from being rounded to
    // float. A viewport from 100 to 300 and a window from -2 to 2 give 200 / 4 = 50 pixels per
    // unit.
    window.x_scale = store_double(static_cast<Extended>(viewport_.right - viewport_.left) /
                                      (static_cast<Extended>(window.x_max) - window.x_min),
                                  where);
    window.y_scale = store_double(static_cast<Extended>(viewport_.bottom - viewport_.top) /
                                      (static_cast<Extended>(window.y_max) - window.y_min),
                                  where);
}

void Screen::clear_pixels(int left, int top, int right, int bottom) {
    for (int y = top; y <= bottom; ++y) {
        auto* row = &pixels_[pixel_index(0, y)];
        for (int x = left; x <= right; ++x) row[x].store(0, std::memory_order_relaxed);
    }
    changed();
}

// --- text ----------------------------------------------------------------

void Screen::locate(std::int16_t row, std::int16_t column, const Here& where) {
    if (row < 1 || row > rows || column < 1 || column > columns)
        raise_fault(FaultNumber::IllegalFunctionCall, where);
    set_cursor(row, column);
}

void Screen::print_text(std::string_view text, LineEnd line_end) {
    const int left_in_row = columns - cursor_column() + 1;
    // A text too long for the rest of the row starts on a fresh one, unless it is at column 1
    // already, where it simply wraps.
    if (static_cast<int>(text.size()) > left_in_row && cursor_column() != 1) new_line();
    for (char c : text) put_char(static_cast<std::uint8_t>(c));
    if (line_end == LineEnd::Yes) new_line();
}

void Screen::put_char(std::uint8_t character) {
    // The wrap is put off until the next character: after the last column the cursor rests at
    // columns + 1, so a line end after a full row gives one new line, not two.
    if (cursor_column() == columns + 1) new_line();
    write_cell(cursor_row(), cursor_column(), character);
    set_cursor(cursor_row(), cursor_column() + 1);
}

void Screen::write_cell(int row, int column, std::uint8_t character) {
    cells_[cell_index(row, column)].store(character, std::memory_order_relaxed);
    if (mode() == ScreenMode::GraphicsHerc) {
        const int left = cell_left(column);
        for (int r = 0; r < cell_rows_shown(row); ++r) {
            const std::uint16_t bits = glyph_row(character, r);
            auto* line = &pixels_[pixel_index(left, cell_top(row) + r)];
            for (int x = 0; x < cell_width; ++x) {
                // Bit 8 is the leftmost pixel, so x = 0 shifts by 8. Zeros are stored too, which
                // erases whatever the cell showed before.
                line[x].store(static_cast<std::uint8_t>((bits >> (cell_width - 1 - x)) & 1u),
                              std::memory_order_relaxed);
            }
        }
    }
    changed();
}

void Screen::new_line() {
    const int row = cursor_row();
    // Row 25 does not scroll: leaving it puts the cursor on row 24, freshly emptied by the scroll.
    if (row == rows) {
        set_cursor(scroll_bottom, 1);
        scroll_up();
    } else if (row == scroll_bottom) {
        set_cursor(row, 1);
        scroll_up();
    } else {
        set_cursor(row + 1, 1);
    }
}

void Screen::scroll_up() {
    // Copying in ascending order is safe in place, as each source lies ahead of its target and is
    // read before being overwritten.
    for (std::size_t i = 0; i < cell_index(scroll_bottom, 1); ++i)
        cells_[i].store(cells_[i + columns].load(std::memory_order_relaxed), std::memory_order_relaxed);
    for (int column = 1; column <= columns; ++column)
        cells_[cell_index(scroll_bottom, column)].store(blank, std::memory_order_relaxed);
    changed();
    if (mode() != ScreenMode::GraphicsHerc) return;
    // 23 text rows, 322 pixel rows, move up by 14; the last source row is 335, so row 25, from 336
    // on, is untouched.
    const std::size_t moved = pixel_index(0, cell_top(scroll_bottom));
    const std::size_t shift = pixel_index(0, cell_height);
    for (std::size_t i = 0; i < moved; ++i)
        pixels_[i].store(pixels_[i + shift].load(std::memory_order_relaxed), std::memory_order_relaxed);
    clear_pixels(0, cell_top(scroll_bottom), width - 1, cell_top(scroll_bottom) + cell_height - 1);
}

std::string Screen::spaces(std::int16_t count, const Here& where) {
    if (count < 0) raise_fault(FaultNumber::IllegalFunctionCall, where);
    return std::string(static_cast<std::size_t>(count), ' ');
}

// Steps from column 1 to the end of the row above, and stays put at row 1, column 1.
void Screen::step_back() {
    const int row = cursor_row();
    const int column = cursor_column();
    if (column > 1) {
        set_cursor(row, column - 1);
    } else if (row > 1) {
        set_cursor(row - 1, columns);
    }
}

// Flips pixels only, leaving the stored character alone, so a second identical call restores the
// cell. The lower half starts at pixel row 7, or 6 in the shorter row 25.
void Screen::invert_cell(int row, int column, CellPart part) {
    if (mode() != ScreenMode::GraphicsHerc) return;
    const int shown = cell_rows_shown(row);
    const int left = cell_left(column);
    for (int r = part == CellPart::LowerHalf ? shown / 2 : 0; r < shown; ++r) {
        auto* line = &pixels_[pixel_index(left, cell_top(row) + r)];
        for (int x = 0; x < cell_width; ++x)
            line[x].store(line[x].load(std::memory_order_relaxed) ^ 1u, std::memory_order_relaxed);
    }
    changed();
}

void Screen::set_function_key_line(bool on) {
    function_key_line_ = on;
    draw_row_25();
}

void Screen::draw_row_25() {
    // On: the numbers 1 to 10 of the function keys, each at the start of its
    // 8-cell label; off: a blank row.
    for (int column = 1; column <= columns; ++column) write_cell(rows, column, blank);
    // write_cell is used rather than put_char, so neither the cursor moves nor the screen scrolls.
    if (!function_key_line_) return;
    for (int key = 1; key <= 10; ++key) {
        const int column = (key - 1) * 8 + 1;
        // Key 10 needs two cells: its label starts at column 73, with '1' there and '0' at 74.
        if (key >= 10) write_cell(rows, column, static_cast<std::uint8_t>('0' + key / 10));
        write_cell(rows, key >= 10 ? column + 1 : column, static_cast<std::uint8_t>('0' + key % 10));
    }
}

std::string Screen::text_row(int row) const {
    std::string text(columns, ' ');
    for (int column = 1; column <= columns; ++column)
        text[static_cast<std::size_t>(column - 1)] = static_cast<char>(cell(row, column));
    return text;
}

// In text mode the pixels are worked out from the cells, since write_cell draws none: x = 20, y =
// 30 falls in row 3, column 3, glyph row 2, bit 6.
bool Screen::shown_pixel(ScreenMode mode, int x, int y) const {
    if (mode == ScreenMode::GraphicsHerc) return pixel(x, y);
    const int row = y / cell_height + 1;
    const int column = x / cell_width + 1;
    const std::uint16_t bits = glyph_row(cell(row, column), y % cell_height);
    return ((bits >> (cell_width - 1 - x % cell_width)) & 1u) != 0;
}

}  // namespace talwern
