#include "backends/sdl/presenter.hpp"

#include <SDL2/SDL.h>

#include <cstdlib>
#include <string_view>

#include "backends/sdl/process.hpp"

namespace talwern {

namespace {

// A 4:3 window that fits a 1024 x 768 screen.
constexpr int start_width = 960, start_height = 720;
// The smallest window a window manager lets the user make: there the
// picture shrinks by 1.5 across, which linear scaling shows without a loss.
constexpr int minimum_width = 480, minimum_height = 360;

bool set_in_environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

// Wayland's socket: WAYLAND_DISPLAY as a path, or a name in the login's
// runtime folder (without which the library complains on standard error).
bool wayland_configured() {
    const char* socket = std::getenv("WAYLAND_DISPLAY");
    if (socket == nullptr || *socket == '\0') return false;
    return *socket == '/' || set_in_environment("XDG_RUNTIME_DIR");
}

// The video drivers whose display is configured: Wayland where
// WAYLAND_DISPLAY names one, X11 where DISPLAY does, in SDL's own order.
// The others show no one a window (offscreen, dummy) or take over the
// console (KMSDRM); they serve only when SDL_VIDEODRIVER names them.
std::string configured_drivers() {
    std::string drivers;
    for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
        const std::string_view name = SDL_GetVideoDriver(i);
        const bool configured =
            (name == "x11" && set_in_environment("DISPLAY")) || (name == "wayland" && wayland_configured());
        if (!configured) continue;
        if (!drivers.empty()) drivers += ',';
        drivers += name;
    }
    return drivers;
}

}  // namespace

Presenter::~Presenter() { close(); }

bool Presenter::open(const WindowOptions& options, std::string& reason) {
    scaling_ = options.scaling;
    if (SDL_GetHint(SDL_HINT_VIDEODRIVER) == nullptr) {
        const std::string drivers = configured_drivers();
        if (drivers.empty()) {
            reason = set_in_environment("WAYLAND_DISPLAY")
                         ? "WAYLAND_DISPLAY names no socket without XDG_RUNTIME_DIR, and DISPLAY is not set"
                         : "neither DISPLAY nor WAYLAND_DISPLAY is set";
            return false;
        }
        SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
    }
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        reason = SDL_GetError();
        return false;
    }
    video_ = true;
    watch_for_display_loss();
    // The display's own shared-memory images, not a texture of a 3D
    // renderer: an update then copies the rectangle that changed and
    // nothing else (through Mesa's software renderer, as under Xvfb, a
    // texture costs a whole frame's work).
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    Uint32 flags = SDL_WINDOW_RESIZABLE;
    if (options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    window_ = SDL_CreateWindow("TALWERN", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, start_width,
                               start_height, flags);
    if (window_ == nullptr || SDL_GetWindowSurface(window_) == nullptr) {
        reason = SDL_GetError();
        close();
        return false;
    }
    SDL_SetWindowMinimumSize(window_, minimum_width, minimum_height);
    SDL_DisplayMode mode{};
    if (SDL_GetWindowDisplayMode(window_, &mode) == 0 && mode.refresh_rate > 0)
        frame_ms_ = static_cast<std::uint32_t>(1000 / mode.refresh_rate);
    SDL_StartTextInput();
    return true;
}

void Presenter::close() {
    if (window_ != nullptr) SDL_DestroyWindow(window_);
    window_ = nullptr;
    if (video_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    video_ = false;
}

void Presenter::hide() {
    if (window_ != nullptr) SDL_HideWindow(window_);
}

void Presenter::toggle_fullscreen() {
    const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0;
    SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
}

bool Presenter::present(const Plane& frame, Palette palette, Redraw redraw) {
    // The surface goes with every change of the window's size; asking
    // for it again makes a new one.
    if (frame.lit.empty()) return false;
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (surface == nullptr || surface->format->BytesPerPixel != 4) return false;
    const SDL_PixelFormat& format = *surface->format;
    if (!configured_ || surface->w != scaler_.output_width() || surface->h != scaler_.output_height() ||
        frame.height != shown_height_) {
        scaler_.configure(surface->w, surface->h, frame.height, scaling_);
        configured_ = true;
        shown_height_ = frame.height;
        redraw = Redraw::Whole;
    }
    if (format.format != shown_format_ || palette != shown_palette_ || shades_[256] == 0) {
        shades_ = shades_of(argb(palette_colours(palette).lit), format.Rmask, format.Gmask, format.Bmask,
                            format.Amask);
        shown_format_ = format.format;
        shown_palette_ = palette;
        redraw = Redraw::Whole;
    }
    OutputRect rect = scaler_.take(frame);
    if (redraw == Redraw::Whole) rect = {0, 0, surface->w, surface->h};
    if (rect.empty()) return false;

    if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
    scaler_.render(rect, shades_, static_cast<std::uint32_t*>(surface->pixels), surface->pitch / 4);
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    const SDL_Rect changed{rect.x0, rect.y0, rect.x1 - rect.x0, rect.y1 - rect.y0};
    SDL_UpdateWindowSurfaceRects(window_, &changed, 1);
    return true;
}

}  // namespace talwern
