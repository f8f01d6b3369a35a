#include "backends/sdl/presenter.hpp"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>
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

// The window's icon, as the desktop entry's: a framed diagram of the
// fixed point splitting into two branches, then four and into chaos, in
// amber on black, drawn by iterating the map itself.
void set_icon(SDL_Window* window) {
    constexpr int side = 32, border = 1, inner = side - 2 * (border + 1);
    SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormat(0, side, side, 32, SDL_PIXELFORMAT_ARGB8888);
    if (icon == nullptr) return;
    constexpr std::uint32_t amber = 0xFFFF'B000u, black = 0xFF00'0000u;
    auto* pixels = static_cast<std::uint32_t*>(icon->pixels);
    const int pitch = icon->pitch / 4;
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            const bool edge = x == border || y == border || x == side - 1 - border || y == side - 1 - border;
            pixels[y * pitch + x] = edge ? amber : black;
        }
    }
    for (int column = 0; column < inner; ++column) {
        const double c = -2.0 + 2.25 * column / (inner - 1);
        double x = 0;
        for (int n = 0; n < 300; ++n) {
            x = x * x + c;
            if (n < 200) continue;
            const auto row = static_cast<int>(std::lround((2.0 - x) / 4.0 * (inner - 1)));
            if (row >= 0 && row < inner) pixels[(row + border + 1) * pitch + column + border + 1] = amber;
        }
    }
    SDL_SetWindowIcon(window, icon);
    SDL_FreeSurface(icon);
}

}  // namespace

Presenter::~Presenter() { close(); }

bool Presenter::open(const WindowOptions& options, std::string& reason, std::optional<WindowSize> size) {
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
    const WindowSize first = size.value_or(WindowSize{start_width, start_height});
    window_ =
        SDL_CreateWindow("TALWERN", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                         std::max(first.width, minimum_width), std::max(first.height, minimum_height), flags);
    if (window_ == nullptr || SDL_GetWindowSurface(window_) == nullptr) {
        reason = SDL_GetError();
        close();
        return false;
    }
    SDL_SetWindowMinimumSize(window_, minimum_width, minimum_height);
    set_icon(window_);
    if (!options.fullscreen) windowed_size_ = WindowSize{first.width, first.height};
    SDL_DisplayMode mode{};
    if (SDL_GetWindowDisplayMode(window_, &mode) == 0 && mode.refresh_rate > 0)
        frame_ms_ = static_cast<std::uint32_t>(1000 / mode.refresh_rate);
    SDL_StartTextInput();
    return true;
}

