// src/backends/sdl/window_display.hpp
//
// What the window shows: the screen's picture (plane_of), 720 x 348 pixels
// in the graphics mode and 720 x 350 in the text mode (25 rows of 14), each
// filling a 4:3 rectangle as on the PC's monitor, so a pixel is a little
// taller than wide. In the text mode the hardware cursor blinks as an
// underline in the cursor's cell; the graphics mode has none.
//
// The picture is read while the program's thread writes the screen: its
// pixels and cells are relaxed atomics, so a frame may catch a line half
// drawn, as the PC's monitor did, and nothing needs a lock per pixel.
#pragma once
#include <cstdint>
#include <mutex>
#include <vector>

#include "backends/sdl/options.hpp"
#include "host/display.hpp"
#include "host_common/picture/picture.hpp"
#include "host_common/picture/placement.hpp"
#include "host_common/picture/redraw.hpp"
#include "services/screen/screen.hpp"

namespace talwern {

// The host's Display: it knows whether a window is there (the graphics mode
// needs one), and hands the program's screen to the presenter. The screen
// belongs to the program, which ends before the window closes: at the final
// screen the last picture is kept and the screen is let go.
class WindowDisplay final : public Display {
public:
    explicit WindowDisplay(bool window) : window_(window) {}

    [[nodiscard]] bool graphics_available() const override { return window_; }
    void final_screen(const Screen& screen) override;

    // From the program's thread, before it runs.
    void attach(const Screen& screen);

    // For the presenter: what the picture looks like now (its screen
    // counts once more each time it is let go).
    [[nodiscard]] ScreenState state();

    // The picture now, the cursor in its blink phase.
    [[nodiscard]] Plane picture(CursorShown cursor);

private:
    const bool window_;
    std::mutex mutex_;
    const Screen* screen_ = nullptr;
    // The pictures last drawn, without and with the cursor: a blink of the
    // cursor alone draws nothing anew.
    struct Drawn {
        Plane plane;
        std::uint32_t changes = 0;
        bool valid = false;
    };
    Drawn drawn_[2];
    Plane last_;                  // the final picture, once the screen is let go
    std::uint32_t detached_ = 0;  // moves on when the screen is let go
};

}  // namespace talwern
