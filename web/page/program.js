// The calls into the program (src/backends/web/web_host.cpp). The program
// is called straight through its exports: while it waits, emscripten's
// ccall would hand back a promise of the result instead of the result.
// Every call is dropped until the program's module has started.
import {state} from './state.js';

// Strings go through a buffer of the program's memory, each in a slot of
// its own (a key's names are short; longer ones are cut).
const slotBytes = 64;
let slots = 0;

function programStrings(...texts) {
  if (slots === 0) slots = Module._malloc(slotBytes * 4);
  return texts.map((text, i) => {
    Module.stringToUTF8(text, slots + i * slotBytes, slotBytes);
    return slots + i * slotBytes;
  });
}

// A text of any length in the program's memory, for the one call.
function withProgramText(bytes, call) {
  const at = Module._malloc(bytes.length + 1);
  Module.HEAPU8.set(bytes, at);
  Module.HEAPU8[at + bytes.length] = 0;
  try {
    return call(at, bytes.length);
  } finally {
    Module._free(at);
  }
}

// The numbers of what the program's calls are told, by name: what a
// pointer did (pointer), which button (button), the modifiers held with a
// key (keyFlags), and where to go (navigate). The program hands them over
// as its module starts; until then no call is made.
export const calls = {pointer: {}, button: {}, keyFlags: {}, navigate: {}};

export function takeCalls() {
  Object.assign(calls, JSON.parse(Module.UTF8ToString(Module._talwern_call_numbers())));
}

// A keydown (or a key of the strip) as the physical key makes it, with
// `modifiers` of calls.keyFlags; true when the program took it.
export function keyDown(code, key, layoutKey, modifiers) {
  if (!state.ready) return false;
  let flags = 0;
  for (const name of Object.keys(modifiers))
    if (modifiers[name]) flags |= calls.keyFlags[name];
  const [codeText, keyText, layoutText] = programStrings(code, key, layoutKey);
  return Module._talwern_key_down(codeText, keyText, layoutText, flags) !== 0;
}

// A keyup; true when it typed a character (an Alt code let go).
export function keyUp(code) {
  if (!state.ready) return false;
  return Module._talwern_key_up(programStrings(code)[0]) !== 0;
}

// Pasted text typed as keys: 0, or the first character the PC lacks (and
// then nothing was typed).
export function paste(text) {
  if (!state.ready) return 0;
  return withProgramText(new TextEncoder().encode(text), at => Module._talwern_paste(at));
}

// A pointer event at a pixel of the screen's plane (`kind` and `button` of
// calls.pointer and calls.button); true where the point is on the plot.
export function pointer(kind, button, point, amount = 0) {
  if (!state.ready) return false;
  return Module._talwern_pointer(kind, button, point.x, point.y, amount) !== 0;
}

// Two fingers: their middle as they touched and now, and how many times as
// far apart they are; then their lift.
export function fingers(from, now, spread) {
  if (state.ready) Module._talwern_fingers(0, from.x, from.y, now.x, now.y, spread);
}

export function fingersLifted() {
  if (state.ready) Module._talwern_fingers(1, 0, 0, 0, 0, 1);
}

// c and x at a pixel of the plane ("c = -1.5, x = 0.25"), or '' where
// none is shown.
export function reading(point) {
  if (!state.ready) return '';
  return Module.UTF8ToString(Module._talwern_reading(point.x, point.y));
}

// Back, forward or home (of calls.navigate).
export function navigate(where) {
  if (state.ready) Module._talwern_navigate(where);
}

export function startFresh() {
  if (state.ready) Module._talwern_start_fresh();
}

// A key script to play at the start of the run: '' when it is one, else
// why not.
export function playLink(bytes) {
  return Module.UTF8ToString(withProgramText(bytes, (at, size) => Module._talwern_play_link(at, size)));
}

export function makeLink() {
  if (state.ready) Module._talwern_make_link();
}

// The view of the last prompt as a short link: its parameters and go.
export function makeViewLink() {
  if (state.ready) Module._talwern_make_view_link();
}

// The history of views and the view kept, as text, and that text taken up
// again before the first run.
export function keptViews() {
  return state.ready ? Module.UTF8ToString(Module._talwern_kept_views()) : '';
}

export function takeUpViews(text) {
  if (state.ready) withProgramText(new TextEncoder().encode(text), at => Module._talwern_take_up_views(at));
}

// An animation frame at `time` on the page's clock: the program says
// whether it is due, the cursor's blink and a fade's steps included.
export function present(time) {
  Module._talwern_present(time);
}

// How the picture of 720 x `rows` pixels fills a box of device pixels, as
// the program places it (talwern_place_picture says what it gives).
export function placement(deviceWidth, deviceHeight, rows) {
  const at = Module._talwern_place_picture(deviceWidth, deviceHeight, rows) >> 2;
  const [width, height, canvasWidth, canvasHeight, blocks, averaged] = Module.HEAP32.subarray(at, at + 6);
  return {width, height, canvasWidth, canvasHeight, blocks: blocks !== 0, averaged: averaged !== 0};
}

// The palettes' names, in the order the program gives them.
export function paletteNames() {
  const names = [];
  for (let at; (at = Module._talwern_palette_name(names.length)) !== 0;) names.push(Module.UTF8ToString(at));
  return names;
}

export function setPalette(name) {
  if (state.ready) Module._talwern_set_palette(programStrings(name)[0]);
}

// The session's movie handed over (handOver's 'movie'); the number of its
// frames, 0 before a sweep has ended.
export function saveMovie() {
  return state.ready ? Module._talwern_save_movie() : 0;
}

export function savePng() {
  if (state.ready) Module._talwern_save_png();
}

// A poster of the last view the prompt showed, `size` pixels square,
// shaded by the logarithm of its counts: counted a few columns at a time,
// so that the page has its turns and `shown(share)` can tell how far it
// has come (1 while its PNG is packed), then handed over as a 'poster'
// and `ended()` called. False when the prompt has not been shown yet.
export function savePoster(size, shown, ended) {
  if (!state.ready || !Module._talwern_poster_begin(size, size)) return false;
  const step = () => {
    const until = performance.now() + 40;
    let share = 0;
    do share = Module._talwern_poster_step(8); while (share < 1 && performance.now() < until);
    shown(share);
    if (share < 1) {
      setTimeout(step, 0);
    } else {
      setTimeout(() => {
        Module._talwern_poster_finish(1);
        ended();
      }, 0);
    }
  };
  setTimeout(step, 0);
  return true;
}
