// Keys: the keyboard's events, pasted and composed text, the key strip and
// the command buttons, each handed to the program's PC key table as the
// physical key would come.
import {byId, requestRestart, state, stored, tell} from './state.js';
import {placeCanvas} from './screen.js';
import * as program from './program.js';
import {startAudio} from './tones.js';

const typing = byId('typing');
const strip = byId('strip');
const stripToggle = byId('strip-toggle');
const stopAsk = byId('stop-ask');

// The character each key bears unshifted, where the browser tells it.
let layoutMap = null;
if (navigator.keyboard && navigator.keyboard.getLayoutMap) {
  navigator.keyboard.getLayoutMap().then(map => { layoutMap = map; }, () => {});
}
const altHeld = {left: false, right: false};

// One press as a physical key makes it: the keyboard's events and the
// key strip's keys both come here, and the PC key table decides what the
// program gets. Returns whether the press was the program's.
export function press({code, key, shift = false, ctrl = false, alt = false, altGraph = false, numLock = false}) {
  if (!state.ready) return false;
  const layoutKey = (layoutMap && layoutMap.get(code)) || '';
  return program.keyDown(code, key, layoutKey, {shift, ctrl, alt, altGraph, numLock,
                                                rightAltAlone: altHeld.right && !altHeld.left});
}

// The browser's own keys: reload, fullscreen, the developer tools, and
// whatever the system's Command key does. The program never sees them.
function isBrowserKey(event) {
  if (event.metaKey) return true;
  const letter = event.code.startsWith('Key') ? event.code.slice(3) : '';
  return event.code === 'F5' || event.code === 'F11' || event.code === 'F12' ||
      (event.ctrlKey && !event.altKey && letter === 'R') ||
      (event.ctrlKey && event.shiftKey && !event.altKey && ['I', 'J', 'C'].includes(letter)) ||
      (event.ctrlKey && !event.shiftKey && !event.altKey && letter === 'V');
}

// Shift+Tab leaves the screen (Tab alone is the program's, it types
// blanks): the browser moves the focus back to the page's tools.
const isLeaveKey = event => event.code === 'Tab' && event.shiftKey && !event.ctrlKey && !event.altKey;

const isModifier = event => ['Shift', 'Control', 'Alt', 'AltGraph', 'Meta', 'CapsLock', 'NumLock', 'OS']
    .includes(event.key);

function onKeyDown(event) {
  startAudio();
  if (event.code === 'AltLeft') altHeld.left = true;
  if (event.code === 'AltRight') altHeld.right = true;
  if (!state.ready || event.isComposing || isBrowserKey(event) || isLeaveKey(event)) return;
  if (!state.running) {
    // After the end any key starts the program again, as its screen says.
    if (!isModifier(event)) {
      event.preventDefault();
      requestRestart();
    }
    return;
  }
  const claimed = press({code: event.code, key: event.key, shift: event.shiftKey, ctrl: event.ctrlKey,
                         alt: event.altKey, altGraph: event.getModifierState('AltGraph'),
                         numLock: event.getModifierState('NumLock')});
  if (claimed) event.preventDefault();
}

function onKeyUp(event) {
  if (event.code === 'AltLeft') altHeld.left = false;
  if (event.code === 'AltRight') altHeld.right = false;
  if (!state.ready || !state.running) return;
  // Alt let go after a code on the keypad: its character (Alt, 1, 3, 0 is é).
  if (program.keyUp(event.code)) event.preventDefault();
}

// Text typed as keys: a paste, or what an input method composed.
function typeText(text) {
  if (!state.ready || !state.running || text === '') return;
  const refused = program.paste(text);
  if (refused !== 0) {
    tell(`Not typed: «${String.fromCodePoint(refused)}» is not a character of the PC's; nothing of the text went in.`);
  }
}

typing.addEventListener('keydown', onKeyDown);
typing.addEventListener('keyup', onKeyUp);
typing.addEventListener('blur', () => { altHeld.left = altHeld.right = false; });
typing.addEventListener('paste', event => {
  event.preventDefault();
  typeText(event.clipboardData.getData('text/plain'));
});
// The screen is an editable element so that the browser offers to paste
// into it; what the browser would put into it is typed instead.
typing.addEventListener('beforeinput', event => {
  if (event.inputType === 'insertText' && event.data) {
    event.preventDefault();
    typeText(event.data);
  } else if (event.inputType !== 'insertCompositionText') {
    event.preventDefault();
  }
});
typing.addEventListener('compositionend', event => {
  typing.textContent = '';
  typeText(event.data);
});

// --- the key strip ----------------------------------------------------------------

