// Small fixtures shared by the unit tests: a display whose graphics mode can
// be switched off, and a way to learn which fault an action raised.
#pragma once
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "services/ends/fault.hpp"
#include "services/screen/display.hpp"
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

}  // namespace talwern::testing
