// src/host/sdl/presenter.hpp
//
// The window: resizable, titled TALWERN, showing the picture nearest-neighbour
// in its 4:3 rectangle with black borders. It is SDL's, so it lives on the
// main thread, which also pumps the events.
#pragma once
#include <SDL2/SDL_render.h>
#include <SDL2/SDL_video.h>

#include <cstdint>
#include <string>
#include <vector>

namespace talwern {

class WindowDisplay;

class Presenter {
public:
    Presenter() = default;
    ~Presenter();
    Presenter(const Presenter&) = delete;
    Presenter& operator=(const Presenter&) = delete;

    // Opens the window; on failure returns false with SDL's reason.
    bool open(std::string& reason);
    [[nodiscard]] bool is_open() const { return window_ != nullptr; }

    // One frame of the display's picture; waits for the display's refresh
    // where the renderer can, and paces itself to the refresh rate where not.
    void present(WindowDisplay& display, bool cursor_on);

    // The window goes at once, even while the program still ends.
    void hide();

private:
    void close();

    bool video_ = false;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    std::vector<std::uint32_t> pixels_;
    std::uint32_t frame_ms_ = 16;
    std::uint64_t last_frame_ticks_ = 0;
};

}  // namespace talwern
