// What the page's parts share: the program's state as the page sees it,
// the page's elements, what the page keeps between visits, its notice line,
// and the wait for a new run.

export const state = {
  ready: false,     // the program's module has started: its calls can be made
  running: false,   // a run is under way (it has not ended)
  atPrompt: false,  // the program waits at its command prompt
  playing: false,   // the link the page was opened with plays
  viewKept: false,  // the next run brings back the view the last one left
};

export const byId = id => document.getElementById(id);

// What the page keeps between visits.
export const stored = {
  get(name) {
    try {
      return localStorage.getItem('talwern.' + name);
    } catch (error) {
      return null;
    }
  },
  set(name, value) {
    try {
      localStorage.setItem('talwern.' + name, value);
    } catch (error) {
      // Storage refused (a private window, a full disk): the page forgets.
    }
  },
};

// One line about what the page did or refused, below its tools.
export function tell(line) {
  byId('notice').textContent = line;
}

// After the end the program waits for the page to ask for a new run: any
// key, a tap on the screen, a button.
let restartWaiter = null;

export function restartRequested() {
  return new Promise(resolve => { restartWaiter = resolve; });
}

export function requestRestart() {
  if (restartWaiter === null) return;
  const resume = restartWaiter;
  restartWaiter = null;
  resume();
}
