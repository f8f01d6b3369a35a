// Pointing: gestures over the screen go to the program's navigation core
// (src/navigation), which types what they mean; the page draws
// the box it says, and its back, forward and home buttons go there too.
import {byId, requestRestart, state, tell} from './state.js';
import {canvas, plane} from './screen.js';
import * as program from './program.js';
import {press} from './keys.js';
import {startAudio} from './tones.js';
import {showFresh} from './tools.js';

const typing = byId('typing');
const boxShown = byId('box');
const readingShown = byId('reading');
const touches = new Map();  // the fingers down, by pointer id
let twoFingers = null;  // where two fingers touched: their middle and how far apart
let pressed = null;  // the button and the point of the press being dragged
let menuTaken = false;
let hovered = null;  // the pixel under the pointer, while it is over the screen

// The pixel of the screen's plane under a point of the page.
function planePoint(event) {
  const rect = canvas.getBoundingClientRect();
  return {x: Math.floor((event.clientX - rect.left) / rect.width * plane.width),
          y: Math.floor((event.clientY - rect.top) / rect.height * plane.height)};
}

// A mouse button as the core numbers them, by the DOM's number (left,
// middle, right, back, forward).
const coreButton = () => {
  const button = program.calls.button;
  return [button.left, button.middle, button.right, button.back, button.forward];
};

const pointer = (kind, button, point, amount = 0) => program.pointer(program.calls.pointer[kind], button, point, amount);

// The box being dragged, in the plane's pixels, or null.
export function showBox(shown) {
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
const fingersMiddle = () => {
  const [a, b] = Array.from(touches.values());
  return planePoint({clientX: (a.clientX + b.clientX) / 2, clientY: (a.clientY + b.clientY) / 2});
};

// c and x under the pointer, beside the screen, and the crosshair over
// the plot; asked again whenever the core says something changed, since
// the view may change under a pointer that stays still.
function showReading() {
  const line = hovered ? program.reading(hovered) : '';
  if (readingShown.textContent !== line) readingShown.textContent = line;
  typing.style.cursor = line ? 'crosshair' : '';
}

typing.addEventListener('pointerdown', event => {
  startAudio();
  if (!state.running) {
    requestRestart();
    return;
  }
  if (document.body.dataset.activity === 'key-prompt') {
    // The key prompt asks for any key: a tap (or a click) is one.
    if (event.button === 0) press({code: 'Space', key: ' '});
    return;
  }
  const left = program.calls.button.left;
  if (event.pointerType === 'touch') {
    touches.set(event.pointerId, event);
    if (touches.size === 2) {
      // A second finger makes the drag one of two fingers: the drag is let
      // go where it began, which zooms nothing. Their middle moves the
      // picture, their spread zooms it.
      if (pressed) pointer('released', left, pressed.point);
      pressed = null;
      const middle = fingersMiddle();
      twoFingers = {middle, apart: fingersApart()};
      program.fingers(middle, middle, 1);
      return;
    }
    if (touches.size > 2) return;
  }
  const middleButton = program.calls.button.middle;
  let button = event.pointerType === 'mouse' ? coreButton()[event.button] : left;
  if (button === undefined) return;
  // Shift with the left button drags the picture, as the middle one does.
  if (button === left && event.shiftKey && event.pointerType === 'mouse') button = middleButton;
  const point = planePoint(event);
  const onPlot = pointer('pressed', button, point);
  if (button === program.calls.button.right) menuTaken = onPlot;
  if (button === left || button === middleButton) {
    pressed = {point, button};
    typing.setPointerCapture(event.pointerId);
  }
});
typing.addEventListener('pointermove', event => {
  if (touches.has(event.pointerId)) touches.set(event.pointerId, event);
  hovered = planePoint(event);
  if (twoFingers && touches.size === 2) {
    const apart = fingersApart();
    program.fingers(twoFingers.middle, fingersMiddle(), twoFingers.apart > 0 ? apart / twoFingers.apart : 1);
  } else if (pressed) {
    pointer('moved', pressed.button, hovered);
  }
  showReading();
});
typing.addEventListener('pointerleave', event => {
  if (event.pointerType === 'mouse' || !touches.has(event.pointerId)) hovered = null;
  showReading();
});
function pointerUp(event) {
  if (twoFingers && touches.has(event.pointerId)) {
    // The lift of either finger types the view they made; a cancel brings
    // them back to where they began, which types nothing.
    if (event.type === 'pointercancel') program.fingers(twoFingers.middle, twoFingers.middle, 1);
    program.fingersLifted();
    twoFingers = null;
  }
  touches.delete(event.pointerId);
  if (event.pointerType === 'mouse' && event.button !== 0 && !(event.button === 1 && pressed)) {
    // The mouse's back and forward buttons are the screen's, not the
    // browser's history.
    if (event.button === 3 || event.button === 4) event.preventDefault();
    return;
  }
  if (!pressed) return;
  const point = event.type === 'pointercancel' ? pressed.point : planePoint(event);
  const button = pressed.button;
  pressed = null;
  pointer('released', button, point);
}
typing.addEventListener('pointerup', pointerUp);
typing.addEventListener('pointercancel', pointerUp);
typing.addEventListener('mouseup', event => {
  if (event.button === 3 || event.button === 4) event.preventDefault();
});
// The middle button drags the picture: neither the browser's scrolling
// nor a paste of the selection.
for (const type of ['mousedown', 'auxclick']) {
  typing.addEventListener(type, event => {
    if (event.button === 1) event.preventDefault();
  });
}
typing.addEventListener('contextmenu', event => {
  // Over the plot the right button goes back; elsewhere on the screen the
  // browser's menu offers to paste.
  if (menuTaken) event.preventDefault();
  menuTaken = false;
});
typing.addEventListener('wheel', event => {
  if (event.deltaY === 0 || !state.running) return;
  if (pointer('wheel', program.calls.button.left, planePoint(event), event.deltaY < 0 ? 1 : -1))
    event.preventDefault();
}, {passive: false});

const backButton = byId('back');
const forwardButton = byId('forward');
const homeButton = byId('home');

// What the core says: whether pointing acts now, back and forward can be
// used, and the next run brings back a kept view.
export function navigation(shown) {
  backButton.disabled = !shown.back;
  forwardButton.disabled = !shown.forward;
  homeButton.disabled = !shown.acts;
  state.viewKept = shown.kept;
  showFresh();
  showReading();
}
for (const [button, where] of [[backButton, 'back'], [forwardButton, 'forward'], [homeButton, 'home']]) {
  button.addEventListener('click', () => program.navigate(program.calls.navigate[where]));
}

// A line from the navigation core (a zoom refused, why the run ended),
// shown for a while.
let passingTimer = null;

export function passingLine(line) {
  tell(line);
  clearTimeout(passingTimer);
  passingTimer = setTimeout(() => {
    if (byId('notice').textContent === line) tell('');
  }, 4000);
}
