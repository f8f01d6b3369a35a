// The page's side of TALWERN in the browser: it shows the screen that the
// program's frames hand over and mirrors its text rows, gives the keyboard
// events, the key strip and the command buttons to the program's key table,
// plays its tones through Web Audio, shares the session as a link, and lets
// the program's waits (src/backends/web/) give the page its turn. Each of
// these is a module of page/; this one starts them and then the program.
import {page} from './page/calls.js';
import {offerLink} from './page/link.js';
import {startStrip, updateCommands} from './page/keys.js';
import {takeCalls} from './page/program.js';
import {placeCanvas, startFrames, startScreen} from './page/screen.js';
import {state} from './page/state.js';
import {offerPalettes, showFocus, startTools, touchFirst} from './page/tools.js';
import './page/pointing.js';

startTools();
startStrip(touchFirst);
startScreen();
updateCommands();
showFocus();
startFrames();

// Offline once loaded: the service worker keeps the page's files.
if ('serviceWorker' in navigator) {
  navigator.serviceWorker.register('talwern-sw.js').catch(error => console.warn('no service worker:', error.message));
}

// The program's module (talwern.js, emscripten's) finds what it needs of
// the page on the global Module as it loads.
window.Module = {
  talwernPage: page,
  onRuntimeInitialized() {
    takeCalls();
    state.ready = true;
    offerPalettes();
    placeCanvas();
    offerLink();
  },
  print(text) { console.log(text); },
  printErr(text) { console.warn(text); },
};
const programScript = document.createElement('script');
programScript.src = 'talwern.js';
document.body.append(programScript);
