// Small fixtures shared by the unit tests: a display whose graphics mode can
// be switched off, a way to learn which fault an action raised, the PC keys
// by name, and a reading of the cursor mark in a graphics-mode cell.
#pragma once
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "host/display.hpp"
#include "host/key_source.hpp"
#include "services/faults/fault.hpp"
#include "services/screen/glyphs.hpp"
#include "services/screen/screen.hpp"

namespace talwern::testing {

struct FakeDisplay : Display {
    bool graphics = true;
    std::vector<ScreenMode> switches;
    [[nodiscard]] bool graphics_available() const override { return graphics; }
    void mode_switched(ScreenMode mode) override { switches.push_back(mode); }
};

// The fault the action raised, or nothing.
template <class Action>
std::optional<FaultNumber> fault_of(Action&& action) {
    try {
        action();
    } catch (const RunFault& fault) {
        return fault.number();
    }
    return std::nullopt;
}

// A screen in the graphics mode with the plot's viewport (50, 0) to
// (500, 222) and the start window (-2, -4) to (0.25, 4).
struct PlotScreen {
    FakeDisplay display;
    std::unique_ptr<Screen> screen = std::make_unique<Screen>(display);
    PlotScreen() {
        screen->set_mode(ScreenMode::GraphicsHerc);
        screen->set_viewport(50, 0, 500, 222);
        screen->set_window(-2.0f, -4.0f, 0.25f, 4.0f);
    }
};

inline std::size_t lit_pixels(const Screen& screen) {
    std::size_t count = 0;
    for (int y = 0; y < Screen::height; ++y)
        for (int x = 0; x < Screen::width; ++x) count += screen.pixel(x, y) ? 1 : 0;
    return count;
}

// PC keys as the BIOS delivers them: character code and scan code, 0 and the
// scan code for an extended key.
namespace pc_key {
inline constexpr PcKey enter{13, 28}, esc{27, 1}, backspace{8, 14}, tab{9, 15};
inline constexpr PcKey ctrl_c{3, 46}, ctrl_break{0, 0};
inline constexpr PcKey home{0, 71}, up{0, 72}, pg_up{0, 73}, left{0, 75}, right{0, 77}, end{0, 79};
inline constexpr PcKey down{0, 80}, pg_dn{0, 81}, ins{0, 82}, del{0, 83};
inline constexpr PcKey ctrl_left{0, 115}, ctrl_right{0, 116}, ctrl_end{0, 117}, ctrl_pg_dn{0, 118};
inline constexpr PcKey ctrl_home{0, 119}, ctrl_pg_up{0, 132};
inline constexpr PcKey f1{0, 59}, f10{0, 68}, f11{0, 133}, f12{0, 134};
inline constexpr PcKey shift_f1{0, 84}, alt_x{0, 45};
// A character typed with Ctrl and a letter; its scan code is the letter key's,
// which no reader of keys looks at, so 0 stands for it.
constexpr PcKey ctrl(char letter) { return {static_cast<std::uint8_t>(letter - 'A' + 1), 0}; }
constexpr PcKey code(std::uint8_t character) { return {character, 0}; }
constexpr PcKey extended(std::uint8_t scan) { return {0, scan}; }
}  // namespace pc_key

// What a graphics-mode cell of rows 1 to 24 shows over the glyph of the code
// written into it: the glyph alone, the glyph with all 9 x 14 pixels
// inverted, with pixel rows 7 to 13 inverted, or something else.
enum class CellMark { None, Whole, LowerHalf, Other };

inline CellMark cell_mark(const Screen& screen, int row, int column) {
    bool plain = true, whole = true, lower = true;
    const std::uint8_t code = screen.cell(row, column);
    for (int r = 0; r < glyph_height; ++r) {
        const std::uint16_t bits = glyph_row(code, r);
        for (int x = 0; x < glyph_width; ++x) {
            const bool glyph = ((bits >> (glyph_width - 1 - x)) & 1u) != 0;
            const bool shown = screen.pixel((column - 1) * glyph_width + x, (row - 1) * glyph_height + r);
            plain = plain && shown == glyph;
            whole = whole && shown != glyph;
            lower = lower && (shown != glyph) == (r >= 7);
        }
    }
    if (plain) return CellMark::None;
    if (whole) return CellMark::Whole;
    if (lower) return CellMark::LowerHalf;
    return CellMark::Other;
}

}  // namespace talwern::testing
