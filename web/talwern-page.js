// The page's side of TALWERN in the browser: it shows the screen that the
// program's frames hand over and mirrors its text rows, gives the keyboard
// events, the key strip and the command buttons to the program's key table,
// plays its tones through Web Audio, shares the session as a link, and lets
// the program's waits (src/backends/web/) give the page its turn.
'use strict';

var Module = (function () {
  const byId = id => document.getElementById(id);
  const canvas = byId('screen');
  const box = byId('screen-box');
  const typing = byId('typing');
  const status = byId('status');
  const notice = byId('notice');
  const focusState = byId('focus-state');
  const paletteChoice = byId('palette');
  const strip = byId('strip');
  const stripToggle = byId('strip-toggle');
  const mirror = byId('mirror');
  const spoken = byId('spoken');
  const stopAsk = byId('stop-ask');
  const linkBox = byId('link-box');
  const linkText = byId('link-text');

  // What the page keeps between visits.
  const stored = {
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
  function tell(line) {
    notice.textContent = line;
  }

  // --- the screen ------------------------------------------------------------

  // The screen's own pixels, one canvas pixel each, in the palette's
  // colours as the program hands them over.
  const plane = document.createElement('canvas');
  plane.width = 720;
  plane.height = 348;
  let shown = false;
  let repaint = false;

  function showPlane(colours, width, height, x, y, w, h) {
    const resized = width !== plane.width || height !== plane.height;
    if (resized) {
      plane.width = width;
      plane.height = height;
    }
    plane.getContext('2d').putImageData(new ImageData(colours, width, height), 0, 0, x, y, w, h);
    shown = true;
    repaint = true;
    if (resized) placeCanvas();
  }

  // How the picture of 720 x `rows` pixels fills the box: the program's
  // placement, as the window's (talwern_place_picture says what it gives).
  function placement(deviceWidth, deviceHeight, rows) {
    const at = Module._talwern_place_picture(deviceWidth, deviceHeight, rows) >> 2;
    const [width, height, canvasWidth, canvasHeight, blocks, averaged] = Module.HEAP32.subarray(at, at + 6);
    return {width, height, canvasWidth, canvasHeight, blocks: blocks !== 0, averaged: averaged !== 0};
  }

  let placed = null;

  function placeCanvas() {
    if (!ready) return;
    const ratio = window.devicePixelRatio || 1;
    placed = placement(Math.floor(box.clientWidth * ratio), Math.floor(box.clientHeight * ratio), plane.height);
    const width = placed.width / ratio;
    const height = placed.height / ratio;
    for (const element of [canvas, typing]) {
      element.style.width = width + 'px';
      element.style.height = height + 'px';
      element.style.left = Math.floor((box.clientWidth - width) / 2) + 'px';
      element.style.top = Math.floor((box.clientHeight - height) / 2) + 'px';
    }
    canvas.dataset.scaling = placed.blocks ? 'blocks' : 'sharp';
    repaint = true;
  }

  let paints = 0;

  function present() {
    if (!repaint || !shown || placed === null) return;
    repaint = false;
    paints++;
    if (canvas.width !== placed.canvasWidth || canvas.height !== placed.canvasHeight) {
      canvas.width = placed.canvasWidth;
      canvas.height = placed.canvasHeight;
    }
    const context = canvas.getContext('2d');
    context.imageSmoothingEnabled = placed.averaged;
    context.imageSmoothingQuality = 'high';
    context.drawImage(plane, 0, 0, canvas.width, canvas.height);
  }

  // The times between the last frames, which tell (scripts/bench-web) how
  // responsive the page stayed.
  const frameTimes = [];
  let lastFrame = null;
  const paintIntervalMs = 40;
  let lastPaint = -Infinity;
  // When the screen first showed the program waiting for a key, from the
  // page's start (scripts/bench-web reports it).
  let startedMs = null;

  function animationFrame(time) {
    if (lastFrame !== null) frameTimes.push(time - lastFrame);
    if (frameTimes.length > 600) frameTimes.shift();
    lastFrame = time;
    // The screen is drawn anew at most every `paintIntervalMs`: a sweep
    // changes it in every frame, and drawing the canvas costs the sweep
    // time that it grows visibly enough without.
    if (ready && time - lastPaint >= paintIntervalMs) {
      Module._talwern_frame(time);
      if (repaint) {
        lastPaint = time;
      } else {
        // Nothing new to show since the program began to wait or ended:
        // the canvas shows the screen it waits or ended with (the page's
        // tests look for this).
        if (document.body.dataset.shown !== 'settled') document.body.dataset.shown = 'settled';
        if (startedMs === null && document.body.dataset.waiting === 'key') startedMs = performance.now();
        if (waitAnnounced) {
          waitAnnounced = false;
          announceAtWait();
        }
      }
      present();
    }
    requestAnimationFrame(animationFrame);
  }

  // --- the screen as text ---------------------------------------------------

  // The 25 rows, as the program last wrote their cells; announced to a
  // screen reader when the program comes to a new stage and waits.
  let rows = [];

  function showRows(text) {
    mirror.textContent = text;
    rows = text.split('\n').slice(0, 25);
  }

  const rowText = (row, first = 1, last = 80) => (rows[row - 1] || '').slice(first - 1, last).trim();
  let spokenRows = [];
  let lastPromptSpoken = '';
  let toSpeak = null;  // what the next wait for a key announces
  let waitAnnounced = false;  // the program waits, and the screen will show where

  function speak(text) {
    spoken.textContent = text;
    spokenRows = rows.slice();
  }

  // At the program's wait for a key, once the screen shows what it waits
  // with.
  function announceAtWait() {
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
      speak(rows.map(row => row.trim()).filter(Boolean).join('. '));
    } else {
      // The report and the key prompt: the rows they changed.
      speak(rows.filter((row, i) => row !== spokenRows[i]).map(row => row.trim()).filter(Boolean).join('. '));
    }
  }

  // --- calls into the program -------------------------------------------------------

  // The program is called straight through its exports: while it waits,
  // emscripten's ccall would hand back a promise of the result instead of
  // the result. Strings go through a buffer of the program's memory, each in
  // a slot of its own (a key's names are short; longer ones are cut).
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

  // --- keys ---------------------------------------------------------------------

  // The character each key bears unshifted, where the browser tells it.
  let layoutMap = null;
  if (navigator.keyboard && navigator.keyboard.getLayoutMap) {
    navigator.keyboard.getLayoutMap().then(map => { layoutMap = map; }, () => {});
  }
  const altHeld = {left: false, right: false};
  let ready = false;
  let running = false;

  // One press as a physical key makes it: the keyboard's events and the
  // key strip's keys both come here, and the PC key table decides what the
  // program gets. Returns whether the press was the program's.
  function press({code, key, shift = false, ctrl = false, alt = false, altGraph = false, numLock = false}) {
    if (!ready) return false;
    const flags = (shift ? 1 : 0) | (ctrl ? 2 : 0) | (alt ? 4 : 0) | (altGraph ? 8 : 0) | (numLock ? 16 : 0) |
        (altHeld.right && !altHeld.left ? 32 : 0);
    const layoutKey = (layoutMap && layoutMap.get(code)) || '';
    const [codeText, keyText, layoutText] = programStrings(code, key, layoutKey);
    return Module._talwern_key_down(codeText, keyText, layoutText, flags) !== 0;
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
    if (!ready || event.isComposing || isBrowserKey(event) || isLeaveKey(event)) return;
    if (!running) {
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
    if (!ready || !running) return;
    // Alt let go after a code on the keypad: its character (Alt, 1, 3, 0 is é).
    if (Module._talwern_key_up(programStrings(event.code)[0]) !== 0) event.preventDefault();
  }

  // Text typed as keys: a paste, or what an input method composed.
  function typeText(text) {
    if (!ready || !running || text === '') return;
    const refused = withProgramText(new TextEncoder().encode(text), at => Module._talwern_paste(at));
    if (refused !== 0) {
      tell(`Not typed: «${String.fromCodePoint(refused)}» is not a character of the PC's; nothing of the text went in.`);
    }
  }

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
    if (!running) {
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

  // --- command buttons ----------------------------------------------------------------

  const commandButtons = Array.from(document.querySelectorAll('#commands button[data-word]'));
  let atPrompt = false;
  let playing = false;

  // A word typed at the prompt as the user would type it: the line the
  // user may have begun is erased first (Esc), then the word and Enter.
  function typeWord(word) {
    press({code: 'Escape', key: 'Escape'});
    for (const c of word) press({code: 'Key' + c.toUpperCase(), key: c});
    press({code: 'Enter', key: 'Enter'});
  }

  function updateCommands() {
    const enabled = running && atPrompt && !playing;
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
    if (atPrompt) typeWord('stop');
  });
  byId('stop-no').addEventListener('click', () => { stopAsk.hidden = true; });

  // The values as the program holds them at the prompt: a double as the
  // shortest decimal that reads back as it, an integer as it is.
  function showValues(view) {
    for (const output of document.querySelectorAll('#commands output[data-value]'))
      output.textContent = String(view[output.dataset.value]);
  }

  // --- tones ------------------------------------------------------------------------

  // Browsers let a page make sound only after the user did something on it:
  // audio starts with the first key.
  let audio = null;
  let audioOffset = 0;  // audio time minus page time, in seconds
  const sounding = new Set();
  // A little behind the program's clock, so that a tone that starts at the
  // next player period is not already late when it reaches the audio.
  const audioLagS = 0.02;

  function startAudio() {
    if (audio === null) {
      try {
        audio = new AudioContext();
      } catch (error) {
        audio = false;
        return;
      }
    }
    if (audio && audio.state === 'suspended') audio.resume().catch(() => {});
  }

  function audioTime(pageMs) {
    if (sounding.size === 0) audioOffset = audio.currentTime - performance.now() / 1000 + audioLagS;
    return pageMs / 1000 + audioOffset;
  }

  const toneLog = [];

  function tone(startMs, endMs, frequency) {
    toneLog.push(frequency);
    if (toneLog.length > 100) toneLog.shift();
    if (!audio || audio.state !== 'running') return;
    const start = Math.max(audioTime(startMs), audio.currentTime);
    const end = audioTime(endMs);
    if (end <= start) return;
    const oscillator = audio.createOscillator();
    oscillator.type = 'square';
    oscillator.frequency.value = frequency;
    const gain = audio.createGain();
    gain.gain.value = 0.15;
    oscillator.connect(gain).connect(audio.destination);
    oscillator.onended = () => sounding.delete(oscillator);
    sounding.add(oscillator);
    oscillator.start(start);
    oscillator.stop(end);
  }

  function silence() {
    for (const oscillator of sounding) oscillator.stop();
    sounding.clear();
  }

  // --- what the program is doing -------------------------------------------------------

  const activityLines = {
    'prompt': 'At the prompt: type a command word and Enter, or press its button.',
    'value-editor': 'Type the new value and Enter; Enter alone keeps the old one.',
    'sweep': 'Sweeping: any key stops it.',
    'help-page': 'The help page: any key goes back.',
  };
  let endedHow = '';

  function showStatus(line) {
    status.textContent = line;
  }

  function activity(name, entered) {
    // What the program is busy with, for the page's style and its tests.
    if (entered) {
      document.body.dataset.activity = name;
    } else if (document.body.dataset.activity === name) {
      delete document.body.dataset.activity;
    }
    if (name === 'prompt' && !entered) {
      atPrompt = false;
      updateCommands();
    }
    if (!entered) return;
    toSpeak = name;
    if (name === 'key-prompt') {
      showStatus(`${endedHow}. The program is ending: press any key.`);
    } else if (!playing) {
      showStatus(activityLines[name]);
    }
  }

  // --- the link ----------------------------------------------------------------------

  // The session travels in the address's fragment, #keys= and a
  // talwern-replay key script, its bytes percent-encoded: opening the
  // address plays it at the start of the run.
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

  function makeLink() {
    if (ready) Module._talwern_make_link();
  }

  function linkMade(bytes) {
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
  function offerLink() {
    if (!location.hash.startsWith(linkPrefix)) return;
    const bytes = decodeScript(location.hash.slice(linkPrefix.length));
    const refusal = bytes === null ? 'it is not percent-encoded text' :
        Module.UTF8ToString(withProgramText(bytes, (at, size) => Module._talwern_play_link(at, size)));
    if (refusal !== '') {
      tell(`The link is not a key script (${refusal}); the program starts without it.`);
      return;
    }
    if (bytes.length > 0) playing = true;
  }

  // Another link pasted into the address bar of this page: open it anew.
  window.addEventListener('hashchange', () => {
    if (location.hash.startsWith(linkPrefix)) location.reload();
  });

  function linkDone(why) {
    playing = false;
    document.body.dataset.link = why === '' ? 'played' : 'stopped';
    tell(why === '' ? 'The link has played.' : `The link stopped: ${why}.`);
    updateCommands();
  }

  // --- the program's turns -----------------------------------------------------------

  // A task of its own for each turn: unlike a timer, a message is not held
  // back when timers nest, nor in a tab in the background.
  const channel = new MessageChannel();
  const turns = [];
  channel.port1.onmessage = () => turns.shift()();

  let keyWaiter = null;
  let restartWaiter = null;

  function requestRestart() {
    if (restartWaiter === null) return;
    const resume = restartWaiter;
    restartWaiter = null;
    resume();
  }

  const page = {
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
        waitAnnounced = true;
      }
      return new Promise(resolve => {
        keyWaiter = resolve;
        if (milliseconds > 0) setTimeout(resolve, milliseconds);
      });
    },
    keyPushed() {
      const resume = keyWaiter;
      keyWaiter = null;
      waitAnnounced = false;
      delete document.body.dataset.waiting;
      delete document.body.dataset.shown;
      if (resume) resume();
    },
    sleep(milliseconds) {
      return new Promise(resolve => setTimeout(resolve, milliseconds));
    },
    restartRequested() {
      return new Promise(resolve => { restartWaiter = resolve; });
    },
    runStarted() {
      running = true;
      endedHow = '';
      restartButton.hidden = true;
      freshButton.hidden = true;
      showStatus(playing ? 'Playing the link…' : 'Starting…');
      document.body.dataset.program = 'running';
      delete document.body.dataset.shown;
    },
    atPrompt(view) {
      atPrompt = true;
      document.body.dataset.activity = 'prompt';
      showValues(view);
      updateCommands();
      toSpeak = 'prompt';
      if (!playing) showStatus(activityLines.prompt);
    },
    activity,
    ended(how) {
      endedHow = how;
    },
    runOver() {
      running = false;
      atPrompt = false;
      updateCommands();
      restartButton.hidden = false;
      freshButton.hidden = !viewKept;
      showStatus(`${endedHow}. Any key or a tap on the screen starts it again.`);
      document.body.dataset.program = 'ended';
      delete document.body.dataset.shown;
    },
    linkDone,
    showBox,
    navigation,
    passingLine,
    showPlane,
    showRows,
    tone,
    silence,
    handOver(bytes, kind) {
      if (kind === 'png') {
        const link = document.createElement('a');
        link.href = URL.createObjectURL(new Blob([bytes], {type: 'image/png'}));
        link.download = 'talwern.png';
        link.click();
        setTimeout(() => URL.revokeObjectURL(link.href), 1000);
      } else if (kind === 'link') {
        linkMade(bytes);
      }
    },
    frameTimes,
    toneLog,
    shownRows: () => (shown ? plane.height : 0),
    startedMs: () => startedMs,
    paints: () => paints,
  };

  // The palettes are the program's own, as the window's screenshots use
  // them, and so are their names; the one kept is chosen again.
  function offerPalettes() {
    const names = Module.UTF8ToString(Module._talwern_palette_names()).split('\n').filter(name => name);
    paletteChoice.replaceChildren(...names.map(name => new Option(name, name)));
    const kept = stored.get('palette');
    if (kept && names.includes(kept)) paletteChoice.value = kept;
    choosePalette();
  }

  function choosePalette() {
    stored.set('palette', paletteChoice.value);
    if (ready) Module._talwern_set_palette(programStrings(paletteChoice.value)[0]);
  }

  // --- pointing ------------------------------------------------------------------------

  // Gestures over the screen go to the navigation core (src/host_common/
  // pointing), which types what they mean; the page draws the box it says.
  const boxShown = byId('box');
  // A mouse button as the core numbers them: left, right, middle, back,
  // forward, by the DOM's number (left, middle, right, back, forward).
  const coreButton = [0, 2, 1, 3, 4];
  const touches = new Map();  // the fingers down, by pointer id
  let pinch = null;
  let pressed = null;  // the button and the point of the press being dragged
  let menuTaken = false;

  // The pixel of the screen's plane under a point of the page.
  function planePoint(event) {
    const rect = canvas.getBoundingClientRect();
    return {x: Math.floor((event.clientX - rect.left) / rect.width * plane.width),
            y: Math.floor((event.clientY - rect.top) / rect.height * plane.height)};
  }

  // 0 pressed, 1 moved, 2 released, 3 the wheel; true where the point is on the plot.
  function pointer(kind, button, point, amount = 0) {
    if (!ready) return false;
    return Module._talwern_pointer(kind, button, point.x, point.y, amount) !== 0;
  }

  function showBox(shown) {
    boxShown.hidden = shown === null;
    if (shown === null) return;
    const scaleX = canvas.clientWidth / 720;
    const scaleY = canvas.clientHeight / plane.height;
    boxShown.style.left = canvas.offsetLeft + shown.left * scaleX + 'px';
    boxShown.style.top = canvas.offsetTop + shown.top * scaleY + 'px';
    boxShown.style.width = (shown.right - shown.left + 1) * scaleX + 'px';
    boxShown.style.height = (shown.bottom - shown.top + 1) * scaleY + 'px';
  }

  const fingersApart = () => {
    const [a, b] = Array.from(touches.values());
    return Math.hypot(a.clientX - b.clientX, a.clientY - b.clientY);
  };

  typing.addEventListener('pointerdown', event => {
    startAudio();
    if (!running) {
      requestRestart();
      return;
    }
    if (event.pointerType === 'touch') {
      touches.set(event.pointerId, event);
      if (touches.size === 2) {
        // A second finger makes the drag a pinch: the drag is let go where
        // it began, which zooms nothing.
        if (pressed) pointer(2, 0, pressed.point);
        pressed = null;
        pinch = {apart: fingersApart()};
        return;
      }
      if (touches.size > 2) return;
    }
    const button = event.pointerType === 'mouse' ? coreButton[event.button] : 0;
    if (button === undefined) return;
    const point = planePoint(event);
    const onPlot = pointer(0, button, point);
    if (button === 1) menuTaken = onPlot;
    if (button === 0) {
      pressed = {point};
      typing.setPointerCapture(event.pointerId);
    }
  });
  typing.addEventListener('pointermove', event => {
    if (touches.has(event.pointerId)) touches.set(event.pointerId, event);
    if (pressed) pointer(1, 0, planePoint(event));
  });
  function pointerUp(event) {
    if (pinch && touches.size === 2) {
      // Fingers apart by a quarter more zoom in at their middle; a quarter
      // less zoom out.
      const ratio = fingersApart() / pinch.apart;
      const [a, b] = Array.from(touches.values());
      const middle = planePoint({clientX: (a.clientX + b.clientX) / 2, clientY: (a.clientY + b.clientY) / 2});
      if (ratio > 1.25 || ratio < 0.8) pointer(3, 0, middle, ratio > 1 ? 1 : -1);
      pinch = null;
    }
    touches.delete(event.pointerId);
    if (event.pointerType === 'mouse' && event.button !== 0) {
      // The mouse's back and forward buttons are the screen's, not the
      // browser's history.
      if (event.button === 3 || event.button === 4) event.preventDefault();
      return;
    }
    if (!pressed) return;
    const point = event.type === 'pointercancel' ? pressed.point : planePoint(event);
    pressed = null;
    pointer(2, 0, point);
  }
  typing.addEventListener('pointerup', pointerUp);
  typing.addEventListener('pointercancel', pointerUp);
  typing.addEventListener('mouseup', event => {
    if (event.button === 3 || event.button === 4) event.preventDefault();
  });
  typing.addEventListener('contextmenu', event => {
    // Over the plot the right button goes back; elsewhere on the screen the
    // browser's menu offers to paste.
    if (menuTaken) event.preventDefault();
    menuTaken = false;
  });
  typing.addEventListener('wheel', event => {
    if (event.deltaY === 0 || !running) return;
    if (pointer(3, 0, planePoint(event), event.deltaY < 0 ? 1 : -1)) event.preventDefault();
  }, {passive: false});

  const backButton = byId('back');
  const forwardButton = byId('forward');
  const homeButton = byId('home');
  let viewKept = false;

  function navigation(state) {
    backButton.disabled = !state.back;
    forwardButton.disabled = !state.forward;
    homeButton.disabled = !state.acts;
    viewKept = state.kept;
    freshButton.hidden = running || !viewKept;
  }
  for (const [button, where] of [[backButton, -1], [forwardButton, 1], [homeButton, 0]]) {
    button.addEventListener('click', () => {
      if (ready) Module._talwern_navigate(where);
    });
  }

  // A line from the navigation core (a zoom refused, why the run ended),
  // shown for a while.
  let passingTimer = null;

  function passingLine(line) {
    tell(line);
    clearTimeout(passingTimer);
    passingTimer = setTimeout(() => {
      if (notice.textContent === line) tell('');
    }, 4000);
  }

  // --- focus, fullscreen ----------------------------------------------------------------

  const touchFirst = window.matchMedia('(pointer: coarse)').matches;

  function showFocus() {
    const focused = document.activeElement === typing;
    document.body.classList.toggle('typing', focused);
    focusState.textContent = focused ? 'Typing goes to the screen; Shift+Tab leaves it.' :
        touchFirst ? 'Type on the key strip, or tap the screen and type on a keyboard.' :
                     'Click the screen to type.';
  }

  typing.addEventListener('keydown', onKeyDown);
  typing.addEventListener('keyup', onKeyUp);
  typing.addEventListener('focus', showFocus);
  typing.addEventListener('blur', () => {
    altHeld.left = altHeld.right = false;
    showFocus();
  });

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
    if (ready) Module._talwern_start_fresh();
    requestRestart();
  });
  byId('tools').prepend(restartButton, freshButton);

  // A click on a tool leaves the keyboard where it was.
  for (const button of byId('tools').querySelectorAll('button'))
    button.addEventListener('mousedown', event => event.preventDefault());
  paletteChoice.addEventListener('change', choosePalette);
  byId('save').addEventListener('click', () => {
    if (ready) Module._talwern_save_png();
  });
  byId('link').addEventListener('click', makeLink);
  stripToggle.addEventListener('click', () => showStrip(strip.hidden));
  buildStrip();
  const keptStrip = stored.get('strip');
  showStrip(keptStrip === null ? touchFirst : keptStrip === 'on');
  new ResizeObserver(placeCanvas).observe(box);
  window.addEventListener('resize', placeCanvas);
  placeCanvas();
  updateCommands();
  if (!touchFirst) typing.focus();
  showFocus();
  requestAnimationFrame(animationFrame);

  // Offline once loaded: the service worker keeps the page's files.
  if ('serviceWorker' in navigator) {
    navigator.serviceWorker.register('talwern-sw.js').catch(error => console.warn('no service worker:', error.message));
  }

  return {
    talwernPage: page,
    onRuntimeInitialized() {
      ready = true;
      offerPalettes();
      placeCanvas();
      offerLink();
    },
    print(text) { console.log(text); },
    printErr(text) { console.warn(text); },
  };
})();
