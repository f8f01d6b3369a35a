/*
 * Follows two touches as one gesture. The second touch fixes a starting middle and distance, each
 * later move is measured against those rather than the previous move, and the first finger to
 * leave clears them.
 */
#include "backends/sdl/window_fingers.hpp"

#include <algorithm>
#include <cmath>

namespace talwern {

WindowPoint TwoFingers::middle() const {
    return {(fingers_[0].at.x + fingers_[1].at.x) / 2, (fingers_[0].at.y + fingers_[1].at.y) / 2};
}

double TwoFingers::apart() const {
    return std::hypot(fingers_[0].at.x - fingers_[1].at.x, fingers_[0].at.y - fingers_[1].at.y);
}

bool TwoFingers::down(std::int64_t finger, WindowPoint at) {
    // A third finger is never stored, so its later moves and release find no match and change
    // nothing.
    if (fingers_.size() >= 2) return false;
    fingers_.push_back({finger, at});
    if (fingers_.size() < 2) return false;
    started_ = Moved{middle(), middle(), 1};
    apart_at_start_ = apart();
    return true;
}

std::optional<TwoFingers::Moved> TwoFingers::moved(std::int64_t finger, WindowPoint at) {
    const auto it =
        std::find_if(fingers_.begin(), fingers_.end(), [&](const Finger& f) { return f.id == finger; });
    if (it == fingers_.end()) return std::nullopt;
    // Stored even before a gesture begins, so the starting middle uses where the first finger is
    // now.
    it->at = at;
    if (!started_) return std::nullopt;
    // Fingers that touched at one point have no spread to compare with.
    const double spread = apart_at_start_ > 0 ? apart() / apart_at_start_ : 1;
    // Fingers 100 apart at the start and 150 now give a spread of 1.5.
    return Moved{started_->from, middle(), spread};
}

bool TwoFingers::up(std::int64_t finger) {
    const auto it =
        std::find_if(fingers_.begin(), fingers_.end(), [&](const Finger& f) { return f.id == finger; });
    if (it == fingers_.end()) return false;
    fingers_.erase(it);
    const bool ended = started_.has_value();
    // The finger still down stays listed, so another touch starts a fresh gesture from new
    // measurements.
    started_.reset();
    return ended;
}

}  // namespace talwern
