// src/backends/web/web_host.hpp
//
// The program in a web page. It runs on the page's own thread, so none of
// its waits may block: the line read, the key prompt and the pauses give the
// page back until a key or their time comes, and a sweep gives it back
// every few milliseconds, long enough to compute and short enough that the
// page draws its frames and takes its keys while the diagram grows. Those
// returns to the page are emscripten's Asyncify: the program's stack is put
// aside and brought back, and the program never knows.
//
// A worker thread would need shared memory between it and the page, which
// a browser only grants to pages served with cross-origin isolation
// headers; a plain static server (python3 -m http.server) sends none.
//
// The page's script (web/talwern-page.js) draws the screen that the frames
// hand it, turns keyboard events over to the key table, and plays tones
// through Web Audio.
#pragma once

namespace talwern {

// Runs the program, and again after each end when the page asks for it,
// for as long as the page lives.
void run_web_page();

}  // namespace talwern
