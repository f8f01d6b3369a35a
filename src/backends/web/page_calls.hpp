// src/backends/web/page_calls.hpp
//
// What the host asks of the page's script (web/talwern-page.js), one
// function a call. The waits among them return to the page through
// emscripten's Asyncify: the program's stack is put aside while the page
// runs, and brought back when the wait is over.
#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

#include "host/notices.hpp"
#include "navigation/plot_bounds.hpp"

namespace talwern::page_calls {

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
// the next run brings back a kept view, and a line for a while.
void show_box(const std::optional<PixelBox>& box);
void navigation(bool pointing_acts, bool can_go_back, bool can_go_forward, bool view_kept);
void passing_line(std::string_view line);

}  // namespace talwern::page_calls
