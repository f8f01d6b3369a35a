// The screen as text: the 25 rows as the program last wrote their cells,
// mirrored below the screen, and announced to a screen reader when the
// program comes to a new stage and waits.
import {byId} from './state.js';

const mirror = byId('mirror');
const spoken = byId('spoken');

let rows = [];
let spokenRows = [];
let lastPromptSpoken = '';
let toSpeak = null;  // what the next wait for a key announces
let waitAnnounced = false;  // the program waits, and the screen will show where

export function showRows(text) {
  mirror.textContent = text;
  rows = text.split('\n').slice(0, 25);
}

const rowText = (row, first = 1, last = 80) => (rows[row - 1] || '').slice(first - 1, last).trim();

// What is announced: a text, or lines of text, each its own paragraph.
function speak(text) {
  if (Array.isArray(text)) {
    spoken.replaceChildren(...text.map(line => {
      const paragraph = document.createElement('p');
      paragraph.textContent = line;
      return paragraph;
    }));
  } else {
    spoken.textContent = text;
  }
  spokenRows = rows.slice();
}

// The stage that the next wait for a key announces: the prompt, the value
// editor, the help page, or the report and its key prompt.
export function announceNext(stage) {
  toSpeak = stage;
}

// The program begins to wait for a key (true), or a key came (false).
export function waiting(on) {
  waitAnnounced = on;
}

// The screen shows what the program waits with: the wait is announced.
export function screenSettled() {
  if (!waitAnnounced) return;
  waitAnnounced = false;
  if (toSpeak === null) return;
  const what = toSpeak;
  toSpeak = null;
  if (what === 'prompt') {
    const text = [21, 22, 23].map(row => rowText(row, 1, 39)).join('. ') + '. item to change:';
    speak(text === lastPromptSpoken ? 'item to change:' : text);
    lastPromptSpoken = text;
  } else if (what === 'value-editor') {
    speak([20, 21, 22].map(row => rowText(row, 40)).filter(Boolean).join('. '));
  } else if (what === 'help-page') {
    // The help page is read as the lines of text it is.
    speak(rows.map(row => row.trim()).filter(Boolean));
  } else {
    // The report and the key prompt: the rows they changed.
    speak(rows.filter((row, i) => row !== spokenRows[i]).map(row => row.trim()).filter(Boolean).join('. '));
  }
}