// Each key of the strip is the physical key (its KeyboardEvent.code and
// the `key` a US layout gives it) with the modifiers held.
const stripKeys = [
  [['1', 'Digit1', '1'], ['2', 'Digit2', '2'], ['3', 'Digit3', '3'], ['4', 'Digit4', '4'], ['5', 'Digit5', '5'],
   ['6', 'Digit6', '6'], ['7', 'Digit7', '7'], ['8', 'Digit8', '8'], ['9', 'Digit9', '9'], ['0', 'Digit0', '0']],
  [['.', 'Period', '.'], ['-', 'Minus', '-'], ['e', 'KeyE', 'e'], ['ABC', null], ['Esc', 'Escape', 'Escape'],
   ['Tab', 'Tab', 'Tab'], ['⌫', 'Backspace', 'Backspace', 'Backspace'], ['Enter', 'Enter', 'Enter']],
  [['←', 'ArrowLeft', 'ArrowLeft', 'Left'], ['→', 'ArrowRight', 'ArrowRight', 'Right'], ['Home', 'Home', 'Home'],
   ['End', 'End', 'End'], ['Ins', 'Insert', 'Insert'], ['Del', 'Delete', 'Delete']],
  [['Ctrl\n←', 'ArrowLeft', 'ArrowLeft', 'Ctrl-Left', true], ['Ctrl\n→', 'ArrowRight', 'ArrowRight', 'Ctrl-Right', true],
   ['Ctrl\nEnd', 'End', 'End', 'Ctrl-End', true], ['Ctrl\nT', 'KeyT', 't', 'Ctrl-T', true],
   ['Ctrl\nN', 'KeyN', 'n', 'Ctrl-N', true], ['Ctrl\nW', 'KeyW', 'w', 'Ctrl-W', true],
   ['Ctrl\nBreak', 'Pause', 'Pause', 'Ctrl-Break', true]],
];
const letterRows = ['qwertyuiop', 'asdfghjkl', 'zxcvbnm'];

function stripButton(label, action, name = label) {
  const button = document.createElement('button');
  button.type = 'button';
  button.textContent = label;
  if (name !== label) button.setAttribute('aria-label', name);
  // The focus stays where it was: on the screen, typing goes on there.
  button.addEventListener('mousedown', event => event.preventDefault());
  button.addEventListener('click', action);
  return button;
}

function stripPress(code, key, ctrl) {
  startAudio();
  if (!state.running) {
    requestRestart();
    return;
  }
  press({code, key, ctrl});
}

function buildStrip() {
  const letters = document.createElement('div');
  letters.className = 'strip-row letters';
  letters.hidden = true;
  for (const [i, line] of letterRows.entries()) {
    const row = document.createElement('div');
    row.className = 'strip-row';
    for (const letter of line) row.append(stripButton(letter, () => stripPress('Key' + letter.toUpperCase(), letter)));
    if (i === letterRows.length - 1) row.append(stripButton('space', () => stripPress('Space', ' ')));
    for (const button of row.children) button.dataset.key = button.textContent;
    letters.append(row);
  }
  for (const [i, keys] of stripKeys.entries()) {
    const row = document.createElement('div');
    row.className = i < 2 ? 'strip-row' : 'strip-row editing';
    for (const [label, code, key, name = label, ctrl = false] of keys) {
      if (code === null) {
        // The letters take the place of the editing keys while shown.
        const toggle = stripButton(label, () => {
          letters.hidden = !letters.hidden;
          strip.classList.toggle('with-letters', !letters.hidden);
          toggle.setAttribute('aria-pressed', String(!letters.hidden));
        }, 'Letters');
        toggle.setAttribute('aria-pressed', 'false');
        toggle.dataset.key = 'Letters';
        row.append(toggle);
      } else {
        const button = stripButton(label, () => stripPress(code, key, ctrl), name);
        button.dataset.key = name;
        row.append(button);
      }
    }
    strip.append(row);
  }
  strip.insertBefore(letters, strip.children[2]);
}

function showStrip(on) {
  strip.hidden = !on;
  stripToggle.setAttribute('aria-pressed', String(on));
  document.body.classList.toggle('with-strip', on);
  stored.set('strip', on ? 'on' : 'off');
  placeCanvas();
}

// The strip, shown as the page last showed it, or on a touch screen.
export function startStrip(touchFirst) {
  stripToggle.addEventListener('click', () => showStrip(strip.hidden));
  buildStrip();
  const keptStrip = stored.get('strip');
  showStrip(keptStrip === null ? touchFirst : keptStrip === 'on');
}

// --- command buttons ----------------------------------------------------------------

const commandButtons = Array.from(document.querySelectorAll('#commands button[data-word]'));

// A word typed at the prompt as the user would type it: the line the
// user may have begun is erased first (Esc), then the word and Enter.
function typeWord(word) {
  press({code: 'Escape', key: 'Escape'});
  for (const c of word) press({code: 'Key' + c.toUpperCase(), key: c});
  press({code: 'Enter', key: 'Enter'});
}

// The command buttons work only at the prompt, and not while a link plays.
export function updateCommands() {
  const enabled = state.running && state.atPrompt && !state.playing;
  for (const button of commandButtons) button.disabled = !enabled;
  if (!enabled) stopAsk.hidden = true;
}

for (const button of commandButtons) {
  button.addEventListener('mousedown', event => event.preventDefault());
  button.addEventListener('click', () => {
    if (button.dataset.ask) {
      stopAsk.hidden = false;
      byId('stop-no').focus();
      return;
    }
    typeWord(button.dataset.word);
  });
}
byId('stop-yes').addEventListener('click', () => {
  stopAsk.hidden = true;
  if (state.atPrompt) typeWord('stop');
});
byId('stop-no').addEventListener('click', () => { stopAsk.hidden = true; });

// The values as the program holds them at the prompt: a double as the
// shortest decimal that reads back as it, an integer as it is. Each
// button's name says its value too; the values are not announced as they
// change (the status line is).
export function showValues(view) {
  for (const shown of document.querySelectorAll('#commands [data-value]')) {
    const value = String(view[shown.dataset.value]);
    shown.textContent = value;
    shown.closest('button').setAttribute('aria-label', `${shown.dataset.value} ${value}`);
  }
}
