// src/host/display.hpp
//
// What the Screen needs of the host's display. The pixels and text cells are
// the Screen's own; a host reads them to present them and only tells
// whether the graphics mode can be had at all.
#pragma once

namespace talwern {

enum class ScreenMode : unsigned char { Text80, GraphicsHerc };

class Screen;

class Display {
public:
    virtual ~Display() = default;
    [[nodiscard]] virtual bool graphics_available() const = 0;
    // A real switch of the mode has happened.
    virtual void mode_switched(ScreenMode) {}
    // The program is ending: the screen shows its last picture, after the
    // report and the key prompt, before the start mode is restored.
    virtual void final_screen(const Screen&) {}
};

}  // namespace talwern
