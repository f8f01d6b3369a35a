// src/services/screen/screen.hpp
//
// The program's one display: a 720 x 348 plane of one-bit pixels that also
// holds 80 x 25 text cells of 9 x 14 pixels (the last row cut to 12), and an
// 80 x 25 text mode. It keeps the text cursor, the viewport that drawing is
// clipped to and the world window that maps the plot's coordinates onto it.
//
// A host presents the pixels and cells while the program writes them, from
// another thread; they are relaxed atomic bytes, so the presenter never
// needs a lock and a byte store costs what a plain one does. A change
// counter, moved on after every change to what the screen shows, lets a host
// present only when there is something new to see.
//
// Besides the pixels, every text cell remembers the character code last
// written into it, so that the text on the screen can be read back without
// recognising glyphs.
#pragma once
#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

#include "host/display.hpp"
#include "services/faults/fault.hpp"
#include "services/numbers/line_end.hpp"
#include "services/numbers/numeric.hpp"

namespace talwern {

// A pixel position. The PC kept 16 bits here; we keep 32, so that a point far
// outside the window stays outside instead of wrapping onto the plot.
struct PixelPoint {
    std::int32_t x = 0;
    std::int32_t y = 0;
    friend bool operator==(PixelPoint, PixelPoint) = default;
};

struct Viewport {
    std::int16_t left = 0, top = 0, right = 719, bottom = 347;
    bool set = false;
    [[nodiscard]] PixelPoint centre() const {
        return {left + (right - left + 1) / 2, top + (bottom - top + 1) / 2};
    }
};

struct WorldWindow {
    bool active = false;
    double x_min = 0, x_max = 0, y_min = 0, y_max = 0;
    double x_scale = 1, y_scale = 1;
};

class Screen {
public:
    static constexpr int width = 720;
    static constexpr int height = 348;
    static constexpr int columns = 80;
    static constexpr int rows = 25;
    static constexpr int cell_width = 9;
    static constexpr int cell_height = 14;
    static constexpr int text_height = rows * cell_height;  // 350: the text mode's picture
    static constexpr std::uint8_t blank = ' ';

    // Where the pixel (x, y) lies in the plane, row by row from the top left,
    // and the cell of a 1-based row and column among the cells.
    [[nodiscard]] static constexpr std::size_t pixel_index(int x, int y) {
        return static_cast<std::size_t>(y) * width + static_cast<std::size_t>(x);
    }
    [[nodiscard]] static constexpr std::size_t cell_index(int row, int column) {
        return static_cast<std::size_t>(row - 1) * columns + static_cast<std::size_t>(column - 1);
    }

    explicit Screen(Display& display);

    // --- modes and graphics ------------------------------------------------
    void set_mode(ScreenMode mode, const Here& where = Here::current());
    void clear();
    void restore_start_mode();
    void set_viewport(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2,
                      const Here& where = Here::current());
    void set_window(float x1, float y1, float x2, float y2, const Here& where = Here::current());
    [[nodiscard]] PixelPoint world_to_pixel(float x, float y, const Here& where = Here::current()) {
        std::optional<std::int32_t> px, py;
        if (window_.active) {
            px = window_columns().pixel(x);
            py = window_rows().pixel(y);
        } else {
            px = viewport_columns().pixel(x);
            py = viewport_rows().pixel(y);
        }
        if (!px || !py) [[unlikely]]
            raise_fault(FaultNumber::Overflow, where);
        const PixelPoint p{*px, *py};
        current_point_ = p;
        return p;
    }
    // A sweep plots once per iterate, so this is inline too.
    void plot_point(float x, float y, const Here& where = Here::current()) {
        if (mode() == ScreenMode::Text80) [[unlikely]]
            raise_fault(FaultNumber::IllegalFunctionCall, where);
        const PixelPoint p = world_to_pixel(x, y, where);
        if (p.x >= viewport_.left && p.x <= viewport_.right && p.y >= viewport_.top &&
            p.y <= viewport_.bottom)
            set_pixel(p.x, p.y);
    }

    // One axis of world_to_pixel: a world coordinate's offset from the edge
    // times the scale, rounded (nearest, ties to even) and placed from the
    // viewport's origin. A sweep maps the iterates of several orbits with
    // it before it plots them (private/sweep_path.hpp), and finds out for
    // itself which would fault.
    struct AxisMapping {
        double edge = 0;   // the world coordinate at offset 0
        double scale = 1;  // pixels per world unit; negative where the axis runs against the pixels
        std::int32_t origin = 0;
        std::int32_t span = 0;  // the viewport's pixels on this axis: offsets 0 ... span - 1

        // The offset in pixels before rounding; rounded, it must fit 32 bits.
        [[nodiscard]] Extended scaled(float world) const {
            return (static_cast<Extended>(world) - edge) * scale;
        }
        // Offsets within the 32-bit range but far off the plane stay far
        // off: 64-bit sums, clamped, so they can never wrap back onto the screen.
        [[nodiscard]] std::int32_t place(std::int32_t offset) const {
            const std::int64_t sum = std::int64_t{origin} + offset;
            return static_cast<std::int32_t>(std::clamp<std::int64_t>(sum, INT32_MIN, INT32_MAX));
        }
        // The pixel of a world coordinate; nothing where world_to_pixel faults.
        [[nodiscard]] std::optional<std::int32_t> pixel(float world) const {
            const std::optional<std::int32_t> offset = round_to_int32(scaled(world));
            if (!offset) [[unlikely]]
                return std::nullopt;
            return place(*offset);
        }
    };
    void draw_line(float x1, float y1, float x2, float y2, const Here& where = Here::current());
    void draw_box(float x1, float y1, float x2, float y2, const Here& where = Here::current());

