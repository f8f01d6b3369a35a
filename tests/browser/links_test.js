// Links, reloads and the sessions after an end, in the page in chromium:
// the Link button's short link to the view (its parameters and go,
// however long the history before it) with the exact session link one
// choice away; each opened, with the sender's views as the history, the
// status saying that the link has played and Back and Home at work; a
// reload that keeps the view and its history; a click (at a desktop) and a
// tap (at a phone) on the plot that sweep again the view brought back
// without its points; and after an escaped orbit, the last view whose sweep
// ended well brought back. Each screen is held to the native
// talwern-replay's picture of the same keys.
//
//   node tests/browser/links_test.js BUILD_WEB_DIR TALWERN_REPLAY WORK_DIR
'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const harness = require('./harness.js');

const [webDir, replay, workDir] = harness.testArguments('links_test.js');

async function until(page, what, condition, arg = null, timeout = 60000) {
  try {
    await page.waitForFunction(condition, {timeout, polling: 'raf'}, arg);
  } catch (error) {
    const state = await page.evaluate(() => JSON.stringify(document.body.dataset)).catch(() => 'gone');
    throw new Error(`timed out waiting for ${what} (the page: ${state}); ${error.message}`);
  }
}

const start = {xlow: -2, xhigh: 0.25, ylow: -4, yhigh: 4};
const first = {xlow: -1.9, xhigh: -1.6, ylow: -4, yhigh: 4};
const second = {xlow: -1.9, xhigh: -1.6, ylow: -1, yhigh: 1};

// Until the program waits at its prompt with these bounds shown and its
// screen drawn.
function untilView(page, what, bounds) {
  return until(page, `${what}: the prompt with ${JSON.stringify(bounds)}`, bounds => {
    const body = document.body.dataset;
    if (body.activity !== 'prompt' || body.waiting !== 'key' || body.shown !== 'settled') return false;
    const shown = {};
    for (const output of document.querySelectorAll('#commands [data-value]'))
      shown[output.dataset.value] = Number(output.textContent);
    return Object.keys(bounds).every(name => Math.abs(shown[name] - bounds[name]) < 1e-6);
  }, bounds);
}

const buttonEnabled = (page, id) => page.evaluate(id => !document.getElementById(id).disabled, id);
const statusText = page => page.evaluate(() => document.getElementById('status').textContent);
const noticeText = page => page.evaluate(() => document.getElementById('notice').textContent);

async function click(page, id, what) {
  assert.ok(await buttonEnabled(page, id), `${what}: #${id} enabled`);
  await page.click('#' + id);
}

function scriptOf(hash) {
  assert.ok(hash.startsWith('#keys='), `a link: ${hash}`);
  return Buffer.from(hash.slice(6).replace(/%([0-9A-F]{2})/g, (_, hex) => String.fromCharCode(parseInt(hex, 16))),
                     'latin1').toString('latin1');
}

// The link the Link button makes (`choice` null), or its choice `choice`.
async function makeLink(page, choice = null) {
  await page.evaluate(() => delete document.body.dataset.linkKind);
  await page.click(choice === null ? '#link' : '#' + choice);
  await until(page, 'a link in the address', () => document.body.dataset.linkKind !== undefined);
  return page.evaluate(() => ({kind: document.body.dataset.linkKind, hash: location.hash}));
}

function writePbm(file, picture) {
  const rowBytes = Math.ceil(picture.width / 8);
  const bits = Buffer.alloc(rowBytes * picture.height);
  for (let i = 0; i < picture.lit.length; i++) {
    if (picture.lit[i]) bits[Math.floor(i / picture.width) * rowBytes + ((i % picture.width) >> 3)] |= 0x80 >> (i % 8);
  }
  fs.writeFileSync(file, Buffer.concat([Buffer.from(`P4\n${picture.width} ${picture.height}\n`), bits]));
}

// The page's plot rows against talwern-replay's for `script`.
async function expectPlot(page, name, script, what) {
  const expected = harness.replayPicture(replay, workDir, name, script);
  const shown = await harness.canvasPicture(page, expected.height);
  const differing = harness.plotDifference(shown, expected);
  if (differing !== 0) writePbm(`${workDir}/${name}-shown.pbm`, shown);
  assert.equal(differing, 0, `${what}: ${differing} pixels of the plot differ from talwern-replay's`);
}

