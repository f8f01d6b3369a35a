// src/host_common/picture/brightness.hpp
//
// The brightness of each pixel as a host shows it, 0 dark to 256 lit: the
// plane's lit pixels at full brightness, and with a phosphor that
// persists, a pixel no longer lit still glowing as far into its fade as
// the time since it was last seen lit. The fade goes by the clock, not by
// the frames drawn, so a window and a page that draw at different rates
// show the same glow at the same moment.
//
// Only what people see goes through here: the plane itself, and every
// picture saved of it, stay lit and dark.
#pragma once
#include <cstdint>
#include <vector>

#include "host_common/picture/palette.hpp"
#include "host_common/picture/picture.hpp"

namespace talwern {

struct Levels {
    int width = 0;
    int height = 0;
    std::vector<std::uint16_t> level;  // 0 to full_brightness, rows top to bottom

    [[nodiscard]] int at(int x, int y) const {
        return level[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                     static_cast<std::size_t>(x)];
    }
};

// The plane's pixels at full brightness or none, with no fade.
[[nodiscard]] Levels levels_of(const Plane& plane);

class Brightness {
public:
    explicit Brightness(Persistence persistence = {}) { set_persistence(persistence); }

    // A new phosphor starts with nothing glowing.
    void set_persistence(Persistence persistence);

    // The plane at `now_ms` (a clock that does not go back).
    const Levels& take(const Plane& plane, std::int64_t now_ms);

    // Whether a pixel of the last take was still fading: a later take
    // shows it dimmer, so it is worth drawing again.
    [[nodiscard]] bool fading() const { return fading_; }

    // The brightness a pixel keeps `steps` fade steps after it was last lit.
    [[nodiscard]] int faded(std::int64_t steps) const;

private:
    Persistence persistence_;
    std::vector<std::uint16_t> fade_;     // brightness by steps since lit, to the first dark one
    std::vector<std::int64_t> last_lit_;  // the fade step each pixel was last seen lit in
    Levels levels_;
    bool fading_ = false;
};

}  // namespace talwern