    [[nodiscard]] ScreenMode mode() const { return mode_.load(std::memory_order_relaxed); }
    [[nodiscard]] const Viewport& viewport() const { return viewport_; }
    [[nodiscard]] const WorldWindow& window() const { return window_; }
    [[nodiscard]] PixelPoint current_point() const { return current_point_; }

    // --- text --------------------------------------------------------------
    void locate(std::int16_t row, std::int16_t column, const Here& where = Here::current());
    void print_text(std::string_view text, LineEnd line_end);
    void put_char(std::uint8_t character);
    void new_line();
    [[nodiscard]] static std::string spaces(std::int16_t count, const Here& where = Here::current());

    // One cell back, as the line editor moves over its line: from column 1
    // to column 80 of the row above, from the full-row column 81 to 80.
    void step_back();
    // The line editor's cursor mark: the cell's pixels inverted, all of them
    // or the lower half. Inverting twice leaves the cell as it was.
    enum class CellPart : bool { Whole, LowerHalf };
    void invert_cell(int row, int column, CellPart part);
    // The function-key line on row 25, drawn now and by every later
    // whole-screen clear while it is on.
    void set_function_key_line(bool on);
    [[nodiscard]] bool function_key_line() const { return function_key_line_; }

    [[nodiscard]] int cursor_row() const { return cursor_row_.load(std::memory_order_relaxed); }
    [[nodiscard]] int cursor_column() const { return cursor_column_.load(std::memory_order_relaxed); }

    // --- reading back (hosts and tests) ----------------------------------------
    [[nodiscard]] bool pixel(int x, int y) const {
        return pixels_[pixel_index(x, y)].load(std::memory_order_relaxed) != 0;
    }
    [[nodiscard]] std::uint8_t cell(int row, int column) const {
        return cells_[cell_index(row, column)].load(std::memory_order_relaxed);
    }
    // The 25 rows of cell codes, 80 bytes each.
    [[nodiscard]] std::string text_row(int row) const;
    // Whether the pixel at (x, y) of the picture the screen shows is lit: the
    // plane in the graphics mode, the cells' glyphs (720 x 350) in the text mode.
    [[nodiscard]] bool shown_pixel(ScreenMode mode, int x, int y) const;

    // Moves on after every change to the pixels, the cells, the mode or the
    // cursor, once the change is made: a host that reads the count, then
    // the screen, sees at least the changes counted. Only the program's
    // thread writes the screen, so a load and a store make the step, not a
    // locked read-modify-write.
    [[nodiscard]] std::uint32_t change_count() const { return changes_.load(std::memory_order_acquire); }

private:
    friend struct SweepPath;
    friend class ColumnPlotter;
    friend struct ScreenTestHooks;

    // Lights one pixel; the caller has checked it lies on the plane.
    void set_pixel(int x, int y) {
        pixels_[pixel_index(x, y)].store(1, std::memory_order_relaxed);
        changed();
    }
    void changed() {
        changes_.store(changes_.load(std::memory_order_relaxed) + 1, std::memory_order_release);
    }

    [[nodiscard]] AxisMapping window_columns() const {
        return {window_.x_min, window_.x_scale, viewport_.left, viewport_.right - viewport_.left + 1};
    }
    [[nodiscard]] AxisMapping window_rows() const {
        return {window_.y_max, -window_.y_scale, viewport_.top, viewport_.bottom - viewport_.top + 1};
    }
    // Without a window a world coordinate is a pixel offset from the origin.
    [[nodiscard]] AxisMapping viewport_columns() const {
        return {0, 1, viewport_.left, viewport_.right - viewport_.left + 1};
    }
    [[nodiscard]] AxisMapping viewport_rows() const {
        return {0, 1, viewport_.top, viewport_.bottom - viewport_.top + 1};
    }
    void switch_mode(ScreenMode mode);
    void compute_scales(WorldWindow& window, const Here& where) const;
    void reset_graphics_state();
    void blank_whole_screen();
    void draw_row_25();
    void write_cell(int row, int column, std::uint8_t character);
    void scroll_up();
    void draw_segment(PixelPoint p, PixelPoint q);
    void clear_pixels(int left, int top, int right, int bottom);
    void set_cursor(int row, int column) {
        cursor_row_.store(row, std::memory_order_relaxed);
        cursor_column_.store(column, std::memory_order_relaxed);
        changed();
    }

    Display& display_;
    std::atomic<ScreenMode> mode_{ScreenMode::Text80};
    const ScreenMode start_mode_ = ScreenMode::Text80;
    std::array<std::atomic<std::uint8_t>, std::size_t{width} * height> pixels_{};
    std::array<std::atomic<std::uint8_t>, std::size_t{columns} * rows> cells_{};
    std::atomic<int> cursor_row_{1};
    std::atomic<int> cursor_column_{1};
    std::atomic<std::uint32_t> changes_{0};
    Viewport viewport_{};
    WorldWindow window_{};
    PixelPoint current_point_{360, 174};
    bool function_key_line_ = false;
};

}  // namespace talwern
