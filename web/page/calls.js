// The calls from the program (src/backends/web/page_calls.cpp), as
// Module.talwernPage: its waits, which give the page its turn, what it
// shows, and what it tells of its runs. The page's tests and
// scripts/bench-web read the page's state here too.
import {restartRequested, state} from './state.js';
import {linkDone, linkMade} from './link.js';
import * as mirror from './mirror.js';
import {showValues, updateCommands} from './keys.js';
import {navigation, passingLine, showBox} from './pointing.js';
import * as screen from './screen.js';
import {silence, tone, toneLog} from './tones.js';
import {showRestart, showStatus} from './tools.js';

// A task of its own for each turn: unlike a timer, a message is not held
// back when timers nest, nor in a tab in the background.
const channel = new MessageChannel();
const turns = [];
channel.port1.onmessage = () => turns.shift()();

let keyWaiter = null;

const activityLines = {
  'prompt': 'At the prompt: type a command word and Enter, or press its button.',
  'value-editor': 'Type the new value and Enter; Enter alone keeps the old one.',
  'sweep': 'Sweeping: any key stops it.',
  'help-page': 'The help page: any key goes back.',
};
let endedHow = '';
// Said before the status's line from the link's end until the user's first
// command after the prompt that follows it.
let afterLink = '';
let promptAfterLink = false;

function status(line) {
  showStatus(afterLink + line);
}

function activity(name, entered) {
  // What the program is busy with, for the page's style and its tests.
  if (entered) {
    document.body.dataset.activity = name;
  } else if (document.body.dataset.activity === name) {
    delete document.body.dataset.activity;
  }
  if (name === 'prompt' && !entered) {
    state.atPrompt = false;
    updateCommands();
    if (promptAfterLink) afterLink = '';
  }
  if (!entered) return;
  mirror.announceNext(name);
  if (name === 'key-prompt') {
    showStatus(`${endedHow}. The program is ending: press any key.`);
  } else if (!state.playing) {
    status(activityLines[name]);
  }
}

export const page = {
  nextTask() {
    return new Promise(resolve => {
      turns.push(resolve);
      channel.port2.postMessage(0);
    });
  },
  keyOrTimeout(milliseconds) {
    // The page tells (for its tests, too) when the program waits for a key.
    if (milliseconds === 0) {
      document.body.dataset.waiting = 'key';
      delete document.body.dataset.shown;
      mirror.waiting(true);
    }
    return new Promise(resolve => {
      keyWaiter = resolve;
      if (milliseconds > 0) setTimeout(resolve, milliseconds);
    });
  },
  keyPushed() {
    const resume = keyWaiter;
    keyWaiter = null;
    mirror.waiting(false);
    delete document.body.dataset.waiting;
    delete document.body.dataset.shown;
    if (resume) resume();
  },
  sleep(milliseconds) {
    return new Promise(resolve => setTimeout(resolve, milliseconds));
  },
  restartRequested,
  runStarted() {
    state.running = true;
    endedHow = '';
    showRestart();
    showStatus(state.playing ? 'Playing the link…' : 'Starting…');
    document.body.dataset.program = 'running';
    delete document.body.dataset.shown;
  },
  atPrompt(view) {
    state.atPrompt = true;
    document.body.dataset.activity = 'prompt';
    showValues(view);
    updateCommands();
    mirror.announceNext('prompt');
    if (afterLink !== '') promptAfterLink = true;
    if (!state.playing) status(activityLines.prompt);
  },
  activity,
  ended(how) {
    endedHow = how;
  },
  runOver() {
    afterLink = '';
    state.running = false;
    state.atPrompt = false;
    updateCommands();
    showRestart();
    showStatus(`${endedHow}. Any key or a tap on the screen starts it again.`);
    document.body.dataset.program = 'ended';
    delete document.body.dataset.shown;
  },
  linkDone(why) {
    linkDone(why);
    afterLink = why === '' ? 'The link has played. ' : '';
    promptAfterLink = false;
    const now = document.body.dataset.activity;
    if (state.running && activityLines[now]) status(activityLines[now]);
  },
  showBox,
  navigation,
  passingLine,
  showPlane: screen.showPlane,
  showRows: mirror.showRows,
  tone,
  silence,
  handOver(bytes, kind) {
    const download = (type, name) => {
      const link = document.createElement('a');
      link.href = URL.createObjectURL(new Blob([bytes], {type}));
      link.download = name;
      link.click();
      setTimeout(() => URL.revokeObjectURL(link.href), 1000);
    };
    if (kind === 'png') {
      download('image/png', 'talwern.png');
    } else if (kind === 'movie') {
      download('image/apng', 'talwern-movie.png');
    } else if (kind === 'poster') {
      download('image/png', 'talwern-poster.png');
    } else if (kind === 'link' || kind === 'view-link') {
      linkMade(bytes, kind === 'view-link');
    }
  },
  frameTimes: screen.frameTimes,
  toneLog,
  shownRows: screen.shownRows,
  startedMs: screen.startedAt,
  paints: screen.paintCount,
  placed: screen.placedState,
};