// Counts the sweeps that end from now on, in window.sweepsEnded.
const countSweeps = page => page.evaluate(() => {
  window.sweepsEnded = 0;
  const told = Module.talwernPage.activity;
  Module.talwernPage.activity = (name, entered) => {
    told(name, entered);
    if (name === 'sweep' && !entered) window.sweepsEnded++;
  };
});
const untilSwept = (page, what) => until(page, `${what}: a sweep to end`, () => window.sweepsEnded >= 1);

// The page's point at the middle of the plane's pixel (x, y).
async function planePoint(page, x, y) {
  const r = await page.evaluate(() => {
    const box = document.getElementById('screen').getBoundingClientRect();
    return {left: box.left, top: box.top, width: box.width, height: box.height};
  });
  return {x: r.left + (x + 0.5) / 720 * r.width, y: r.top + (y + 0.5) / 348 * r.height};
}

const offer = 'The view is back without its points: a click or a tap on the plot sweeps it again';
const firstKeys = 'xlow\n-1.9\n{idle}xhigh\n-1.6\n{idle}';

async function desktop(page, origin) {
  // The sender: two views swept, typed a bound at a time.
  await harness.open(page, origin + '/');
  await page.focus('#typing');
  await harness.type(page, 'xlow\n-1.9\nxhigh\n-1.6\ngo\n');
  await untilView(page, 'the first view', first);
  await harness.type(page, 'ylow\n-1\nyhigh\n1\ngo\n');
  await untilView(page, 'the second view', second);

  // The Link button's link: the four bounds and go, in an order whose
  // every step draws; the session link, one choice away, is every key.
  const view = await makeLink(page);
  assert.equal(view.kind, 'view', 'the Link button makes the view link');
  const viewScript = scriptOf(view.hash);
  assert.match(viewScript, /^((xlow\n-1\.9|xhigh\n-1\.6|ylow\n-1|yhigh\n1)\n\{idle\}){4}go\n\{idle\}$/,
               `the view link's keys: ${JSON.stringify(viewScript)}`);
  for (const edit of ['xlow\n-1.9\n', 'xhigh\n-1.6\n', 'ylow\n-1\n', 'yhigh\n1\n'])
    assert.ok(viewScript.includes(edit), `the view link types ${JSON.stringify(edit)}`);
  await expectPlot(page, 'view-link', viewScript, 'the view link drawn by talwern-replay');
  const session = await makeLink(page, 'link-session');
  assert.equal(session.kind, 'session');
  const sessionScript = scriptOf(session.hash);
  assert.match(sessionScript, /^xlow\n-1\.9\nxhigh\n-1\.6\ngo\n.*ylow\n-1\nyhigh\n1\ngo\n/s,
               `the session link's keys: ${JSON.stringify(sessionScript)}`);
  assert.equal((await makeLink(page, 'link-view')).hash, view.hash, 'the view link chosen again');

  // The view link opened: the start and the sender's view are its history.
  await page.goto('about:blank');
  await harness.open(page, origin + '/' + view.hash);
  await until(page, 'the view link to have played', () => document.body.dataset.link === 'played');
  await untilView(page, 'the view link', second);
  assert.match(await statusText(page), /^The link has played\. At the prompt/);
  await expectPlot(page, 'view-link', viewScript, 'the view link opened');
  assert.ok(await buttonEnabled(page, 'home'), 'Home after the link');
  await click(page, 'back', 'the view link');
  await untilView(page, 'back from the view link', start);
  assert.equal(await buttonEnabled(page, 'back'), false, 'the view link has two views, not one for each bound');
  await click(page, 'forward', 'the view link');
  await untilView(page, 'forward again', second);

  // The session link opened: the views the sender swept.
  await page.goto('about:blank');
  await harness.open(page, origin + '/' + session.hash);
  await until(page, 'the session link to have played', () => document.body.dataset.link === 'played');
  await untilView(page, 'the session link', second);
  await click(page, 'home', 'the session link');
  await untilView(page, 'home after the session link', start);
  await click(page, 'back', 'home');
  await untilView(page, 'back from home', second);
  await click(page, 'back', 'the session link');
  await untilView(page, "the sender's first view", first);
  await click(page, 'back', "the sender's first view");
  await untilView(page, 'the start view', start);
  assert.equal(await buttonEnabled(page, 'back'), false, 'the session link has the start and two views before home');
  await click(page, 'forward', 'the start view');
  await untilView(page, "forward to the sender's first view", first);

  // A reload keeps the view and its history; the view comes back without
  // its points, and a click on the plot sweeps it again.
  await page.reload();
  await until(page, 'the program to run after the reload', () => document.body.dataset.program === 'running');
  await untilView(page, 'the reload', first);
  await until(page, 'the offer to sweep again', text => document.getElementById('notice').textContent === text, offer);
  await expectPlot(page, 'first-drawn', firstKeys, 'the view brought back by the reload');
  await countSweeps(page);
  const point = await planePoint(page, 300, 100);
  await page.mouse.click(point.x, point.y);
  await untilSwept(page, 'the click on the plot');
  await untilView(page, 'the sweep again', first);
  await expectPlot(page, 'first-swept', firstKeys + 'go\n{idle}', 'the view swept again by a click');
  await click(page, 'forward', 'after the reload');
  await untilView(page, 'forward after the reload', second);
  await click(page, 'home', 'after the reload');
  await untilView(page, 'home after the reload', start);
}

