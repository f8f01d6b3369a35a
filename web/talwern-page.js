// The page's side of TALWERN in the browser: it shows the screen that the
// program's frames hand over, gives the keyboard events to the program's key
// table, plays its tones through Web Audio, and lets the program's waits
// (src/host/web/web_host.cpp) give the page its turn.
'use strict';

var Module = (function () {
  const canvas = document.getElementById('screen');
  const box = document.getElementById('screen-box');
  const status = document.getElementById('status');
  const restartButton = document.getElementById('restart');
  const paletteChoice = document.getElementById('palette');
  const saveButton = document.getElementById('save');

  // --- the screen ------------------------------------------------------------

  // The screen's own pixels, one canvas pixel each, in the palette's colours.
  const plane = document.createElement('canvas');
  // The same enlarged by whole factors without smoothing, so that the last
  // step to the shown size, which smooths, only softens the edges of pixels
  // and never loses a line when the screen is shown small.
  const prescaled = document.createElement('canvas');
  let lit = null;
  let planeWidth = 720;
  let planeHeight = 348;
  let palette = null;  // [lit rgb, dark rgb]
  let repaint = false;

  function paintPlane() {
    if (lit === null || palette === null) return;
    plane.width = planeWidth;
    plane.height = planeHeight;
    const context = plane.getContext('2d');
    const image = context.createImageData(planeWidth, planeHeight);
    const pixels = image.data;
    const [on, off] = palette;
    for (let i = 0, j = 0; i < lit.length; i++, j += 4) {
      const colour = lit[i] ? on : off;
      pixels[j] = colour[0];
      pixels[j + 1] = colour[1];
      pixels[j + 2] = colour[2];
      pixels[j + 3] = 255;
    }
    context.putImageData(image, 0, 0);
    repaint = true;
  }

  // The canvas fills the largest 4:3 rectangle of its box, in device pixels.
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
    canvas.width = Math.max(1, Math.round(shownWidth * ratio));
    canvas.height = Math.max(1, Math.round(shownHeight * ratio));
    repaint = true;
  }

  function present() {
    if (!repaint || lit === null) return;
    repaint = false;
    const across = Math.max(1, Math.floor(canvas.width / planeWidth));
    const down = Math.max(1, Math.floor(canvas.height / planeHeight));
    prescaled.width = planeWidth * across;
    prescaled.height = planeHeight * down;
    const enlarging = prescaled.getContext('2d');
    enlarging.imageSmoothingEnabled = false;
    enlarging.drawImage(plane, 0, 0, prescaled.width, prescaled.height);
    const context = canvas.getContext('2d');
    context.imageSmoothingEnabled = true;
    // Enlarged by less than two, the plain linear filter leaves the inside
    // of every pixel its own colour; made smaller, the better filter
    // averages the lines it cannot show whole instead of skipping them.
    const smaller = canvas.width < planeWidth || canvas.height < planeHeight;
    context.imageSmoothingQuality = smaller ? 'high' : 'low';
    context.drawImage(prescaled, 0, 0, canvas.width, canvas.height);
  }

  // The monochrome adapter's cursor blinks every 16 frames of its 50 Hz.
  const cursorHalfPeriodMs = 160;
  const frameTimes = [];
  let lastFrame = null;

  function animationFrame(time) {
    if (lastFrame !== null) frameTimes.push(time - lastFrame);
    if (frameTimes.length > 600) frameTimes.shift();
    lastFrame = time;
    if (ready) Module._talwern_frame(Math.floor(time / cursorHalfPeriodMs) % 2 === 0 ? 1 : 0);
    present();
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
      if (milliseconds === 0) document.body.dataset.waiting = 'key';
      return new Promise(resolve => {
        keyWaiter = resolve;
        if (milliseconds > 0) setTimeout(resolve, milliseconds);
      });
    },
    keyPushed() {
      const resume = keyWaiter;
      keyWaiter = null;
      delete document.body.dataset.waiting;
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
    },
    showPlane(bytes, width, height) {
      lit = bytes.slice();
      planeWidth = width;
      planeHeight = height;
      paintPlane();
    },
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
    shownRows: () => (lit === null ? 0 : planeHeight),
  };

  // The palettes are the program's own, as the window's screenshots use them.
  function choosePalette() {
    if (!ready) return;
    const [name] = programStrings(paletteChoice.value);
    const colour = lit => {
      const rgb = Module._talwern_palette_rgb(name, lit);
      return [(rgb >> 16) & 255, (rgb >> 8) & 255, rgb & 255];
    };
    palette = [colour(1), colour(0)];
    paintPlane();
  }

  canvas.addEventListener('keydown', onKeyDown);
  canvas.addEventListener('keyup', onKeyUp);
  canvas.addEventListener('blur', () => { altHeld.left = altHeld.right = false; });
  canvas.addEventListener('pointerdown', () => { canvas.focus(); startAudio(); });
  restartButton.addEventListener('click', () => { requestRestart(); canvas.focus(); });
  paletteChoice.addEventListener('change', () => { choosePalette(); canvas.focus(); });
  saveButton.addEventListener('click', () => {
    if (ready) Module._talwern_save_png(programStrings(paletteChoice.value)[0]);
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
