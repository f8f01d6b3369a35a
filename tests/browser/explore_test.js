// Exploring the page: c and x under the mouse beside the screen and the
// crosshair over the plot; the picture dragged with the middle button and
// with Shift and the left one; on a phone, two fingers spread (a zoom by
// their factor, its box drawn while they move) and two fingers dragged (a
// pan). Each drag types its bounds only when it ends, by whole pixels of
// the plot as it was, and the session replays with the native
// talwern-replay to the same picture.
//
//   node tests/browser/explore_test.js BUILD_WEB_DIR TALWERN_REPLAY WORK_DIR
'use strict';

const assert = require('node:assert/strict');
const harness = require('./harness.js');

const [webDir, replay, workDir] = harness.testArguments('explore_test.js');

// --- where the plot puts a value, worked out apart from the program ---------------
// Each bound rounded to single precision and put in order; the scale W /
// (max - min), W = 450 columns and H = 222 rows; the offset from the
// window's edge times the scale, to the nearest pixel.
function column(view, c) {
  const a = Math.fround(view.xlow), b = Math.fround(view.xhigh);
  const low = Math.min(a, b), high = Math.max(a, b);
  return 50 + Math.round((Math.fround(c) - low) * (450 / (high - low)));
}
function row(view, x) {
  const a = Math.fround(view.ylow), b = Math.fround(view.yhigh);
  const low = Math.min(a, b), high = Math.max(a, b);
  return Math.round((high - Math.fround(x)) * (222 / (high - low)));
}
// The pixels on which a view's bounds lie in the plot of another.
function edgesIn(view, bounds) {
  return {left: column(view, bounds.xlow), right: column(view, bounds.xhigh), top: row(view, bounds.yhigh),
          bottom: row(view, bounds.ylow)};
}

// --- the page ------------------------------------------------------------------------

async function screenRect(page) {
  return page.evaluate(() => {
    const r = document.getElementById('screen').getBoundingClientRect();
    return {left: r.left, top: r.top, width: r.width, height: r.height};
  });
}
// The middle of the plane's pixel (x, y) on the page.
async function pagePoint(page, x, y) {
  const r = await screenRect(page);
  return {x: r.left + (x + 0.5) * r.width / 720, y: r.top + (y + 0.5) * r.height / 348};
}
// A touch lands on whole page pixels: the one nearest the middle of the
// plane's pixel (x, y), and the plane's pixel it lies in (on a phone a
// plane pixel is narrower than a page pixel, so not every one holds one).
async function touchPoint(page, x, y) {
  const r = await screenRect(page);
  const near = (start, size, count, pixel) => {
    const point = Math.round(start + (pixel + 0.5) * size / count);
    return {point, pixel: Math.floor((point - start) * count / size)};
  };
  const across = near(r.left, r.width, 720, x), down = near(r.top, r.height, 348, y);
  return {x: across.point, y: down.point, pixel: {x: across.pixel, y: down.pixel}};
}

const values = page => page.evaluate(() => Object.fromEntries(
    Array.from(document.querySelectorAll('#commands [data-value]'), o => [o.dataset.value, Number(o.textContent)])));
const readingAndCursor = page => page.evaluate(() => ({
  reading: document.getElementById('reading').textContent,
  crosshair: getComputedStyle(document.getElementById('typing')).cursor === 'crosshair'}));

async function until(page, what, condition, arg = null) {
  try {
    await page.waitForFunction(condition, {timeout: 60000, polling: 'raf'}, arg);
  } catch (error) {
    const state = await page.evaluate(() => JSON.stringify({...document.body.dataset,
                                                            reading: document.getElementById('reading').textContent,
                                                            boxes: (window.boxesShown || []).slice(-3)}));
    throw new Error(`timed out waiting for ${what} (the page: ${state}); ${error.message}`);
  }
}
const untilReading = (page, line) => until(page, `the reading "${line}"`,
                                           line => document.getElementById('reading').textContent === line, line);
// Until the keys of a gesture have been typed, their sweep has ended and
// the program waits at its prompt with xlow no longer `before`.
async function untilViewChanged(page, before) {
  await until(page, `a view other than xlow ${before}`, before => document.body.dataset.activity === 'prompt' &&
                  document.body.dataset.waiting === 'key' && !document.getElementById('home').disabled &&
                  document.querySelector('[data-value=xlow]').textContent !== before, String(before));
  await harness.untilWaitingForKey(page, 'after the gesture');
}

