/*
 * Holds the latest box, one pending line and the finished sweeps under a mutex until the main
 * thread collects them.
 */
#include "backends/sdl/window_session.hpp"

#include <utility>

namespace talwern {

WindowOutputs::WindowOutputs(KeyQueue& keys, const ProgramClock& clock) : keys_(keys), clock_(clock) {}
WindowOutputs::~WindowOutputs() = default;

void WindowOutputs::show_box(const std::optional<PixelBox>& box) {
    const std::lock_guard lock(mutex_);
    box_ = box;
}

void WindowOutputs::show_message(std::string_view line) {
    const std::lock_guard lock(mutex_);
    // A line not yet taken is replaced, so only the newest is shown.
    message_ = std::string(line);
}

void WindowOutputs::session_ended(EndKind, std::string_view why) {
    // Without a reason, a pending line stays. The lock is left to show_message, since a std::mutex
    // cannot be locked twice by one thread.
    if (!why.empty()) show_message(why);
}

void WindowOutputs::sweep_ended(const Screen& screen) {
    // Made before locking, so the main thread does not wait for the conversion.
    Plane plane = plane_of(screen);
    const std::lock_guard lock(mutex_);
    sweeps_.push_back(std::move(plane));
}

std::vector<Plane> WindowOutputs::take_sweeps() {
    const std::lock_guard lock(mutex_);
    return std::exchange(sweeps_, {});
}

std::optional<PixelBox> WindowOutputs::box() {
    const std::lock_guard lock(mutex_);
    return box_;
}

std::optional<std::string> WindowOutputs::take_message() {
    const std::lock_guard lock(mutex_);
    return std::exchange(message_, std::nullopt);
}

}  // namespace talwern
