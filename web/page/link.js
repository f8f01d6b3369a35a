// The view or the session as a link. It travels in the address's
// fragment, #keys= and a talwern-replay key script, its bytes
// percent-encoded: opening the address plays it at the start of the run.
// The short link types the view's parameters and go; the session's replays
// every key as it was typed, one choice away. A reload keeps the history
// of views and the view in the tab's session storage instead.
import {byId, state, tell} from './state.js';
import {updateCommands} from './keys.js';
import * as program from './program.js';

const linkBox = byId('link-box');
const linkText = byId('link-text');
const linkPrefix = '#keys=';
const linkLabel = linkBox.querySelector('label');

// The two links, the one shown pressed.
function linkChoice(id, text, make) {
  const button = document.createElement('button');
  button.id = id;
  button.type = 'button';
  button.textContent = text;
  button.setAttribute('aria-pressed', 'false');
  button.addEventListener('mousedown', event => event.preventDefault());
  button.addEventListener('click', make);
  linkBox.append(button);
  return button;
}
const viewChoice = linkChoice('link-view', 'Short view link', program.makeViewLink);
const sessionChoice = linkChoice('link-session', 'Exact session link', program.makeLink);

function encodeScript(bytes) {
  let text = '';
  for (const byte of bytes) {
    const c = String.fromCharCode(byte);
    text += /[A-Za-z0-9._~!$'()*+,;:@/?-]/.test(c) ? c : '%' + byte.toString(16).toUpperCase().padStart(2, '0');
  }
  return text;
}

// The bytes of the fragment, or null when it is not percent-encoded bytes.
function decodeScript(text) {
  const bytes = [];
  for (let i = 0; i < text.length; i++) {
    if (text[i] === '%') {
      const byte = parseInt(text.slice(i + 1, i + 3), 16);
      if (!/^[0-9A-Fa-f]{2}$/.test(text.slice(i + 1, i + 3))) return null;
      bytes.push(byte);
      i += 2;
    } else {
      const code = text.charCodeAt(i);
      if (code > 126) return null;
      bytes.push(code);
    }
  }
  return new Uint8Array(bytes);
}

// A link handed over by the program: the view's keys (`view` true; none
// before the first prompt, and then the session's instead) or its
// recording of the session so far.
export function linkMade(bytes, view) {
  if (view && bytes.length === 0) {
    program.makeLink();
    return;
  }
  const what = view ? 'this view' : 'this session';
  const address = location.href.split('#')[0] + linkPrefix + encodeScript(bytes);
  history.replaceState(null, '', address);
  linkBox.hidden = false;
  linkLabel.textContent = `The link to ${what}:`;
  linkText.value = address;
  viewChoice.setAttribute('aria-pressed', String(view));
  sessionChoice.setAttribute('aria-pressed', String(!view));
  document.body.dataset.linkKind = view ? 'view' : 'session';
  const copied = navigator.clipboard && navigator.clipboard.writeText ?
      navigator.clipboard.writeText(address).then(() => true, () => false) : Promise.resolve(false);
  copied.then(done => tell(done ? `The link to ${what} is in the address bar and on the clipboard.` :
                                  `The link to ${what} is in the address bar and below.`));
}

// What a reload keeps: the address it was made at and the program's text
// of the views (talwern_kept_views).
const keptName = 'talwern.views';
let keeping = true;

function keepViews() {
  if (!keeping || !state.ready) return;
  try {
    sessionStorage.setItem(keptName, JSON.stringify({hash: location.hash, views: program.keptViews()}));
  } catch (error) {
    // Storage refused: a reload starts afresh.
  }
}
window.addEventListener('pagehide', keepViews);
document.addEventListener('visibilitychange', () => {
  if (document.visibilityState === 'hidden') keepViews();
});

// The views kept by the page before a reload of this same address, or null.
function keptByReload() {
  const navigation = performance.getEntriesByType('navigation')[0];
  if (!navigation || navigation.type !== 'reload') return null;
  try {
    const kept = JSON.parse(sessionStorage.getItem(keptName));
    return kept && kept.hash === location.hash && typeof kept.views === 'string' ? kept.views : null;
  } catch (error) {
    return null;
  }
}

// The link the page was opened with goes to the program before it runs.
export function offerLink() {
  // A reload takes up the views where the page left them, the link's too.
  const kept = keptByReload();
  if (kept !== null) {
    program.takeUpViews(kept);
    return;
  }
  if (!location.hash.startsWith(linkPrefix)) return;
  const bytes = decodeScript(location.hash.slice(linkPrefix.length));
  const refusal = bytes === null ? 'it is not percent-encoded text' : program.playLink(bytes);
  if (refusal !== '') {
    tell(`The link is not a key script (${refusal}); the program starts without it.`);
    return;
  }
  if (bytes.length > 0) state.playing = true;
}

// Another link pasted into the address bar of this page: open it anew.
window.addEventListener('hashchange', () => {
  if (!location.hash.startsWith(linkPrefix)) return;
  keeping = false;
  try {
    sessionStorage.removeItem(keptName);
  } catch (error) {
    // Nothing was kept.
  }
  location.reload();
});

// The link has played to its end (`why` empty), or stopped, and why.
export function linkDone(why) {
  state.playing = false;
  document.body.dataset.link = why === '' ? 'played' : 'stopped';
  tell(why === '' ? 'The link has played.' : `The link stopped: ${why}.`);
  updateCommands();
}
