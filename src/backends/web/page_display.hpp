// src/backends/web/page_display.hpp
//
// The screen as the page shows it: each pixel's brightness in the
// palette's ramp, four bytes a pixel (red, green, blue, alpha) that the
// page puts on its canvas straight from the program's memory, and the 25
// text rows as text, which the page mirrors beside the canvas for screen
// readers and for copying. The program's screen is read while it runs; at
// its end the last picture is kept, which the page shows until the next
// run. Only the rows and columns that changed since the last frame are
// coloured and handed over: a sweep changes a few columns a frame.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/display.hpp"
#include "host_common/picture/brightness.hpp"
#include "host_common/picture/movie.hpp"
#include "host_common/picture/palette.hpp"
#include "host_common/picture/picture.hpp"
#include "host_common/picture/ramp.hpp"
#include "host_common/picture/redraw.hpp"
#include "services/screen/screen.hpp"

namespace talwern {

class PageDisplay final : public Display {
public:
    [[nodiscard]] bool graphics_available() const override { return true; }
    void final_screen(const Screen& screen) override;

    void attach(const Screen& screen);

    // Presents the page at `now_ms` on its clock: what changed goes to
    // the page. The screen is looked at only when the redraw policy says
    // a frame is due.
    void present(std::int64_t now_ms);

    void set_palette(Palette palette);
    [[nodiscard]] Palette palette() const { return palette_; }

    // What the page shows now, lit and dark (without any glow).
    [[nodiscard]] const Plane& shown() const { return shown_; }

    // The session's movie: a frame each time a sweep ends, the screen as
    // the page shows it then (4:3, in its palette), as talwern-replay
    // --movie --aspect makes it.
    void film(const Screen& screen);
    [[nodiscard]] const Movie& movie() const { return movie_; }

private:
    struct Changed {
        int left = 0, top = 0, right = 0, bottom = 0;  // right and bottom exclusive
        [[nodiscard]] bool empty() const { return right <= left || bottom <= top; }
    };

    [[nodiscard]] ScreenState state() const;
    void show(Plane plane, std::int64_t now_ms);
    void show_rows(const Screen& screen);
    void recolour_all();
    void recolour(Changed area);

    const Screen* screen_ = nullptr;
    std::uint32_t screens_ = 0;  // moves on with each screen attached or let go
    RedrawPolicy redraw_;
    Brightness brightness_;
    std::int64_t last_ms_ = 0;  // the time of the last frame
    Plane shown_;
    Plane final_;                           // the last screen's picture, once it is let go
    Levels levels_;                         // the brightness on the canvas
    std::optional<std::uint32_t> rows_of_;  // the change count the rows were last read at
    std::string rows_;                      // as last handed over, in UTF-8
    std::vector<std::uint32_t> colours_;
    Changed changed_;
    Palette palette_ = Palette::Amber;
    Shades shades_ = shades_of(palette_colours(Palette::Amber), rgba_bytes);
    Movie movie_;
};

}  // namespace talwern
