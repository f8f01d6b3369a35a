// src/backends/web/page_calls.hpp
//
// What the host asks of the page's script (the modules of web/page/), one
// function a call, and the numbers the page's calls into the
// host (web_host.cpp's talwern_* functions) carry. The waits among them
// return to the page through emscripten's Asyncify: the program's stack is
// put aside while the page runs, and brought back when the wait is over.
//
// The enums below are the page's side of a contract: the page's script
// passes their values as plain numbers, which it takes by name from
// talwern_call_numbers (page_numbers.cpp) as the program starts; none is
// written down in the script.
#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

#include "host/notices.hpp"
#include "host_common/session/session_relay.hpp"
#include "navigation/navigator.hpp"

namespace talwern::page_calls {

// --- the numbers of the page's calls in -----------------------------------------

// talwern_pointer's `kind`.
enum class PointerEvent : std::int8_t { Pressed = 0, Moved = 1, Released = 2, Wheel = 3 };

// talwern_pointer's `button`, PointerButton's own order: left (or one
// finger), right, middle, back, forward.
static_assert(static_cast<int>(PointerButton::Left) == 0 && static_cast<int>(PointerButton::Right) == 1 &&
              static_cast<int>(PointerButton::Middle) == 2 && static_cast<int>(PointerButton::Back) == 3 &&
              static_cast<int>(PointerButton::Forward) == 4);

// talwern_key_down's `flags`, one bit each.
enum KeyFlag : int {
    key_shift = 1,
    key_ctrl = 2,
    key_alt = 4,
    key_alt_graph = 8,
    key_num_lock = 16,
    key_right_alt_held = 32,  // the right Alt key alone is held
};

// talwern_navigate's `where`: the page's back, home and forward buttons.
enum class Navigate : std::int8_t { Back = -1, Home = 0, Forward = 1 };

// --- the host's calls out --------------------------------------------------------

// Gives the page its turn: frames, input, timers. Returns in the page's next task.
void yield();
// Until a key has been pushed, or `milliseconds` have passed (0: no limit).
void wait_for_key(double milliseconds);
void sleep(double milliseconds);
// Until the page asks for a new run.
void wait_for_restart();
// Until one of the sweep's helpers has a result, or one failed
// (web/talwern-helpers.js).
void wait_for_helper();

void key_pushed();

// The screen's colours, `width` x `height` pixels of four bytes, of which
// the rectangle at (x, y) of w x h changed.
void show_plane(const std::uint32_t* colours, int width, int height, int x, int y, int w, int h);
// The 25 text rows in UTF-8, each followed by a line feed.
void show_rows(std::string_view rows);

// A square wave from `start_ms` to `end_ms` of the page's clock (performance.now()).
void tone(double start_ms, double end_ms, double frequency_hz);
void silence();

// A file for the user: "png" (a picture of the screen) or "link" (the
// session as a key script).
void hand_over(std::string_view bytes, std::string_view kind);

// What the program tells its host, passed on.
void run_started();
void at_prompt(const PromptParameters& view);
void activity(Activity activity, bool entered);
// How the run ended, in a sentence for the page's status line.
void ended(std::string_view how);
void run_over();

// A link has played: to its end (`why` empty), or not, and why, in one line.
void link_done(std::string_view why);

// What the navigation core says to show: the box being dragged (none: no
// box), whether pointing acts now and back and forward can be used, whether
// the next run brings back kept parameters, and a line for a while.
void show_box(const std::optional<PixelBox>& box);
void navigation(const NavigationState& state);
void passing_line(std::string_view line);

}  // namespace talwern::page_calls
