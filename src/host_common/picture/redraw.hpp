// src/host_common/picture/redraw.hpp
//
// When a host's picture needs drawing again: when the screen changed, when
// the text mode's cursor blinked, when a fading pixel dimmed a step, or
// when the host says its own picture went stale (resized, uncovered, the
// palette changed). With none of these the host draws nothing and can
// sleep until `wait_ms` says: an idle screen in the graphics mode, its
// fade over, asks for no frame at all.
#pragma once
#include <cstdint>
#include <optional>

#include "host_common/picture/palette.hpp"

namespace talwern {

// The monochrome adapter's cursor blinks every 16 frames of its 50 Hz:
// on for 160 ms, off for 160 ms, from the host's clock's start.
inline constexpr std::int64_t cursor_half_period_ms = 160;
[[nodiscard]] constexpr bool cursor_on_at(std::int64_t now_ms) {
    return now_ms / cursor_half_period_ms % 2 == 0;
}

// What the screen shows, as far as drawing is concerned: a count that
// moves on with every change of the screen, another with every screen
// attached or let go, and whether a cursor blinks (the text mode).
struct ScreenState {
    std::uint32_t changes = 0;
    std::uint32_t screens = 0;
    bool cursor_blinks = false;
    friend bool operator==(ScreenState, ScreenState) = default;
};

class RedrawPolicy {
public:
    // The persistence of the phosphor shown, whose fade steps need frames.
    void set_persistence(Persistence persistence) {
        persistence_ = persistence;
        stale();
    }

    // Whether a frame at `now_ms` would show something the last one drawn did not.
    [[nodiscard]] bool due(ScreenState state, std::int64_t now_ms) const;

    // A frame was drawn at `now_ms`, of `state`, with pixels still fading or not.
    void drawn(ScreenState state, std::int64_t now_ms, bool fading);

    // The host's own picture went stale: the next frame is due whatever.
    void stale() { drawn_.reset(); }

    // How long until a frame is due if nothing changes: the next blink or
    // fade step, or none (nothing will be due until something changes).
    [[nodiscard]] std::optional<std::int64_t> wait_ms(std::int64_t now_ms) const;

private:
    struct Drawn {
        ScreenState state;
        bool cursor_on = false;
        bool fading = false;
        std::int64_t fade_step = 0;
    };
    [[nodiscard]] std::int64_t fade_step(std::int64_t now_ms) const {
        return persistence_.glows() ? now_ms / persistence_.step_ms : 0;
    }

    Persistence persistence_;
    std::optional<Drawn> drawn_;
};

}  // namespace talwern