// The session so far as the program records it, a talwern-replay key script.
async function sessionScript(page) {
  const text = await page.evaluate(() => new Promise(resolve => {
    const handOver = Module.talwernPage.handOver;
    Module.talwernPage.handOver = (bytes, kind) => {
      Module.talwernPage.handOver = handOver;
      resolve(String.fromCharCode(...bytes));
    };
    Module._talwern_make_link();
  }));
  return Buffer.from(text, 'latin1');
}

async function expectReplayed(page, name, what) {
  const script = await sessionScript(page);
  const expected = harness.replayPicture(replay, workDir, name, script);
  const shown = await harness.canvasPicture(page, expected.height);
  assert.equal(harness.plotDifference(shown, expected), 0,
               `${what}: the plot differs from talwern-replay's of ${JSON.stringify(script.toString('latin1'))}`);
}

const zoomed = {xlow: -1.5, xhigh: -1, ylow: -1.11, yhigh: 1.11, npts: 150, from: 50, to: 75};
const zoomKeys = 'xlow\n-1.5\nxhigh\n-1\nylow\n-1.11\nyhigh\n1.11\n';

async function withMouse(page) {
  await harness.open(page, page.origin + '/');
  // The start view has 200 columns and 27.75 rows to the unit; a pixel
  // holds the values within half a pixel of its middle.
  for (const [x, y, line] of [[151, 1, 'c = -1.495, x = 3.96'], [450, 111, 'c = 0, x = 0'],
                              [500, 222, 'c = 0.25, x = -4']]) {
    const at = await pagePoint(page, x, y);
    await page.mouse.move(at.x, at.y);
    await untilReading(page, line);
    assert.ok((await readingAndCursor(page)).crosshair, `a crosshair over the plot at ${x}, ${y}`);
  }
  const off = await pagePoint(page, 20, 300);
  await page.mouse.move(off.x, off.y);
  await untilReading(page, '');
  assert.ok(!(await readingAndCursor(page)).crosshair, 'no crosshair off the plot');

  // 900 columns and 100 rows to the unit.
  await page.focus('#typing');
  await harness.type(page, zoomKeys);
  const read = await pagePoint(page, 140, 61);
  await page.mouse.move(read.x, read.y);
  await untilReading(page, 'c = -1.4, x = 0.5');
  await harness.untilWaitingForKey(page, 'the view typed');
  assert.deepEqual(await values(page), zoomed);

  // The middle button drags the picture 90 columns right and 50 rows down.
  const from = await pagePoint(page, 200, 100);
  const to = await pagePoint(page, 290, 150);
  await page.mouse.move(from.x, from.y);
  await page.mouse.down({button: 'middle'});
  await page.mouse.move((from.x + to.x) / 2, (from.y + to.y) / 2, {steps: 3});
  await page.mouse.move(to.x, to.y, {steps: 3});
  await until(page, 'the box while dragging', () => !document.getElementById('box').hidden);
  assert.deepEqual(await values(page), zoomed, 'nothing is typed before the drag ends');
  await page.mouse.up({button: 'middle'});
  await untilViewChanged(page, zoomed.xlow);
  const panned = await values(page);
  assert.deepEqual(edgesIn(zoomed, panned), {left: -40, right: 410, top: -50, bottom: 172},
                   `the middle button's drag: ${JSON.stringify(panned)}`);
  // By hand: c 0.1 lower, the shortest decimal of its pixel.
  assert.equal(panned.xlow, -1.6);
  await page.mouse.move(read.x, read.y);
  await untilReading(page, 'c = -1.5, x = 1');

  // Shift with the left button: 45 columns left and 20 rows up.
  const shiftFrom = await pagePoint(page, 300, 100);
  const shiftTo = await pagePoint(page, 255, 80);
  await page.mouse.move(shiftFrom.x, shiftFrom.y);
  await page.keyboard.down('Shift');
  await page.mouse.down();
  await page.mouse.move(shiftTo.x, shiftTo.y, {steps: 4});
  await page.mouse.up();
  await page.keyboard.up('Shift');
  await untilViewChanged(page, panned.xlow);
  const shifted = await values(page);
  assert.deepEqual(edgesIn(panned, shifted), {left: 95, right: 545, top: 20, bottom: 242},
                   `Shift with a left drag: ${JSON.stringify(shifted)}`);
  await expectReplayed(page, 'mouse', 'after two drags with the mouse');
}