const phoneSize = {width: 390, height: 844, isMobile: true, hasTouch: true, deviceScaleFactor: 3};

async function phone(page, origin) {
  await page.setViewport(phoneSize);
  await harness.open(page, origin + '/');
  await page.focus('#typing');
  await harness.type(page, 'xlow\n-1.9\nxhigh\n-1.6\ngo\n');
  await untilView(page, 'the first view', first);
  // An orbit escapes: the next run brings back the view swept before.
  await harness.type(page, 'xlow\n-2.1\ngo\n');
  await until(page, 'the key prompt of the escape', () => document.body.dataset.activity === 'key-prompt');
  await harness.untilWaitingForKey(page, 'the key prompt of the escape');
  assert.equal(await statusText(page), 'Overflow: an orbit escaped, as they do for c below -2 or above 0.25; ' +
               'the last view whose sweep ended well is kept for the next session. The program is ending: press any key.');
  await harness.type(page, ' ');
  await until(page, 'the end', () => document.body.dataset.program === 'ended');
  const point = await planePoint(page, 300, 100);
  await page.touchscreen.tap(point.x, point.y);
  await until(page, 'the program to run again', () => document.body.dataset.program === 'running');
  await untilView(page, 'the view before the escape', first);
  await until(page, 'the offer to sweep again', text => document.getElementById('notice').textContent === text, offer);
  await expectPlot(page, 'first-drawn', firstKeys, 'the view brought back after the escape');
  await countSweeps(page);
  await page.touchscreen.tap(point.x, point.y);
  await untilSwept(page, 'the tap on the plot');
  await untilView(page, 'the sweep again', first);
  await expectPlot(page, 'first-swept', firstKeys + 'go\n{idle}', 'the view swept again by a tap');
}

(async () => {
  const server = await harness.serve(webDir);
  const browser = await harness.launch();
  const problems = [];
  let failed = false;
  try {
    for (const [name, journey] of [['desktop', desktop], ['phone', phone]]) {
      const context = await browser.createBrowserContext();
      const page = await harness.watchedPage(context, problems, name);
      await journey(page, server.origin());
      await context.close();
      console.log(`links: ${name}: done`);
    }
    assert.deepEqual(problems, [], 'errors in the page');
  } catch (error) {
    failed = true;
    console.error(process.env.TALWERN_TEST_STACK ? error.stack : `links: ${error.message}`);
  } finally {
    await browser.closeAll();
    await server.cut();
  }
  process.exit(failed ? 1 : 0);
})();
