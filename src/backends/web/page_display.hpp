// src/backends/web/page_display.hpp
//
// The screen as the page shows it: in the palette's colours, four bytes a
// pixel (red, green, blue, alpha) that the page puts on its canvas straight
// from the program's memory, and the 25 text rows as text, which the page
// mirrors beside the canvas for screen readers and for copying. The
// program's screen is read while it runs; at its end the last picture is
// kept, which the page shows until the next run. Only the rows and columns
// that changed since the last frame are coloured and handed over: a sweep
// changes a few columns a frame.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/display.hpp"
#include "host_common/picture/palette.hpp"
#include "host_common/picture/picture.hpp"
#include "services/screen/screen.hpp"

namespace talwern {

class PageDisplay final : public Display {
public:
    [[nodiscard]] bool graphics_available() const override { return true; }
    void final_screen(const Screen& screen) override;

    void attach(const Screen& screen);

    // A frame of the page: what changed goes to the page. The screen is
    // looked at only when its change count moved, or the cursor's blink
    // phase in the text mode (the graphics mode has no cursor).
    void frame(bool cursor_on);

    void set_palette(Palette palette);
    [[nodiscard]] Palette palette() const { return palette_; }

    // What the page shows now.
    [[nodiscard]] const Plane& shown() const { return shown_; }

private:
    struct Changed {
        int left = 0, top = 0, right = 0, bottom = 0;  // right and bottom exclusive
        [[nodiscard]] bool empty() const { return right <= left || bottom <= top; }
    };

    void show(Plane plane);
    void show_rows(const Screen& screen);
    void recolour_all();
    void recolour(Changed area);

    struct Drawn {
        std::uint32_t changes;
        bool cursor_shown;
        friend bool operator==(Drawn, Drawn) = default;
    };

    const Screen* screen_ = nullptr;
    std::optional<Drawn> drawn_;
    Plane shown_;
    std::string rows_;  // as last handed over, in UTF-8
    std::vector<std::uint32_t> colours_;
    Changed changed_;
    Palette palette_ = Palette::Amber;
};

}  // namespace talwern
