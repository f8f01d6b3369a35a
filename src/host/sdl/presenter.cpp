#include "host/sdl/presenter.hpp"

#include <SDL2/SDL.h>

#include <string_view>

#include "host/sdl/picture.hpp"

namespace talwern {

namespace {

// A 4:3 window that fits a 1024 x 768 screen.
constexpr int start_width = 960, start_height = 720;

// The video drivers that show a window to someone. SDL falls back on its
// offscreen and dummy drivers when no display is there; their window is
// seen by no one, so unless asked for by name they do not count.
std::string visible_drivers() {
    std::string drivers;
    for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
        const std::string_view name = SDL_GetVideoDriver(i);
        if (name == "offscreen" || name == "dummy" || name == "evdev") continue;
        if (!drivers.empty()) drivers += ',';
        drivers += name;
    }
    return drivers;
}

}  // namespace

Presenter::~Presenter() { close(); }

bool Presenter::open(std::string& reason) {
    if (SDL_GetHint(SDL_HINT_VIDEODRIVER) == nullptr) {
        const std::string drivers = visible_drivers();
        if (drivers.empty()) {
            reason = "no video driver that shows a window";
            return false;
        }
        SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
    }
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        reason = SDL_GetError();
        return false;
    }
    video_ = true;
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    window_ = SDL_CreateWindow("TALWERN", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, start_width,
                               start_height, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (window_ != nullptr) {
        renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
        if (renderer_ == nullptr) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    }
    if (renderer_ != nullptr)
        texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                     picture_width, picture_max_height);
    if (texture_ == nullptr) {
        reason = SDL_GetError();
        close();
        return false;
    }
    SDL_DisplayMode mode{};
    if (SDL_GetWindowDisplayMode(window_, &mode) == 0 && mode.refresh_rate > 0)
        frame_ms_ = static_cast<std::uint32_t>(1000 / mode.refresh_rate);
    pixels_.assign(static_cast<std::size_t>(picture_width) * picture_max_height, phosphor_dark);
    SDL_StartTextInput();
    return true;
}

void Presenter::close() {
    if (texture_ != nullptr) SDL_DestroyTexture(texture_);
    if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
    if (window_ != nullptr) SDL_DestroyWindow(window_);
    texture_ = nullptr;
    renderer_ = nullptr;
    window_ = nullptr;
    if (video_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    video_ = false;
}

void Presenter::hide() {
    if (window_ != nullptr) SDL_HideWindow(window_);
}

void Presenter::present(WindowDisplay& display, bool cursor_on) {
    const int height = display.draw_frame(cursor_on, pixels_.data());
    SDL_UpdateTexture(texture_, nullptr, pixels_.data(),
                      picture_width * static_cast<int>(sizeof(std::uint32_t)));

    int output_width = 0, output_height = 0;
    SDL_GetRendererOutputSize(renderer_, &output_width, &output_height);
    const PictureRect rect = picture_rect(output_width, output_height);
    const SDL_Rect source{0, 0, picture_width, height};
    const SDL_Rect target{rect.x, rect.y, rect.w, rect.h};
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, texture_, &source, &target);
    SDL_RenderPresent(renderer_);

    // A present that came back at once did not wait for the display: then
    // the frame waits out the rest of its refresh period here.
    const std::uint64_t now = SDL_GetTicks64();
    const std::uint64_t spent = now - last_frame_ticks_;
    if (spent < frame_ms_ / 2) SDL_Delay(static_cast<std::uint32_t>(frame_ms_ - spent));
    last_frame_ticks_ = SDL_GetTicks64();
}

}  // namespace talwern
