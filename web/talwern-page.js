// The page's side of TALWERN in the browser: it shows the screen that the
// program's frames hand over, gives the keyboard events to the program's key
// table, plays its tones through Web Audio, and lets the program's waits
// (src/backends/web/web_host.cpp) give the page its turn.
'use strict';

var Module = (function () {
  const canvas = document.getElementById('screen');
  const box = document.getElementById('screen-box');
  const status = document.getElementById('status');
  const restartButton = document.getElementById('restart');
  const paletteChoice = document.getElementById('palette');
  const saveButton = document.getElementById('save');

  // --- the screen ------------------------------------------------------------

  // The screen's own pixels, one canvas pixel each, in the palette's
  // colours as the program hands them over.
  const plane = document.createElement('canvas');
  plane.width = 720;
  plane.height = 348;
  let shown = false;
  let planeWidth = 720;
  let planeHeight = 348;
  let repaint = false;

  function showPlane(colours, width, height, x, y, w, h) {
    if (width !== plane.width || height !== plane.height) {
      plane.width = width;
      plane.height = height;
    }
    planeWidth = width;
    planeHeight = height;
    plane.getContext('2d').putImageData(new ImageData(colours, width, height), 0, 0, x, y, w, h);
    shown = true;
    repaint = true;
  }

  // The canvas fills the largest 4:3 rectangle of its box.
  let deviceWidth = 1;
  let deviceHeight = 1;

  function placeCanvas() {
    const width = box.clientWidth;
    const height = box.clientHeight;
    let shownWidth = width;
    let shownHeight = Math.floor(width * 3 / 4);
    if (shownHeight > height) {
      shownHeight = height;
      shownWidth = Math.floor(height * 4 / 3);
    }
    canvas.style.width = shownWidth + 'px';
    canvas.style.height = shownHeight + 'px';
    canvas.style.left = Math.floor((width - shownWidth) / 2) + 'px';
    canvas.style.top = Math.floor((height - shownHeight) / 2) + 'px';
    const ratio = window.devicePixelRatio || 1;
    deviceWidth = Math.max(1, Math.round(shownWidth * ratio));
    deviceHeight = Math.max(1, Math.round(shownHeight * ratio));
    repaint = true;
  }

  let paints = 0;

  function present() {
    if (!repaint || !shown) return;
    repaint = false;
    paints++;
    const enlarged = deviceWidth >= planeWidth && deviceHeight >= planeHeight;
    // Enlarged, the canvas holds the screen by whole factors, without
    // smoothing, and the browser stretches it the rest of the way (less than
    // twice) with its linear filter, which leaves the inside of every pixel
    // its own colour. Made smaller, the better filter averages the lines it
    // cannot show whole instead of skipping them.
    const width = enlarged ? planeWidth * Math.floor(deviceWidth / planeWidth) : deviceWidth;
    const height = enlarged ? planeHeight * Math.floor(deviceHeight / planeHeight) : deviceHeight;
    if (canvas.width !== width || canvas.height !== height) {
      canvas.width = width;
      canvas.height = height;
    }
    const context = canvas.getContext('2d');
    context.imageSmoothingEnabled = !enlarged;
    context.imageSmoothingQuality = 'high';
    context.drawImage(plane, 0, 0, width, height);
  }

  // The monochrome adapter's cursor blinks every 16 frames of its 50 Hz.
  const cursorHalfPeriodMs = 160;
  // The times between the last frames, which tell (scripts/bench-web) how
  // responsive the page stayed.
  const frameTimes = [];
  let lastFrame = null;
  const paintIntervalMs = 40;
  let lastPaint = -Infinity;

  function animationFrame(time) {
    if (lastFrame !== null) frameTimes.push(time - lastFrame);
    if (frameTimes.length > 600) frameTimes.shift();
    lastFrame = time;
    // The screen is drawn anew at most every `paintIntervalMs`: a sweep
    // changes it in every frame, and drawing the canvas costs the sweep
    // time that it grows visibly enough without.
    if (ready && time - lastPaint >= paintIntervalMs) {
      Module._talwern_frame(Math.floor(time / cursorHalfPeriodMs) % 2 === 0 ? 1 : 0);
      if (repaint) {
        lastPaint = time;
      } else {
        // Nothing new to show since the program began to wait or ended:
        // the canvas shows the screen it waits or ended with (the page's
        // tests look for this).
        if (document.body.dataset.shown !== 'settled') document.body.dataset.shown = 'settled';
      }
      present();
    }
    requestAnimationFrame(animationFrame);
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

  // --- keys ---------------------------------------------------------------------

  // The character each key bears unshifted, where the browser tells it.
  let layoutMap = null;
  if (navigator.keyboard && navigator.keyboard.getLayoutMap) {
    navigator.keyboard.getLayoutMap().then(map => { layoutMap = map; }, () => {});
  }
  const altHeld = {left: false, right: false};
  let ready = false;
  let running = false;

  function onKeyDown(event) {
    startAudio();
    if (event.code === 'AltLeft') altHeld.left = true;
    if (event.code === 'AltRight') altHeld.right = true;
    if (!ready || event.isComposing) return;
    if (!running) {
      if (event.key === 'Enter') {
        event.preventDefault();
        requestRestart();
      }
      return;
    }
    const flags = (event.shiftKey ? 1 : 0) | (event.ctrlKey ? 2 : 0) | (event.altKey ? 4 : 0) |
        (event.getModifierState('AltGraph') ? 8 : 0) | (event.getModifierState('NumLock') ? 16 : 0) |
        (altHeld.right && !altHeld.left ? 32 : 0);
    const layoutKey = (layoutMap && layoutMap.get(event.code)) || '';
    const [code, key, layout] = programStrings(event.code, event.key, layoutKey);
    if (Module._talwern_key_down(code, key, layout, flags)) event.preventDefault();
  }

  function onKeyUp(event) {
    if (event.code === 'AltLeft') altHeld.left = false;
    if (event.code === 'AltRight') altHeld.right = false;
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
      }
      return new Promise(resolve => {
        keyWaiter = resolve;
        if (milliseconds > 0) setTimeout(resolve, milliseconds);
      });
    },
    keyPushed() {
      const resume = keyWaiter;
      keyWaiter = null;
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
    programState(isRunning) {
      running = isRunning !== 0;
      restartButton.hidden = running;
      status.textContent = running ? 'Running: click the screen and type.' :
                                     'The program has ended. Enter or “Start again” runs it anew.';
      document.body.dataset.program = running ? 'running' : 'ended';
      delete document.body.dataset.shown;
    },
    showPlane,
    tone,
    silence,
    handOver(bytes, kind) {
      if (kind === 'png') {
        const link = document.createElement('a');
        link.href = URL.createObjectURL(new Blob([bytes], {type: 'image/png'}));
        link.download = 'talwern.png';
        link.click();
        setTimeout(() => URL.revokeObjectURL(link.href), 1000);
      }
    },
    frameTimes,
    toneLog,
    shownRows: () => (shown ? planeHeight : 0),
    paints: () => paints,
  };

  // The palettes are the program's own, as the window's screenshots use them.
  function choosePalette() {
    if (ready) Module._talwern_set_palette(programStrings(paletteChoice.value)[0]);
  }

  canvas.addEventListener('keydown', onKeyDown);
  canvas.addEventListener('keyup', onKeyUp);
  canvas.addEventListener('blur', () => { altHeld.left = altHeld.right = false; });
  canvas.addEventListener('pointerdown', () => { canvas.focus(); startAudio(); });
  restartButton.addEventListener('click', () => { requestRestart(); canvas.focus(); });
  paletteChoice.addEventListener('change', () => { choosePalette(); canvas.focus(); });
  saveButton.addEventListener('click', () => {
    if (ready) Module._talwern_save_png();
    canvas.focus();
  });
  window.addEventListener('resize', placeCanvas);
  placeCanvas();
  canvas.focus();
  requestAnimationFrame(animationFrame);

  return {
    talwernPage: page,
    onRuntimeInitialized() {
      ready = true;
      choosePalette();
    },
    print(text) { console.log(text); },
    printErr(text) { console.warn(text); },
  };
})();
