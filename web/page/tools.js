// The page's tools: where typing goes, fullscreen, starting again, the
// palette, the PNG, the poster and the link, and the page's state in the
// status line.
import {byId, requestRestart, state, stored, tell} from './state.js';
import * as program from './program.js';

const typing = byId('typing');
const status = byId('status');
const focusState = byId('focus-state');
const paletteChoice = byId('palette');

export const touchFirst = window.matchMedia('(pointer: coarse)').matches;

export function showStatus(line) {
  status.textContent = line;
}

export function showFocus() {
  const focused = document.activeElement === typing;
  document.body.classList.toggle('typing', focused);
  focusState.textContent = focused ? 'Typing goes to the screen; Shift+Tab leaves it.' :
      touchFirst ? 'Type on the key strip, or tap the screen and type on a keyboard.' :
                   'Click the screen to type.';
}

typing.addEventListener('focus', showFocus);
typing.addEventListener('blur', showFocus);

const fullscreenButton = byId('fullscreen');
fullscreenButton.hidden = !document.fullscreenEnabled;
fullscreenButton.addEventListener('click', () => {
  if (document.fullscreenElement) {
    document.exitFullscreen().catch(() => {});
  } else {
    document.documentElement.requestFullscreen().catch(error => tell(`No fullscreen: ${error.message}`));
  }
});
document.addEventListener('fullscreenchange', () => {
  fullscreenButton.textContent = document.fullscreenElement ? 'Leave fullscreen' : 'Fullscreen';
});

function toolButton(id, label, action) {
  const button = document.createElement('button');
  button.id = id;
  button.type = 'button';
  button.hidden = true;
  button.textContent = label;
  button.addEventListener('click', () => {
    action();
    typing.focus();
  });
  return button;
}
// After the end: again, with the view kept (as any key does), or with
// the program's own start values.
const restartButton = toolButton('restart', 'Start again', requestRestart);
const freshButton = toolButton('fresh', 'Fresh start', () => {
  program.startFresh();
  requestRestart();
});
byId('tools').prepend(restartButton, freshButton);

// Starting again is offered after the end; afresh too where a view is kept.
export function showRestart() {
  restartButton.hidden = state.running;
  showFresh();
}

export function showFresh() {
  freshButton.hidden = state.running || !state.viewKept;
}

// The palettes are the program's own, as the window's screenshots use
// them, and so are their names; the one kept is chosen again.
export function offerPalettes() {
  const names = program.paletteNames();
  paletteChoice.replaceChildren(...names.map(name => new Option(name, name)));
  const kept = stored.get('palette');
  if (kept && names.includes(kept)) paletteChoice.value = kept;
  choosePalette();
}

export function choosePalette() {
  stored.set('palette', paletteChoice.value);
  program.setPalette(paletteChoice.value);
}

// The poster's button says how far it has come, and takes no second
// poster until the first is handed over.
function savePoster() {
  const button = byId('save-poster');
  const shown = share => {
    button.textContent = share < 1 ? `Poster ${Math.floor(share * 100)}%` : 'Packing…';
  };
  const ended = () => {
    button.textContent = 'Save poster';
    button.disabled = false;
  };
  if (program.savePoster(Number(byId('poster-size').value), shown, ended)) {
    button.disabled = true;
    shown(0);
  } else {
    tell('A poster draws the last view the prompt showed: none has been shown yet.');
  }
}

export function startTools() {
  // A click on a tool leaves the keyboard where it was.
  for (const button of byId('tools').querySelectorAll('button'))
    button.addEventListener('mousedown', event => event.preventDefault());
  paletteChoice.addEventListener('change', choosePalette);
  byId('save').addEventListener('click', program.savePng);
  byId('save-movie').addEventListener('click', () => {
    if (program.saveMovie() === 0) tell('No movie yet: a frame is made each time a sweep ends.');
  });
  byId('save-poster').addEventListener('click', savePoster);
  byId('link').addEventListener('click', program.makeViewLink);
}
