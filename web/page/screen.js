// The screen: the picture that the program's frames hand over, placed in
// its box and drawn on the canvas in the animation frames.
import {byId, state} from './state.js';
import {screenSettled} from './mirror.js';
import * as program from './program.js';

export const canvas = byId('screen');
const box = byId('screen-box');
const typing = byId('typing');

// The screen's own pixels, one canvas pixel each, in the palette's
// colours as the program hands them over.
export const plane = document.createElement('canvas');
plane.width = 720;
plane.height = 348;
let shown = false;
let repaint = false;

export function showPlane(colours, width, height, x, y, w, h) {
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

// The screen's rows as shown: 348 in the graphics mode, 350 in the text
// mode, 0 before the first picture.
export const shownRows = () => (shown ? plane.height : 0);

let placed = null;
// The box's size in page pixels that the canvas was last placed for, and
// whether it has been drawn since (the page's tests wait for it).
let placedFor = '';
let paintedPlaced = false;

// The canvas in its box as the program's placement says (the window's):
// blocks of whole pixels where they fit; else the screen enlarged by
// whole factors, which the browser stretches the rest of the way with its
// linear filter; made smaller than its pixels, the canvas averages the
// lines it cannot show rather than skip them.
export function placeCanvas() {
  if (!state.ready) return;
  const ratio = window.devicePixelRatio || 1;
  placedFor = `${box.clientWidth}x${box.clientHeight}`;
  paintedPlaced = false;
  placed = program.placement(Math.floor(box.clientWidth * ratio), Math.floor(box.clientHeight * ratio), plane.height);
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

export const placedState = () => ({box: placedFor, painted: paintedPlaced});

let paints = 0;
export const paintCount = () => paints;

function present() {
  if (!repaint || !shown || placed === null) return;
  repaint = false;
  paints++;
  paintedPlaced = true;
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
export const frameTimes = [];
let lastFrame = null;
const paintIntervalMs = 40;
let lastPaint = -Infinity;
// When the screen first showed the program waiting for a key, from the
// page's start (scripts/bench-web reports it).
let startedMs = null;
export const startedAt = () => startedMs;

function animationFrame(time) {
  if (lastFrame !== null) frameTimes.push(time - lastFrame);
  if (frameTimes.length > 600) frameTimes.shift();
  lastFrame = time;
  // The screen is drawn anew at most every `paintIntervalMs`: a sweep
  // changes it in every frame, and drawing the canvas costs the sweep
  // time that it grows visibly enough without.
  if (state.ready && time - lastPaint >= paintIntervalMs) {
    program.present(time);
    if (repaint) {
      lastPaint = time;
    } else {
      // Nothing new to show since the program began to wait or ended:
      // the canvas shows the screen it waits or ended with (the page's
      // tests look for this).
      if (document.body.dataset.shown !== 'settled') document.body.dataset.shown = 'settled';
      if (startedMs === null && document.body.dataset.waiting === 'key') startedMs = performance.now();
      screenSettled();
    }
    present();
  }
  requestAnimationFrame(animationFrame);
}

// The canvas follows its box, and the frames begin.
export function startScreen() {
  new ResizeObserver(placeCanvas).observe(box);
  window.addEventListener('resize', placeCanvas);
  placeCanvas();
}

export function startFrames() {
  requestAnimationFrame(animationFrame);
}
