#include "backends/sdl/window_display.hpp"

namespace talwern {

void WindowDisplay::attach(const Screen& screen) {
    const std::lock_guard lock(mutex_);
    screen_ = &screen;
    // A new session's screen counts its changes from the start again.
    for (Drawn& drawn : drawn_) drawn.valid = false;
}

void WindowDisplay::final_screen(const Screen& screen) {
    const std::lock_guard lock(mutex_);
    last_ = plane_of(screen);
    screen_ = nullptr;
    ++detached_;
}

ScreenState WindowDisplay::state() {
    const std::lock_guard lock(mutex_);
    if (screen_ == nullptr) return {0, detached_, false};
    return {screen_->change_count(), detached_, screen_->mode() == ScreenMode::Text80};
}

Plane WindowDisplay::picture(CursorShown cursor) {
    const std::lock_guard lock(mutex_);
    if (screen_ == nullptr) return last_;
    // The count first: the picture drawn after it shows at least every
    // change it counts, so while it stands still the picture is current.
    const std::uint32_t changes = screen_->change_count();
    Drawn& drawn = drawn_[cursor == CursorShown::Yes ? 1 : 0];
    if (!drawn.valid || drawn.changes != changes) drawn = {plane_of(*screen_, cursor), changes, true};
    return drawn.plane;
}

}  // namespace talwern