void Presenter::close() {
    if (crosshair_ != nullptr) SDL_FreeCursor(crosshair_);
    crosshair_ = nullptr;
    if (window_ != nullptr) SDL_DestroyWindow(window_);
    window_ = nullptr;
    if (video_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    video_ = false;
}

void Presenter::hide() {
    if (window_ != nullptr) SDL_HideWindow(window_);
}

bool Presenter::fullscreen() const {
    return window_ != nullptr && (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0;
}

void Presenter::toggle_fullscreen() {
    const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0;
    SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
}

std::optional<PlanePoint> Presenter::picture_point(int window_x, int window_y) const {
    if (!configured_) return std::nullopt;
    const PictureRect& target = scaler_.placement().target;
    if (target.w <= 0 || target.h <= 0) return std::nullopt;
    const auto along = [](int at, int origin, int span, int pixels) {
        const long offset = static_cast<long>(at - origin) * pixels;
        // Rounded down, also left of and above the picture.
        return static_cast<int>(offset >= 0 ? offset / span : (offset - span + 1) / span);
    };
    return PlanePoint{along(window_x, target.x, target.w, picture_width),
                      along(window_y, target.y, target.h, shown_height_)};
}

void Presenter::show_message(const std::string& message) {
    message_ = message;
    show_title();
}

void Presenter::show_reading(const std::optional<std::string>& reading) {
    reading_ = reading;
    show_title();
}

void Presenter::show_title() {
    if (window_ == nullptr) return;
    const std::string title = !message_.empty() ? "TALWERN - " + message_
                              : reading_        ? "TALWERN - " + *reading_
                                                : "TALWERN";
    if (title == shown_title_) return;
    shown_title_ = title;
    SDL_SetWindowTitle(window_, title.c_str());
}

void Presenter::show_crosshair(bool crosshair) {
    if (window_ == nullptr || crosshair == crosshair_shown_) return;
    if (crosshair && crosshair_ == nullptr) crosshair_ = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_CROSSHAIR);
    // Where the system has no crosshair, the arrow stays.
    if (crosshair && crosshair_ == nullptr) return;
    crosshair_shown_ = crosshair;
    SDL_SetCursor(crosshair ? crosshair_ : SDL_GetDefaultCursor());
}

namespace {

// The box's outline, two output pixels thick where the picture is large,
// in the surface's colours turned over, so it shows on lit and dark
// pixels alike.
void draw_box(const PixelBox& box, const PictureRect& target, int height, SDL_Surface& surface) {
    const auto x_of = [&](int x) {
        return target.x + static_cast<int>(static_cast<long>(x) * target.w / picture_width);
    };
    const auto y_of = [&](int y) {
        return target.y + static_cast<int>(static_cast<long>(y) * target.h / height);
    };
    const int left = x_of(box.left), right = x_of(box.right + 1) - 1;
    const int top = y_of(box.top), bottom = y_of(box.bottom + 1) - 1;
    const int thick = target.w >= 2 * picture_width ? 2 : 1;
    const std::uint32_t colours = surface.format->Rmask | surface.format->Gmask | surface.format->Bmask;
    const auto turn = [&](int x, int y) {
        if (x < 0 || y < 0 || x >= surface.w || y >= surface.h) return;
        auto* row =
            static_cast<std::uint8_t*>(surface.pixels) + static_cast<std::ptrdiff_t>(y) * surface.pitch;
        reinterpret_cast<std::uint32_t*>(row)[x] ^= colours;
    };
    for (int t = 0; t < thick; ++t) {
        for (int x = left; x <= right; ++x) {
            turn(x, top + t);
            if (bottom - t > top + t) turn(x, bottom - t);
        }
        for (int y = top + thick; y <= bottom - thick; ++y) {
            turn(left + t, y);
            if (right - t > left + t) turn(right - t, y);
        }
    }
}

}  // namespace

bool Presenter::present(const Levels& picture, Palette palette, Redraw redraw,
                        const std::optional<PixelBox>& box) {
    // The surface goes with every change of the window's size; asking
    // for it again makes a new one.
    if (picture.level.empty()) return false;
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (surface == nullptr || surface->format->BytesPerPixel != 4) return false;
    const SDL_PixelFormat& format = *surface->format;
    if (!fullscreen()) windowed_size_ = WindowSize{surface->w, surface->h};
    if (!configured_ || surface->w != scaler_.output_width() || surface->h != scaler_.output_height() ||
        picture.height != shown_height_) {
        scaler_.configure(surface->w, surface->h, picture.height, scaling_);
        configured_ = true;
        shown_height_ = picture.height;
        redraw = Redraw::Whole;
    }
    if (format.format != shown_format_ || palette != shown_palette_ || shades_[256] == 0) {
        shades_ =
            shades_of(palette_colours(palette), {format.Rmask, format.Gmask, format.Bmask, format.Amask});
        shown_format_ = format.format;
        shown_palette_ = palette;
        redraw = Redraw::Whole;
    }
    // The box is drawn over the picture rendered whole, so that no part of
    // an old one stays and none of the new one is drawn over.
    if (box || box != shown_box_) redraw = Redraw::Whole;
    OutputRect rect = scaler_.take(picture);
    if (redraw == Redraw::Whole) rect = {0, 0, surface->w, surface->h};
    if (rect.empty()) return false;

    if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
    scaler_.render(rect, shades_, static_cast<std::uint32_t*>(surface->pixels), surface->pitch / 4);
    if (box) draw_box(*box, scaler_.placement().target, shown_height_, *surface);
    shown_box_ = box;
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    const SDL_Rect changed{rect.x0, rect.y0, rect.x1 - rect.x0, rect.y1 - rect.y0};
    SDL_UpdateWindowSurfaceRects(window_, &changed, 1);
    return true;
}

}  // namespace talwern
