// src/backends/sdl/window_fingers.hpp
//
// Two fingers on a touch screen over the window, followed in the window's
// own points: as the second touches, the gesture begins at their middle;
// as they move, their middle now and their spread against what it was;
// as either leaves, the gesture ends. A third finger is not followed. The
// window hands what this says to the navigation core (SessionRelay::
// fingers), which moves the picture with the middle and zooms it by the
// spread.
#pragma once
#include <cstdint>
#include <optional>
#include <vector>

namespace talwern {

struct WindowPoint {
    double x = 0, y = 0;
    friend bool operator==(WindowPoint, WindowPoint) = default;
};

class TwoFingers {
public:
    struct Moved {
        WindowPoint from, now;  // their middle as the second touched, and now
        double spread = 1;      // how many times as far apart as then
    };

    // True where the touch begins a gesture of two.
    bool down(std::int64_t finger, WindowPoint at);
    // The gesture so far, where the finger is one of the two.
    std::optional<Moved> moved(std::int64_t finger, WindowPoint at);
    // True where the finger ends a gesture of two.
    bool up(std::int64_t finger);
    // Whether two fingers make a gesture now.
    [[nodiscard]] bool active() const { return started_.has_value(); }

private:
    struct Finger {
        std::int64_t id;
        WindowPoint at;
    };
    [[nodiscard]] WindowPoint middle() const;
    [[nodiscard]] double apart() const;

    std::vector<Finger> fingers_;  // at most two
    std::optional<Moved> started_;
    double apart_at_start_ = 0;
};

}  // namespace talwern
