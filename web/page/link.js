// The session as a link. It travels in the address's fragment, #keys= and
// a talwern-replay key script, its bytes percent-encoded: opening the
// address plays it at the start of the run.
import {byId, state, tell} from './state.js';
import {updateCommands} from './keys.js';
import * as program from './program.js';

const linkBox = byId('link-box');
const linkText = byId('link-text');
const linkPrefix = '#keys=';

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

// The program's recording of the session so far, handed over as a link.
export function linkMade(bytes) {
  const address = location.href.split('#')[0] + linkPrefix + encodeScript(bytes);
  history.replaceState(null, '', address);
  linkBox.hidden = false;
  linkText.value = address;
  const copied = navigator.clipboard && navigator.clipboard.writeText ?
      navigator.clipboard.writeText(address).then(() => true, () => false) : Promise.resolve(false);
  copied.then(done => tell(done ? 'The link to this session is in the address bar and on the clipboard.' :
                                  'The link to this session is in the address bar and below.'));
}

// The link the page was opened with goes to the program before it runs.
export function offerLink() {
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
  if (location.hash.startsWith(linkPrefix)) location.reload();
});

// The link has played to its end (`why` empty), or stopped, and why.
export function linkDone(why) {
  state.playing = false;
  document.body.dataset.link = why === '' ? 'played' : 'stopped';
  tell(why === '' ? 'The link has played.' : `The link stopped: ${why}.`);
  updateCommands();
}
