// src/backends/web/web_host.hpp
//
// The program in a web page. It runs on the page's own thread, and each of
// its waits gives the page its turn (page_keys.hpp); the page's script
// (web/talwern-page.js) draws the screen that the frames hand it
// (page_display.hpp), turns keyboard events, its key strip and its command
// buttons over to the PC key table, and plays tones through Web Audio. The
// program's notices tell the page when a command may be typed and what the
// parameters are; a link's key script plays at the start of a run.
//
// A worker thread would need shared memory between it and the page, which
// a browser only grants to pages served with cross-origin isolation
// headers; a plain static server (python3 -m http.server) sends none.
#pragma once

namespace talwern {

// Runs the program, and again after each end when the page asks for it,
// for as long as the page lives.
void run_web_page();

}  // namespace talwern