async function withFingers(page, cdp) {
  await harness.open(page, page.origin + '/');
  await page.focus('#typing');
  await harness.type(page, zoomKeys);
  await harness.untilWaitingForKey(page, 'the view typed');
  await until(page, 'the view typed', () => document.querySelector('[data-value=yhigh]').textContent === '1.11');
  await harness.untilWaitingForKey(page, 'the view typed');

  await page.evaluate(() => {
    window.boxesShown = [];
    const showBox = Module.talwernPage.showBox;
    Module.talwernPage.showBox = box => {
      window.boxesShown.push(box);
      showBox(box);
    };
  });
  const touch = (type, points) => cdp.send('Input.dispatchTouchEvent', {type, touchPoints: points});
  const pair = (middle, apart) => [{x: middle.x - apart, y: middle.y, id: 0}, {x: middle.x + apart, y: middle.y, id: 1}];
  // Spread from 20 to 40 page pixels each side of a middle that stays on
  // a plane pixel near (276, 112): twice as near, a box half the plot's
  // 450 x 222 pixels from edge to edge, placed so that the pixel under the
  // middle stays where it is.
  const centre = await touchPoint(page, 276, 112);
  const {x: mx, y: my} = centre.pixel;
  const left = Math.round(mx - (mx - 50) / 2), top = Math.round(my - my / 2);
  const half = {left, top, right: left + 225, bottom: top + 111};
  await touch('touchStart', pair(centre, 20));
  await touch('touchMove', pair(centre, 30));
  await touch('touchMove', pair(centre, 40));
  // The box the page is told to draw, in the plane's pixels, as it follows
  // the fingers' moves.
  await until(page, "the pinch's box", half => {
    const box = window.boxesShown.at(-1);
    return box && !document.getElementById('box').hidden && JSON.stringify(box) === JSON.stringify(half);
  }, half);
  assert.deepEqual(await values(page), zoomed, 'nothing is typed while pinching');
  await touch('touchEnd', []);
  await untilViewChanged(page, zoomed.xlow);
  const pinched = await values(page);
  assert.deepEqual(edgesIn(zoomed, pinched), half, `the pinch: ${JSON.stringify(pinched)}`);

  // The same spread dragged from about (200, 100) to (290, 150): a pan.
  const from = await touchPoint(page, 200, 100);
  const to = await touchPoint(page, 290, 150);
  const dx = to.pixel.x - from.pixel.x, dy = to.pixel.y - from.pixel.y;
  await touch('touchStart', pair(from, 25));
  await touch('touchMove', pair({x: Math.round((from.x + to.x) / 2), y: Math.round((from.y + to.y) / 2)}, 25));
  await touch('touchMove', pair(to, 25));
  await touch('touchEnd', []);
  await untilViewChanged(page, pinched.xlow);
  const panned = await values(page);
  assert.deepEqual(edgesIn(pinched, panned), {left: 50 - dx, right: 500 - dx, top: -dy, bottom: 222 - dy},
                   `the two-finger drag: ${JSON.stringify(panned)}`);
  await expectReplayed(page, 'fingers', 'after a pinch and a two-finger drag');
}

(async () => {
  const server = await harness.serve(webDir);
  const browser = await harness.launch();
  const problems = [];
  try {
    {
      const context = await browser.createBrowserContext();
      const page = await harness.watchedPage(context, problems, 'desktop');
      page.origin = server.origin();
      await withMouse(page);
      await context.close();
    }
    {
      const context = await browser.createBrowserContext();
      const page = await harness.watchedPage(context, problems, 'phone');
      await page.setViewport({width: 390, height: 844, isMobile: true, hasTouch: true, deviceScaleFactor: 3});
      page.origin = server.origin();
      await withFingers(page, await page.createCDPSession());
      await context.close();
    }
    assert.deepEqual(problems, [], 'errors in the browser');
    console.log('explore test passed');
  } catch (error) {
    console.error(process.env.TALWERN_TEST_STACK ? error.stack : error.message);
    process.exitCode = 1;
  } finally {
    await browser.closeAll();
    if (server.listening) server.close();
  }
})();
