// src/backends/sdl/presenter.hpp
//
// The window: resizable, titled TALWERN, showing the picture in its 4:3
// rectangle with black borders, scaled as place_picture says, in the
// palette's phosphor. It is SDL's, so it lives on the main thread, which
// also pumps the events.
//
// The picture is drawn by the Scaler into the window's own surface, and
// only the part that changed is handed to the display: a frame that
// changes nothing is not presented at all, a blink of the cursor presents
// one cell.
#pragma once
#include <SDL2/SDL_mouse.h>
#include <SDL2/SDL_video.h>

#include <cstdint>
#include <optional>
#include <string>

#include "backends/sdl/options.hpp"
#include "backends/sdl/scaler.hpp"
#include "backends/sdl/settings.hpp"
#include "backends/sdl/window_display.hpp"
#include "navigation/plot_bounds.hpp"

namespace talwern {

// How much of the window a frame draws: where it differs from the picture
// shown, or all of it (the window was uncovered or resized).
enum class Redraw : std::uint8_t { Changes, Whole };

class Presenter {
public:
    Presenter() = default;
    ~Presenter();
    Presenter(const Presenter&) = delete;
    Presenter& operator=(const Presenter&) = delete;

    // Opens the window, of `size` where one is remembered; on failure
    // returns false with the reason.
    bool open(const WindowOptions& options, std::string& reason, std::optional<WindowSize> size = {});

    // What to remember of the window: whether it fills the screen, and its
    // size when it last did not.
    [[nodiscard]] bool fullscreen() const;
    [[nodiscard]] std::optional<WindowSize> windowed_size() const { return windowed_size_; }
    [[nodiscard]] bool is_open() const { return window_ != nullptr; }

    // Shows the picture as `redraw` says, and all of it whatever it says when
    // the window's size, the picture's height or the palette changed, with
    // the box (if any) drawn over it on the window's surface only: the
    // picture keeps no trace of it. While a box is shown, and when it
    // goes, the window is drawn whole. Returns whether anything was
    // presented.
    bool present(const Levels& picture, Palette palette, Redraw redraw, const std::optional<PixelBox>& box);

    // The pixel of the picture under a point of the window, as the picture
    // was last shown (it may lie outside the picture); none before a frame.
    [[nodiscard]] std::optional<PlanePoint> picture_point(int window_x, int window_y) const;

    // The title: TALWERN, and a message after it where there is one, else
    // the reading under the pointer where there is one.
    void show_message(const std::string& message);
    void show_reading(const std::optional<std::string>& reading);
    // Over the plot the pointer is a crosshair, elsewhere the arrow.
    void show_crosshair(bool crosshair);

    // The display's refresh period, which frames need not come faster than.
    [[nodiscard]] std::uint32_t frame_ms() const { return frame_ms_; }

    void toggle_fullscreen();

    // The window goes at once, even while the program still ends.
    void hide();

private:
    void close();
    void show_title();

    bool video_ = false;
    Scaling scaling_ = Scaling::Integer;
    SDL_Window* window_ = nullptr;
    Scaler scaler_;
    bool configured_ = false;
    int shown_height_ = 0;
    Palette shown_palette_ = Palette::Amber;
    std::uint32_t shown_format_ = 0;
    Shades shades_{};
    std::uint32_t frame_ms_ = 16;
    std::optional<PixelBox> shown_box_;
    std::optional<WindowSize> windowed_size_;
    std::string message_;
    std::optional<std::string> reading_;
    std::string shown_title_ = "TALWERN";
    SDL_Cursor* crosshair_ = nullptr;
    bool crosshair_shown_ = false;
};

}  // namespace talwern
