/*
 * Turns a plane of lit and dark pixels into brightness levels, reading the fade from a precomputed
 * table. Setting a persistence builds that table and forgets earlier pixels; a take with a glowing
 * phosphor then stamps lit pixels with the current clock step and looks up the others by steps
 * elapsed. The returned levels are a member that the next take overwrites.
 */
#include "host_common/picture/brightness.hpp"

#include <algorithm>
#include <limits>

#include "host_common/picture/ramp.hpp"

namespace talwern {

namespace {

// Long enough ago that every fade is over.
constexpr std::int64_t never_lit = std::numeric_limits<std::int64_t>::min() / 2;

}  // namespace

Levels levels_of(const Plane& plane) {
    Levels levels{plane.width, plane.height, std::vector<std::uint16_t>(plane.lit.size())};
    std::transform(plane.lit.begin(), plane.lit.end(), levels.level.begin(), [](std::uint8_t lit) {
        return static_cast<std::uint16_t>(lit != 0 ? full_brightness : 0);
    });
    return levels;
}

void Brightness::set_persistence(Persistence persistence) {
    persistence_ = persistence;
    fade_.assign(1, full_brightness);
    if (persistence.glows()) {
        // Capped below full so that each pass shrinks the value and the loop ends; keep 160 gives
        // 256, 160, 100, 62 and so on to 0.
        const int keep = std::min(persistence.keep, full_brightness - 1);
        while (fade_.back() != 0) fade_.push_back(static_cast<std::uint16_t>((fade_.back() * keep) >> 8));
    } else {
        fade_.push_back(0);
    }
    last_lit_.clear();
    fading_ = false;
}

int Brightness::faded(std::int64_t steps) const {
    if (steps <= 0) return full_brightness;
    return steps >= static_cast<std::int64_t>(fade_.size()) ? 0 : fade_[static_cast<std::size_t>(steps)];
}

const Levels& Brightness::take(const Plane& plane, std::int64_t now_ms) {
    if (!persistence_.glows()) {
        levels_ = levels_of(plane);
        fading_ = false;
        return levels_;
    }
    if (last_lit_.size() != plane.lit.size() || levels_.width != plane.width) {
        last_lit_.assign(plane.lit.size(), never_lit);
        levels_ = {plane.width, plane.height, std::vector<std::uint16_t>(plane.lit.size())};
    }
    const std::int64_t step = now_ms / persistence_.step_ms;
    const auto glow = static_cast<std::int64_t>(fade_.size()) - 1;  // steps from lit to dark
    bool fading = false;
    for (std::size_t i = 0; i < plane.lit.size(); ++i) {
        if (plane.lit[i] != 0) {
            last_lit_[i] = step;
            levels_.level[i] = full_brightness;
            continue;
        }
        // For a pixel not yet seen lit this is huge but does not overflow, as never_lit is only
        // half the minimum, so it reads as dark.
        const std::int64_t since = step - last_lit_[i];
        levels_.level[i] = static_cast<std::uint16_t>(faded(since));
        // At glow steps the table has already reached 0, so the pixel will not change again.
        fading = fading || since < glow;
    }
    fading_ = fading;
    return levels_;
}

}  // namespace talwern
