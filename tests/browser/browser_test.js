// The page of the browser build in the system's chromium, headless: users'
// journeys through the program at a desktop and at a phone, the screen
// read back from the canvas and held pixel for pixel to talwern-replay's
// picture of the same keys, and its text mirror held to talwern-replay's
// text rows; links that carry a session; the page installed and started
// without the network.
//
//   node tests/browser/browser_test.js BUILD_WEB_DIR TALWERN_REPLAY WORK_DIR
//
// The page is served from BUILD_WEB_DIR on 127.0.0.1 by a small server of
// the test's own. Exits 0 when every check passed; a phone-sized picture of
// the page is left in WORK_DIR/phone.png.
'use strict';

const assert = require('node:assert/strict');
const childProcess = require('node:child_process');
const fs = require('node:fs');
const http = require('node:http');
const os = require('node:os');
const path = require('node:path');
const puppeteer = require('puppeteer-core');

const [webDir, replay, workDir] = process.argv.slice(2);
if (!webDir || !replay || !workDir) {
  console.error('usage: browser_test.js BUILD_WEB_DIR TALWERN_REPLAY WORK_DIR');
  process.exit(2);
}
fs.mkdirSync(workDir, {recursive: true});

const width = 720;

// --- the page, served ---------------------------------------------------------------

const types = {'.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.wasm': 'application/wasm',
               '.webmanifest': 'application/manifest+json', '.svg': 'image/svg+xml', '.png': 'image/png'};

// A server that can be cut off, as a network that goes away: it then
// refuses every connection.
function serve(root, port = 0) {
  const sockets = new Set();
  const server = http.createServer((request, response) => {
    const name = decodeURIComponent(new URL(request.url, 'http://127.0.0.1').pathname);
    const file = path.join(path.resolve(root), name === '/' ? 'index.html' : name);
    if (!file.startsWith(path.resolve(root) + path.sep) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, {'Content-Type': types[path.extname(file)] || 'application/octet-stream'});
    fs.createReadStream(file).pipe(response);
  });
  server.on('connection', socket => {
    sockets.add(socket);
    socket.on('close', () => sockets.delete(socket));
  });
  server.cut = () => new Promise(resolve => {
    server.close(resolve);
    for (const socket of sockets) socket.destroy();
  });
  return new Promise(resolve => server.listen(port, '127.0.0.1', () => resolve(server)));
}

let server;
let port;
const origin = () => `http://127.0.0.1:${port}`;

// --- talwern-replay's screens -------------------------------------------------------

// The lit pixels of a binary PBM, one byte a pixel.
function readPbm(bytes) {
  const header = bytes.toString('latin1', 0, 32).match(/^P4\s+(\d+)\s+(\d+)\s/);
  assert.ok(header, 'talwern-replay wrote no PBM picture');
  const [, w, h] = header.map(Number);
  const rowBytes = Math.ceil(w / 8);
  const start = header[0].length;
  const lit = new Uint8Array(w * h);
  for (let y = 0; y < h; y++)
    for (let x = 0; x < w; x++)
      lit[y * w + x] = (bytes[start + y * rowBytes + (x >> 3)] >> (7 - (x & 7))) & 1;
  return {width: w, height: h, lit};
}

// Kept beside talwern-replay's pictures when the page showed another.
function writePbm(file, picture) {
  const rowBytes = Math.ceil(picture.width / 8);
  const bits = Buffer.alloc(rowBytes * picture.height);
  for (let y = 0; y < picture.height; y++)
    for (let x = 0; x < picture.width; x++)
      if (picture.lit[y * picture.width + x]) bits[y * rowBytes + (x >> 3)] |= 0x80 >> (x & 7);
  fs.writeFileSync(file, Buffer.concat([Buffer.from(`P4\n${picture.width} ${picture.height}\n`), bits]));
}

// The picture and the 25 text rows that talwern-replay leaves for a script.
function replayed(name, script, options = []) {
  const picture = path.join(workDir, name + '.pbm');
  const text = path.join(workDir, name + '.txt');
  childProcess.execFileSync(replay, ['--screen', picture, '--text', text, ...options],
                            {input: script, stdio: ['pipe', 'ignore', 'inherit']});
  return {picture: readPbm(fs.readFileSync(picture)), text: fs.readFileSync(text, 'latin1')};
}
const replayPicture = (name, script, options) => replayed(name, script, options).picture;

// The bytes of the poster that talwern-replay makes of a script's last view.
function replayPoster(name, script, size, options) {
  const poster = path.join(workDir, name + '-poster.png');
  childProcess.execFileSync(replay, ['--poster', size, poster, ...options],
                            {input: script, stdio: ['pipe', 'ignore', 'inherit']});
  return fs.readFileSync(poster);
}

// --- the page, read back ----------------------------------------------------------

// The canvas shows the screen's rows stretched to 4:3: each screen pixel is
// read at the centre of the canvas area it covers, and is lit where the
// palette's colour (amber) is brighter than half.
async function canvasPicture(page, height) {
  const shown = await page.evaluate(() => {
    const canvas = document.getElementById('screen');
    const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    return {width: canvas.width, height: canvas.height, red: Array.from(data.filter((_, i) => i % 4 === 0))};
  });
  const lit = new Uint8Array(width * height);
  for (let y = 0; y < height; y++) {
    const row = Math.floor((y + 0.5) * shown.height / height);
    for (let x = 0; x < width; x++) {
      const column = Math.floor((x + 0.5) * shown.width / width);
      lit[y * width + x] = shown.red[row * shown.width + column] > 127 ? 1 : 0;
    }
  }
  return {width, height, lit};
}

// The colour the canvas shows at the centre of a screen pixel.
function shownColour(page, x, y, height) {
  return page.evaluate((x, y, height) => {
    const canvas = document.getElementById('screen');
    const column = Math.floor((x + 0.5) * canvas.width / 720);
    const row = Math.floor((y + 0.5) * canvas.height / height);
    return Array.from(canvas.getContext('2d').getImageData(column, row, 1, 1).data.slice(0, 3));
  }, x, y, height);
}

// While the line editor waits it shows its cursor as an inverted cell; it
// takes the cursor away when the read ends, and talwern-replay's picture is
// taken after its last read has ended. `cursor` names that cell
// ({row, column}, 1-based) where the page waits at a line read.
function expectSamePicture(actual, expected, what, cursor = null) {
  assert.equal(actual.height, expected.height, `${what}: the screen's mode`);
  const inCursor = i => cursor !== null && Math.floor(i % width / 9) === cursor.column - 1 &&
      Math.floor(Math.floor(i / width) / 14) === cursor.row - 1;
  let differing = 0;
  let inverted = 0;
  let first = null;
  for (let i = 0; i < expected.lit.length; i++) {
    if (actual.lit[i] === expected.lit[i]) continue;
    if (inCursor(i)) {
      inverted++;
      continue;
    }
    differing++;
    if (first === null) first = `x ${i % width}, y ${Math.floor(i / width)}`;
  }
  if (differing !== 0) writePbm(path.join(workDir, 'shown.pbm'), actual);
  assert.equal(differing, 0, `${what}: ${differing} pixels differ from talwern-replay's picture, the first at ${first}`);
  if (cursor !== null) assert.equal(inverted, 9 * 14, `${what}: the line editor's cursor`);
}

const mirrorText = page => page.evaluate(() => document.getElementById('mirror').textContent);

// The page's screen, picture and text, as talwern-replay leaves it for the
// same keys.
async function expectSameScreen(page, name, script, what, {cursor = null, options = []} = {}) {
  const expected = replayed(name, script, options);
  expectSamePicture(await canvasPicture(page, expected.picture.height), expected.picture, what, cursor);
  assert.equal(await mirrorText(page), expected.text, `${what}: the screen as text`);
}

// The screen's mode as the page shows it: 348 rows in the graphics mode,
// 350 in the text mode.
function shownRows(page) {
  return page.evaluate(() => Module.talwernPage.shownRows());
}

const rowOf = async (page, row) => (await mirrorText(page)).split('\n')[row - 1];
const noticeText = page => page.evaluate(() => document.getElementById('notice').textContent);
const statusText = page => page.evaluate(() => document.getElementById('status').textContent);
const spokenText = page => page.evaluate(() => document.getElementById('spoken').textContent);

// Until `condition` holds in the page (given `arg`), or a failure that says
// what was awaited and what the page's state was then. The condition is
// looked at in every animation frame, or every `polling` milliseconds
// where the page is in the background and has none.
async function until(page, what, condition, arg = null, {timeout = 30000, polling = 'raf'} = {}) {
  try {
    await page.waitForFunction(condition, {timeout, polling}, arg);
  } catch (error) {
    const state = await page.evaluate(() => JSON.stringify(document.body.dataset)).catch(() => 'gone');
    throw new Error(`timed out waiting for ${what} (the page: ${state}); ${error.message}`);
  }
}

// Until the program waits for a key and the canvas shows the screen it
// waits with.
function untilWaitingForKey(page, timeout = 60000) {
  return until(page, 'the program to wait for a key with its screen shown',
               () => document.body.dataset.waiting === 'key' && document.body.dataset.shown === 'settled', null,
               {timeout});
}

// Until the program has ended and the canvas shows its last screen.
function untilEnded(page) {
  return until(page, 'the program to end with its last screen shown',
               () => document.body.dataset.program === 'ended' && document.body.dataset.shown === 'settled');
}

const untilRunning = page => until(page, 'the program to run', () => document.body.dataset.program === 'running');

// Until the canvas has been drawn anew.
async function untilPainted(page) {
  const paints = await page.evaluate(() => Module.talwernPage.paints());
  await until(page, 'the canvas to be drawn anew', before => Module.talwernPage.paints() > before, paints);
}

// Until the canvas has been placed for the box it is in now, and drawn so.
function untilPlaced(page) {
  return until(page, 'the canvas to be placed in its new box and drawn', () => {
    const box = document.getElementById('screen-box');
    const placed = Module.talwernPage.placed();
    return placed.painted && placed.box === `${box.clientWidth}x${box.clientHeight}`;
  });
}

// Until row `row` of the screen shows `text` from column `column` on.
function untilRowShows(page, row, column, text) {
  return until(page, `row ${row} to show «${text}» from column ${column}`,
               ([row, column, text]) => (document.getElementById('mirror').textContent.split('\n')[row - 1] || '')
                   .slice(column - 1).trim() === text, [row, column, text]);
}

// The key `key` (as KeyboardEvent.code and .key) typed by the page itself
// once the next sweep has begun and the canvas has shown it `paints` times:
// sent from here, it could come only after a short sweep had ended on its
// own. What the page showed as the sweep began is left in window.atSweep.
function keyInSweep(page, code, key, paints = 2) {
  return page.evaluate((code, key, shown) => {
    const told = Module.talwernPage.activity;
    window.atSweep = null;
    Module.talwernPage.activity = (name, entered) => {
      told(name, entered);
      if (name !== 'sweep' || !entered) return;
      Module.talwernPage.activity = told;
      window.atSweep = {
        status: document.getElementById('status').textContent,
        disabled: Array.from(document.querySelectorAll('#commands button[data-word]:disabled'),
                             button => button.dataset.word),
        navigation: ['back', 'forward', 'home'].filter(id => document.getElementById(id).disabled),
        link: document.body.dataset.link,
      };
      const paints = Module.talwernPage.paints();
      const typeWhenShown = () => {
        if (Module.talwernPage.paints() < paints + shown) {
          requestAnimationFrame(typeWhenShown);
          return;
        }
        document.getElementById('typing').dispatchEvent(
            new KeyboardEvent('keydown', {code, key, bubbles: true, cancelable: true}));
      };
      requestAnimationFrame(typeWhenShown);
    };
  }, code, key, paints);
}

// For the pages opened from here on: the answers of the sweep's helpers
// (Web Workers) wait in window.heldAnswers while it is a list, as a slow
// helper's would come late; and every command or navigation button that becomes
// enabled before the page is told that its link ended is listed in
// window.enabledWhilePlaying.
function watchingPage(page) {
  return page.evaluateOnNewDocument(() => {
    window.heldAnswers = null;
    const onmessage = Object.getOwnPropertyDescriptor(Worker.prototype, 'onmessage');
    Object.defineProperty(Worker.prototype, 'onmessage', {
      configurable: true,
      get() { return onmessage.get.call(this); },
      set(handler) {
        onmessage.set.call(this, event => {
          if (window.heldAnswers) {
            window.heldAnswers.push(() => handler.call(this, event));
          } else {
            handler.call(this, event);
          }
        });
      },
    });
    window.enabledWhilePlaying = [];
    document.addEventListener('DOMContentLoaded', () => {
      let linkEnded = false;
      // A record keeps the value its attribute had: a button was enabled
      // where it had the disabled attribute and the next record of it, or
      // the button now, has none.
      new MutationObserver(records => {
        const enabled = [];
        const before = new Map();
        for (let i = records.length - 1; i >= 0; i--) {
          const {attributeName, target, oldValue} = records[i];
          if (attributeName !== 'disabled') continue;
          const after = before.has(target) ? before.get(target) : target.hasAttribute('disabled');
          enabled[i] = oldValue !== null && !after;
          before.set(target, oldValue !== null);
        }
        for (const [i, record] of records.entries()) {
          if (record.attributeName === 'data-link') {
            linkEnded = true;
          } else if (!linkEnded && enabled[i]) {
            window.enabledWhilePlaying.push(record.target.dataset.word || record.target.id);
          }
        }
      }).observe(document.body, {subtree: true, attributes: true, attributeOldValue: true,
                                 attributeFilter: ['disabled', 'data-link']});
    });
  });
}

async function type(page, keys) {
  for (const key of keys) {
    if (key === '\n') await page.keyboard.press('Enter');
    else await page.keyboard.type(key);
  }
}

async function withKey(page, modifier, key) {
  await page.keyboard.down(modifier);
  await page.keyboard.press(key);
  await page.keyboard.up(modifier);
}

// Keydowns the page gets, as a browser makes them, and whether the page
// kept each one from the browser.
function dispatchKeys(page, events) {
  return page.evaluate(events => events.map(init => {
    const event = new KeyboardEvent(init.type || 'keydown', {bubbles: true, cancelable: true, ...init});
    document.getElementById('typing').dispatchEvent(event);
    return event.defaultPrevented;
  }), events);
}

function paste(page, text) {
  return page.evaluate(text => {
    const data = new DataTransfer();
    data.setData('text/plain', text);
    const event = new ClipboardEvent('paste', {clipboardData: data, bubbles: true, cancelable: true});
    document.getElementById('typing').dispatchEvent(event);
    return event.defaultPrevented;
  }, text);
}

async function open(page, address = '/') {
  await page.goto(origin() + address);
  await untilRunning(page);
  await untilWaitingForKey(page);
}

// The prompt's input starts in column 55 of row 21.
const prompt = {row: 21, column: 55};

// --- at a desktop ---------------------------------------------------------------------

async function desktop(page) {
  await open(page);
  // At a desktop the page leaves the focus where the browser put it.
  assert.notEqual(await page.evaluate(() => document.activeElement.id), 'typing', 'the focus at load');
  await page.focus('#typing');

  // The default sweep, drawn as talwern-replay draws it.
  let script = 'go\n';
  await type(page, script);
  await untilWaitingForKey(page);
  await expectSameScreen(page, 'go', script + '{idle}', '«go»', {cursor: prompt});
  assert.equal(await page.evaluate(() => Module.talwernPage.toneLog.at(-1)), 1193182 / 17045, 'the 70 Hz tone');
  assert.match(await spokenText(page), /^Xlow=-2\.000000, {3}Xhigh= 0\.250000\. Ylow=-4\.000000, {3}Yhigh= 4\.000000\. npts= {4}150 {4}from= {2}50 to= 75\. item to change:$|^item to change:$/,
               'the status lines and the prompt, spoken');

  // The command buttons' names say their values, and the values are no
  // live regions of their own.
  const commandTree = await page.accessibility.snapshot({root: await page.$('#commands'), interestingOnly: false});
  const commandNodes = [];
  const gather = node => {
    commandNodes.push(node);
    for (const child of node.children || []) gather(child);
  };
  gather(commandTree);
  assert.deepEqual(commandNodes.filter(node => node.role === 'button').map(node => node.name).slice(0, 8),
                   ['xlow -2', 'xhigh 0.25', 'ylow -4', 'yhigh 4', 'npts 150', 'from 50', 'to 75', 'go'],
                   "the command buttons' names");
  assert.deepEqual(commandNodes.filter(node => node.live).map(node => node.role), [], 'live regions among the commands');

  // The palettes colour what the canvas shows, and the page keeps the
  // choice; the PNG is the screen at 4:3.
  const litPixel = replayPicture('go', script + '{idle}').lit.indexOf(1);
  const painted = untilPainted(page);
  await page.select('#palette', 'green');
  await painted;
  assert.deepEqual(await shownColour(page, litPixel % width, Math.floor(litPixel / width), 348), [0x33, 0xFF, 0x33],
                   'a lit pixel in green');
  assert.equal(await page.evaluate(() => localStorage.getItem('talwern.palette')), 'green', 'the palette kept');
  // The choice offers the program's own palettes, the afterglow among them.
  assert.deepEqual(await page.evaluate(() => Array.from(document.getElementById('palette').options, o => o.value)),
                   ['amber', 'green', 'white', 'afterglow'], 'the palettes offered');
  const glowing = untilPainted(page);
  await page.select('#palette', 'afterglow');
  await glowing;
  assert.deepEqual(await shownColour(page, litPixel % width, Math.floor(litPixel / width), 348), [0x99, 0xFF, 0x33],
                   'a lit pixel in the afterglow');
  await page.select('#palette', 'amber');
  const png = await page.evaluate(() => new Promise(resolve => {
    Module.talwernPage.handOver = (bytes, kind) => resolve({kind, head: Array.from(bytes.slice(0, 24))});
    document.getElementById('save').click();
  }));
  assert.equal(png.kind, 'png');
  const head = Buffer.from(png.head);
  assert.equal(head.toString('latin1', 1, 4), 'PNG', 'a PNG file');
  assert.deepEqual([head.readUInt32BE(16), head.readUInt32BE(20)], [720, 540], 'the PNG at 4:3');
  // The poster of the last view, the bytes talwern-replay makes of it;
  // its button tells how far it has come, and is back once it is made.
  const poster = await page.evaluate(() => new Promise(resolve => {
    const button = document.getElementById('save-poster');
    const said = [];
    new MutationObserver(() => said.push(button.textContent)).observe(button, {childList: true});
    Module.talwernPage.handOver = (bytes, kind) => setTimeout(() => resolve({kind, bytes: Array.from(bytes), said,
                                                                           again: button.textContent}), 0);
    document.getElementById('poster-size').value = '1024';
    button.click();
  }));
  assert.equal(poster.kind, 'poster');
  assert.ok(poster.said.includes('Packing…') && poster.said[0].startsWith('Poster '), `the button said ${poster.said}`);
  assert.equal(poster.again, 'Save poster', 'the button after the poster');
  assert.ok(Buffer.from(poster.bytes).equals(replayPoster('go', script + '{idle}', '1024x1024',
                                                                                    ['--shade', 'log', '--palette', 'amber'])),
            'the poster as talwern-replay makes it');
  await page.focus('#typing');

  // The focus shows, and says where typing goes.
  assert.equal(await page.evaluate(() => document.getElementById('focus-state').textContent),
               'Typing goes to the screen; Shift+Tab leaves it.');

  // Backspace, Tab and F1 are the program's while the screen has the
  // focus: the browser does nothing with them, and the focus stays. Esc
  // then erases the line they edited.
  await page.evaluate(() => {
    window.keptFromBrowser = [];
    document.addEventListener('keydown', event => window.keptFromBrowser.push(event.defaultPrevented));
  });
  await type(page, 'x');
  for (const key of ['Backspace', 'Tab', 'F1', 'Escape']) await page.keyboard.press(key);
  await untilWaitingForKey(page);
  assert.deepEqual(await page.evaluate(() => window.keptFromBrowser), [true, true, true, true, true]);
  assert.equal(await page.evaluate(() => document.activeElement.id), 'typing', 'the focus after Tab');
  script += '{idle}x{Backspace}{Tab}{F1}{Esc}';

  // The browser's own keys stay the browser's, and the program never
  // sees them: reload, fullscreen, the developer tools, paste.
  const browserKeys = [{code: 'F5', key: 'F5'}, {code: 'KeyR', key: 'r', ctrlKey: true},
                       {code: 'F11', key: 'F11'}, {code: 'F12', key: 'F12'},
                       {code: 'KeyI', key: 'I', ctrlKey: true, shiftKey: true},
                       {code: 'KeyV', key: 'v', ctrlKey: true}];
  assert.deepEqual(await dispatchKeys(page, browserKeys), browserKeys.map(() => false), 'browser keys kept by the page');
  await untilWaitingForKey(page);
  assert.equal((await rowOf(page, 21)).slice(54).trim(), '', 'nothing typed by the browser keys');

  // Pasted text is typed as keys, by the browser's own paste (Ctrl+V, or
  // the menu) as by an event; a character the PC lacks refuses all.
  await page.browserContext().overridePermissions(origin(), ['clipboard-read', 'clipboard-write',
                                                             'clipboard-sanitized-write']);
  await page.evaluate(() => navigator.clipboard.writeText('xl\n'));
  await page.keyboard.down('Control');
  await page.keyboard.press('KeyV', {commands: ['Paste']});
  await page.keyboard.up('Control');
  await untilRowShows(page, 20, 40, 'Modifying Xlow');
  await untilWaitingForKey(page);
  await type(page, '\n');
  await untilWaitingForKey(page);
  script += '{idle}xl\n{idle}\n';
  assert.equal(await paste(page, 'xh\r\n'), true);
  await untilWaitingForKey(page);
  assert.equal((await rowOf(page, 20)).slice(39).trim(), 'Modifying Xhigh', 'a pasted command');
  await paste(page, '0,5€');
  assert.match(await noticeText(page), /^Not typed: «€» is not a character of the PC's/);
  await paste(page, '0.2\n');
  await untilWaitingForKey(page);
  script += '{idle}xh\n{idle}0.2\n';
  await expectSameScreen(page, 'pasted', script + '{idle}', 'after the pastes', {cursor: prompt});

  // The keypad gives what the browser says it gives (a digit, whatever
  // NumLock, which headless chromium never reports on), or the cursor key
  // it names; Alt with the right Alt key alone is AltGr where the press
  // makes a character that is not its own, as the layouts that report no
  // AltGraph do, while the left Alt key stays Alt.
  await dispatchKeys(page, [{code: 'Numpad1', key: '1'}, {code: 'Numpad2', key: '2'},
                            {code: 'Numpad4', key: 'ArrowLeft'}, {code: 'Numpad3', key: '3'},
                            {code: 'Numpad1', key: 'End'},
                            {code: 'AltRight', key: 'Alt', altKey: true}, {code: 'KeyQ', key: '@', altKey: true},
                            {type: 'keyup', code: 'AltRight', key: 'Alt'},
                            {code: 'AltLeft', key: 'Alt', altKey: true}, {code: 'KeyQ', key: '@', altKey: true},
                            {type: 'keyup', code: 'AltLeft', key: 'Alt'}]);
  // Alt held while 1, 3 and 0 are typed on the keypad types code 130, é.
  const altCode = [{code: 'AltLeft', key: 'Alt', altKey: true}, {code: 'Numpad1', key: '1', altKey: true},
                   {code: 'Numpad3', key: '3', altKey: true}, {code: 'Numpad0', key: '0', altKey: true},
                   {type: 'keyup', code: 'AltLeft', key: 'Alt'}];
  assert.deepEqual(await dispatchKeys(page, altCode), [false, true, true, true, true], 'the Alt code kept from the browser');
  await untilWaitingForKey(page);
  assert.equal((await rowOf(page, 21)).slice(54, 60), '13@é  ', 'the keypad, the right Alt key and an Alt code');
  await page.keyboard.press('Escape');
  script += '{idle}12{Left}3{End}@{Alt-Q}{Code 130}{Esc}';

  // Shift+Tab leaves the screen: the program gets nothing, and the page
  // says where typing goes now.
  await withKey(page, 'Shift', 'Tab');
  await until(page, 'the focus to leave the screen, the page saying how to type', () =>
              document.activeElement.id !== 'typing' &&
              document.getElementById('focus-state').textContent === 'Click the screen to type.');
  await page.focus('#typing');

  // A long sweep, stopped by a key: the 60 Hz tone, and the prompt again.
  // The command buttons work only at the prompt.
  await type(page, 'npts\n20000\nto\n32767\n');
  await untilWaitingForKey(page);
  await keyInSweep(page, 'KeyX', 'x');
  await type(page, 'go\n');
  await untilWaitingForKey(page);
  const atSweep = await page.evaluate(() => window.atSweep);
  assert.equal(atSweep.status, 'Sweeping: any key stops it.');
  assert.ok(atSweep.disabled.includes('go'), 'the go button during a sweep');
  assert.equal(await page.evaluate(() => Module.talwernPage.toneLog.at(-1)), 1193182 / 19886, 'the 60 Hz tone');
  assert.equal(await page.evaluate(() => document.querySelector('[data-word=go]').disabled), false,
               'the go button at the prompt');

  // The help page in the text mode, and a key back to an empty plot.
  await type(page, 'clear\nhelp\n');
  await until(page, 'the help page in the text mode', () => Module.talwernPage.shownRows() === 350);
  await untilWaitingForKey(page);
  assert.match(await spokenText(page), /To adjust the parameters/, 'the help page, spoken');
  assert.deepEqual(await page.evaluate(() => Array.from(document.querySelectorAll('#spoken p'), line => line.textContent)),
                   (await mirrorText(page)).split('\n').map(row => row.trim()).filter(Boolean),
                   'the help page spoken as its lines');
  await type(page, ' ');
  await untilWaitingForKey(page);
  script += '{idle}npts\n20000\nto\n32767\ngo\n{polls 1000}x{idle}clear\nhelp\n{polls 10} {idle}';
  expectSamePicture(await canvasPicture(page, 348), replayPicture('help', script), 'back from «help»', prompt);

  // The stop command: the report and the key prompt on the screen, as at a
  // console; after its key the program ends and the page keeps the last
  // screen, which is talwern-replay's picture.
  await type(page, 'stop\n');
  await untilWaitingForKey(page);
  assert.match(await spokenText(page), /STOP in module TALWERN {2}at address .*Hit any key to return to system/,
               'the report, spoken');
  await type(page, 'x');
  await untilEnded(page);
  expectSamePicture(await canvasPicture(page, 348), replayPicture('stop', script + 'stop\n', ['--console']),
                    '«stop»');
  assert.equal(await statusText(page), 'The stop command ended the program normally. Any key or a tap on the screen starts it again.');

  // Any key runs it anew.
  await page.keyboard.press('KeyQ');
  await untilRunning(page);
  await untilWaitingForKey(page);
  await expectSameScreen(page, 'start', '{idle}', 'the start screen of the new run', {cursor: prompt});

  // A sweep in a tab in the background goes on to its end, and the canvas
  // shows all of it when the tab is in front again.
  await type(page, 'npts\n3000\n');
  await untilWaitingForKey(page);
  const other = await page.browserContext().newPage();
  await other.bringToFront();
  await until(page, 'the page to be in the background', () => document.visibilityState === 'hidden', null,
              {polling: 100});
  await type(page, 'go\n');
  await until(page, 'the sweep in the background to end at the prompt', () =>
              document.body.dataset.waiting === 'key', null, {timeout: 60000, polling: 100});
  await page.bringToFront();
  await other.close();
  await untilWaitingForKey(page);
  script = 'npts\n3000\ngo\n{idle}';
  expectSamePicture(await canvasPicture(page, 348), replayPicture('background', script), 'a sweep in the background',
                    prompt);

  // Ctrl-C at the prompt: «*Break*» behind the line typed, then the key
  // prompt; its key ends the program.
  await type(page, 'go');
  await withKey(page, 'Control', 'KeyC');
  await untilWaitingForKey(page);
  await type(page, 'x');
  await untilEnded(page);
  expectSamePicture(await canvasPicture(page, 348), replayPicture('break', script + 'go{Ctrl-C}', ['--console']),
                    'Ctrl-C at the prompt');
}

// --- at a phone -------------------------------------------------------------------------

const tapKey = (page, name) => page.tap(`#strip button[data-key="${name}"]`);
const tapWord = (page, word) => page.tap(`#commands button[data-word="${word}"]`);

async function tapKeys(page, names) {
  for (const name of names) await tapKey(page, name);
}

// Everything a session needs fits the window, the screen and the key strip
// whole and nothing wider than the window.
async function expectFits(page, what) {
  const fits = await page.evaluate(() => {
    const bottom = id => document.getElementById(id).getBoundingClientRect().bottom;
    const right = id => document.getElementById(id).getBoundingClientRect().right;
    return {wide: document.documentElement.scrollWidth <= window.innerWidth,
            screen: bottom('screen') <= window.innerHeight && right('screen') <= window.innerWidth,
            strip: bottom('strip') <= window.innerHeight && right('strip') <= window.innerWidth,
            commands: bottom('commands') <= window.innerHeight};
  });
  assert.deepEqual(fits, {wide: true, screen: true, strip: true, commands: true}, `${what}: the page fits the window`);
}

// The status line's height and the command buttons' widths.
const layoutOf = page => page.evaluate(() => ({
  status: document.getElementById('status').getBoundingClientRect().height,
  buttons: Array.from(document.querySelectorAll('#commands button[data-word]'),
                      button => button.getBoundingClientRect().width),
}));

// A whole session typed on the key strip and the command buttons. Each
// button types Esc (which erases what the line holds), its word and Enter.
async function phone(page) {
  await open(page);
  const startLayout = await layoutOf(page);
  assert.equal(await page.evaluate(() => !document.getElementById('strip').hidden), true, 'the key strip on a phone');
  await expectFits(page, 'portrait');
  let script = '';

  // npts 200, on the buttons and the strip's digits.
  await tapWord(page, 'npts');
  await untilWaitingForKey(page);
  await tapKeys(page, ['2', '0', '0', 'Enter']);
  await untilWaitingForKey(page);
  script += '{Esc}npts\n{idle}200\n{idle}';
  // xlow by its short word on the strip's letters, which take the place
  // of the editing keys until they are closed; the value edited: «-2»,
  // Left, Ins, «1.5» gives «-1.52», and Ctrl-End erases the «2».
  await tapKeys(page, ['Letters', 'x', 'l', 'Enter']);
  await expectFits(page, 'portrait, with the letters');
  await tapKey(page, 'Letters');
  await untilWaitingForKey(page);
  await tapKeys(page, ['-', '2', 'Left', 'Ins', '1', '.', '5', 'Ctrl-End', 'Enter']);
  await untilWaitingForKey(page);
  script += 'xl\n{idle}-2{Left}{Ins}1.5{Ctrl-End}\n{idle}';
  // yhigh 1e0 through Home, Ins and End, and Tab's blanks, which the
  // answer loses as it is read.
  await tapWord(page, 'yhigh');
  await untilWaitingForKey(page);
  await tapKeys(page, ['e', '0', 'Home', 'Ins', '1', 'End', 'Tab', 'Backspace', 'Enter']);
  await untilWaitingForKey(page);
  script += '{Esc}yhigh\n{idle}e0{Home}{Ins}1{End}{Tab}{Backspace}\n{idle}';
  assert.equal(await page.evaluate(() => document.querySelector('[data-value=xlow]').textContent), '-1.5');
  assert.equal(await page.evaluate(() => document.querySelector('[data-value=npts]').textContent), '200');

  // The sweep, too short to catch between two looks: the buttons' state is
  // taken as the sweep begins.
  await page.evaluate(() => {
    const told = Module.talwernPage.activity;
    Module.talwernPage.activity = (name, entered) => {
      told(name, entered);
      if (name === 'sweep' && entered)
        window.disabledInSweep = document.querySelectorAll('#commands button[data-word]:disabled').length;
    };
  });
  await tapWord(page, 'go');
  await untilWaitingForKey(page);
  assert.equal(await page.evaluate(() => window.disabledInSweep), 11, 'the command buttons during the sweep');
  script += '{Esc}go\n{idle}';
  await expectSameScreen(page, 'phone', script, 'a session on the strip and the buttons', {cursor: prompt});
  await expectFits(page, 'portrait, after the session');
  assert.deepEqual((await layoutOf(page)).buttons, startLayout.buttons,
                   "the command buttons' widths, as their values changed");
  await page.screenshot({path: path.join(workDir, 'phone.png')});

  // Ctrl-T shows the function-key line in row 25; Ctrl-Break at the
  // prompt is a break.
  await tapKey(page, 'Ctrl-T');
  await untilWaitingForKey(page);
  assert.match(await rowOf(page, 25), /^1 {7}2 {7}3/, 'the function-key line');
  await tapKeys(page, ['Esc', 'Ctrl-Break']);
  await untilWaitingForKey(page);
  script += '{Ctrl-T}{Esc}{Ctrl-Break}';
  await expectSameScreen(page, 'phone-break', script, 'Ctrl-Break on the strip', {options: ['--console']});
  // A tap on the screen is its key prompt's key; then another starts the
  // program again, and the page types the view that the break left back
  // in where the user sees it.
  await page.tap('#typing');
  await untilEnded(page);
  assert.match(await statusText(page), /^Ctrl-C ended the session \(\*Break\*\); the view is kept for the next session\. /);
  assert.equal((await layoutOf(page)).status, startLayout.status, "the status line's height, with a longer line");
  await page.tap('#typing');
  await untilRunning(page);
  await untilWaitingForKey(page);
  assert.deepEqual(await page.evaluate(() => Array.from(document.querySelectorAll('#commands [data-value]'))
      .map(output => output.textContent)), ['-1.5', '0.25', '-4', '1', '200', '50', '75'], 'the view kept');
  const restored = scriptOfLink(await makeLink(page));
  await expectSameScreen(page, 'restored', restored, 'the view typed in again', {cursor: prompt});

  // Held sideways the page still fits.
  await page.setViewport({width: 844, height: 390, isMobile: true, hasTouch: true, deviceScaleFactor: 3});
  await untilPlaced(page);
  await expectFits(page, 'landscape');
  expectSamePicture(await canvasPicture(page, 348), replayPicture('restored', restored), 'landscape', prompt);

  // One finger dragged over the plot zooms to the box it drew.
  const from = await touchPoint(page, 200, 30);
  const to = await touchPoint(page, 420, 180);
  await recordPointing(page);
  await page.touchscreen.touchStart(from.x, from.y);
  await page.touchscreen.touchMove((from.x + to.x) / 2, (from.y + to.y) / 2);
  await page.touchscreen.touchMove(to.x, to.y);
  await page.touchscreen.touchEnd();
  await untilViewChanged(page, -1.5);
  const zoomed = await shownValues(page);
  expectBoxBounds(zoomed, {xlow: -1.5, xhigh: 0.25, ylow: -4, yhigh: 1}, await pointedBox(page));
  const touched = scriptOfLink(await makeLink(page));
  await expectSameScreen(page, 'touched', touched, 'after a one-finger zoom', {cursor: prompt});

  // Two fingers drawn three times as far apart zoom in three times as close.
  const cdp = await page.createCDPSession();
  const centre = await pagePoint(page, 275, 111);
  const fingers = apart => [{x: centre.x - apart, y: centre.y, id: 0}, {x: centre.x + apart, y: centre.y, id: 1}];
  await cdp.send('Input.dispatchTouchEvent', {type: 'touchStart', touchPoints: fingers(20)});
  await cdp.send('Input.dispatchTouchEvent', {type: 'touchMove', touchPoints: fingers(40)});
  await cdp.send('Input.dispatchTouchEvent', {type: 'touchMove', touchPoints: fingers(60)});
  await cdp.send('Input.dispatchTouchEvent', {type: 'touchEnd', touchPoints: []});
  await untilViewChanged(page, zoomed.xlow);
  const pinched = await shownValues(page);
  const narrower = (pinched.xhigh - pinched.xlow) / (zoomed.xhigh - zoomed.xlow);
  // The box is a third of the plot's 450 columns, to the pixel, give or take
  // the pixel the bounds' shortest decimals may leave each side.
  assert.ok(Math.abs(narrower * 450 - 150) <= 1, `a pinch zooms in three times as close, not ${1 / narrower}`);
}

// --- links ---------------------------------------------------------------------------------

// The session as a link, one choice away from the Link button's short
// view link, which puts it into the address.
async function makeLink(page) {
  await page.evaluate(() => delete document.body.dataset.linkKind);
  await page.click('#link');
  await until(page, 'the link of the Link button', () => document.body.dataset.linkKind !== undefined);
  await page.evaluate(() => delete document.body.dataset.linkKind);
  await page.click('#link-session');
  await until(page, 'the session link in the address',
              () => document.body.dataset.linkKind === 'session' && location.hash.startsWith('#keys='));
  return page.evaluate(() => location.hash);
}

function scriptOfLink(hash) {
  return Buffer.from(hash.slice('#keys='.length).replace(/%([0-9A-F]{2})/g, (_, hex) => String.fromCharCode(parseInt(hex, 16))),
                     'latin1');
}

async function links(page) {
  // A session with a sweep stopped by a key, made into a link.
  await open(page);
  await page.focus('#typing');
  await type(page, 'npts\n20000\n');
  await untilWaitingForKey(page);
  await type(page, 'to\n32767\n');
  await untilWaitingForKey(page);
  await keyInSweep(page, 'KeyQ', 'q');
  await type(page, 'go\n');
  await untilWaitingForKey(page);
  await type(page, 'xl\n');
  await untilWaitingForKey(page);
  const hash = await makeLink(page);
  const script = scriptOfLink(hash);
  assert.match(script.toString('latin1'), /^npts\n20000\nto\n32767\ngo\n\{polls \d+\}qxl\n$/,
               `the session as a key script: ${JSON.stringify(script.toString('latin1'))}`);
  await expectSameScreen(page, 'linked', script, 'the session made into a link', {cursor: {row: 22, column: 55}});

  // Opened, the link plays the session back to the same screen.
  await page.goto('about:blank');
  await open(page, '/' + hash);
  await until(page, 'the link to be told done', () => document.body.dataset.link !== undefined);
  assert.equal(await page.evaluate(() => document.body.dataset.link), 'played');
  await expectSameScreen(page, 'linked', script, 'the link played', {cursor: {row: 22, column: 55}});
  assert.equal(await noticeText(page), 'The link has played.');

  // A link whose sweep never ends by itself (its step cannot move c): a
  // key typed while it plays stops the link and counts as typed, stopping
  // the sweep. No command or navigation button was enabled while the link
  // played, at any prompt it passed.
  const endless = 'xhigh\n-1.0000000596046448\nxlow\n-1.000000059604645\ngo\n{polls 999999999}x';
  const watching = await watchingPage(page);
  await page.goto('about:blank');
  await page.goto(origin() + '/#keys=' + encodeURIComponent(endless));
  await until(page, "the link's endless sweep", () => document.body.dataset.activity === 'sweep');
  assert.equal(await statusText(page), 'Playing the link…');
  await page.focus('#typing');
  await type(page, 'q');
  await untilWaitingForKey(page);
  assert.equal(await page.evaluate(() => document.body.dataset.link), 'stopped', 'the link stopped by a key');
  assert.equal(await noticeText(page), 'The link stopped: a key was typed while it played; the rest of it was left out.');
  assert.deepEqual(await page.evaluate(() => window.enabledWhilePlaying), [], 'buttons enabled while the link played');
  const stopped = scriptOfLink(await makeLink(page));
  assert.match(stopped.toString('latin1'), /^xhigh\n-1\.0000000596046448\nxlow\n-1\.000000059604645\ngo\n\{polls \d+\}q$/,
               `the session as a key script: ${JSON.stringify(stopped.toString('latin1'))}`);
  await expectSameScreen(page, 'link-stopped', stopped, 'the link stopped by a key', {cursor: prompt});

  // The answers that the helpers give a sweep stopped by a key as it
  // begins come late: held back from the moment it lets its helpers go
  // until the next sweep has handed them their work. That sweep draws its
  // own view all the same. Its view is another (Xhigh -0.5 for 0.25), its
  // columns numbered as the stopped one's were: a late answer taken for
  // its own would paint the stopped view's points at the plot's right.
  await type(page, 'xhigh\n0.25\nxlow\n-2\nnpts\n20000\nto\n32767\n');
  await untilWaitingForKey(page);
  await page.evaluate(() => {
    // From the moment the stopped sweep lets its helpers go until the next
    // has handed them their work.
    const helpers = Module.talwernHelpers;
    const {begin, end} = helpers;
    helpers.end = () => {
      helpers.end = end;
      end();
      window.heldAnswers = [];
      helpers.begin = (...work) => {
        helpers.begin = begin;
        const helping = begin(...work);
        setTimeout(() => {
          const held = window.heldAnswers;
          window.heldAnswers = null;
          window.answeredLate = held.length;
          for (const answer of held) answer();
        });
        return helping;
      };
    };
  });
  await keyInSweep(page, 'KeyX', 'x', 0);
  await type(page, 'go\n');
  await untilWaitingForKey(page);
  await type(page, 'to\n75\nxh\n-0.5\ngo\n');
  await untilWaitingForKey(page);
  assert.ok(await page.evaluate(() => window.answeredLate) > 0,
            'no answer of the stopped sweep came late (the page has helpers only with two cores or more)');
  const late = scriptOfLink(await makeLink(page));
  await expectSameScreen(page, 'late-answers', late, 'a sweep after one whose answers came late', {cursor: prompt});
  await page.removeScriptToEvaluateOnNewDocument(watching.identifier);

  // A link written by hand, with a pause of clock ticks that stops a sweep:
  // the page counts the program's time as talwern-replay does.
  const ticks = 'npts\n3000\ngo\n{ticks 2}x{idle}';
  await page.goto('about:blank');
  await open(page, '/#keys=' + encodeURIComponent(ticks));
  await expectSameScreen(page, 'ticks', ticks, 'a link with {ticks 2}', {cursor: prompt});

  // A link that is no key script is refused in one line, and the program
  // starts without it.
  await page.goto('about:blank');
  await open(page, '/#keys=go%0A%7Bidle');
  assert.equal(await noticeText(page), 'The link is not a key script (byte 3: unclosed brace); the program starts without it.');
  await expectSameScreen(page, 'start', '{idle}', 'the start screen after a bad link', {cursor: prompt});

  // A paste of 50,000 lines is typed as a link's keys are played: the page
  // keeps its turns meanwhile. Its own timer, every 5 ms, finds the longest
  // time it was kept waiting while the program took the pasted keys; held
  // to the paste's whole time, it is a small part of it.
  const lines = 'xl\n-1.5\nxl\n-1.25\n'.repeat(12500);
  await page.evaluate(text => {
    const ticks = window.pasteTicks = {longest: 0, start: performance.now(), end: null};
    let last = ticks.start;
    const timer = setInterval(() => {
      const now = performance.now();
      ticks.longest = Math.max(ticks.longest, now - last);
      last = now;
      if (document.body.dataset.waiting === 'key') {
        ticks.end = now;
        clearInterval(timer);
      }
    }, 5);
    const data = new DataTransfer();
    data.setData('text/plain', text);
    document.getElementById('typing').dispatchEvent(new ClipboardEvent('paste', {clipboardData: data, bubbles: true,
                                                                                 cancelable: true}));
  }, lines);
  await untilWaitingForKey(page);
  await until(page, "the page's timer to see the paste's end", () => window.pasteTicks.end !== null);
  const timed = await page.evaluate(() => window.pasteTicks);
  const took = timed.end - timed.start;
  console.log(`a paste of 50000 lines: typed in ${took.toFixed(0)} ms, the page kept waiting ${
      timed.longest.toFixed(0)} ms at most`);
  assert.ok(timed.longest < took / 4,
            `the paste kept the page waiting ${timed.longest.toFixed(0)} ms of its ${took.toFixed(0)} ms`);
  await expectSameScreen(page, 'pasted-lines', '{idle}' + lines + '{idle}', 'after a paste of 50,000 lines',
                         {cursor: prompt});
}

// --- pointing, a fault, and starting again -----------------------------------------------------

const shownValues = page => page.evaluate(() => Object.fromEntries(
    Array.from(document.querySelectorAll('#commands [data-value]')).map(output => [output.dataset.value,
                                                                             Number(output.textContent)])));

const screenRect = page => page.evaluate(() => {
  const r = document.getElementById('screen').getBoundingClientRect();
  return {left: r.left, top: r.top, width: r.width, height: r.height};
});

// The page's point in a pixel of the screen's plane: `within` of the
// pixel's width and height from its top left corner (its middle unless
// told). The mouse lands on the point itself.
async function pagePoint(page, x, y, within = 0.5) {
  const rect = await screenRect(page);
  return {x: rect.left + (x + within) * rect.width / 720, y: rect.top + (y + within) * rect.height / 348};
}

// A touch lands on whole page pixels: the one near the plane's pixel (x,
// y) that lies in the far half of a plane pixel in both directions.
async function touchPoint(page, x, y) {
  const rect = await screenRect(page);
  const near = (start, size, count, pixel) => {
    const middle = Math.round(start + (pixel + 0.5) * size / count);
    for (let step = 0; step < 8; step++) {
      for (const point of [middle + step, middle - step]) {
        const at = (point - start) * count / size;
        if (at - Math.floor(at) >= 0.5) return point;
      }
    }
    throw new Error(`no page pixel in the far half of the plane's pixel ${pixel}`);
  };
  return {x: near(rect.left, rect.width, 720, x), y: near(rect.top, rect.height, 348, y)};
}

// From here on, where the page is pressed and let go, with the screen's
// place each time.
function recordPointing(page) {
  return page.evaluate(() => {
    window.pointed = [];
    if (window.recordingPointing) return;
    window.recordingPointing = true;
    for (const type of ['pointerdown', 'pointerup']) {
      window.addEventListener(type, event => {
        const r = document.getElementById('screen').getBoundingClientRect();
        window.pointed.push({type, x: event.clientX, y: event.clientY, left: r.left, top: r.top, width: r.width,
                             height: r.height});
      }, true);
    }
  });
}

// The box between the plane's pixels where the recorded press and release
// came: the pixel of a point is the one whose area holds it.
async function pointedBox(page) {
  const events = await page.evaluate(() => window.pointed);
  const pixel = event => ({x: Math.floor((event.x - event.left) * 720 / event.width),
                           y: Math.floor((event.y - event.top) * 348 / event.height)});
  const from = pixel(events.find(event => event.type === 'pointerdown'));
  const to = pixel(events.findLast(event => event.type === 'pointerup'));
  return {left: Math.min(from.x, to.x), right: Math.max(from.x, to.x), top: Math.min(from.y, to.y),
          bottom: Math.max(from.y, to.y)};
}

// Until the keys that a gesture typed have been taken and the program
// waits at its prompt again with the view they give.
async function untilViewChanged(page, before) {
  try {
    await page.waitForFunction(before => document.body.dataset.activity === 'prompt' &&
                                   document.body.dataset.waiting === 'key' &&
                                   document.querySelector('[data-value=xlow]').textContent !== before &&
                                   !document.getElementById('home').disabled, {timeout: 60000},
                               String(before));
  } catch (error) {
    const state = await page.evaluate(() => JSON.stringify({...document.body.dataset,
                                                            xlow: document.querySelector('[data-value=xlow]').textContent,
                                                            home: document.getElementById('home').disabled}));
    throw new Error(`the view never changed from xlow ${before} (the page: ${state}); ${error.message}`);
  }
  await untilWaitingForKey(page);
}

// A bound typed for a box's edge lies on the edge's pixel: the plot that
// the box was drawn over, `low` on its pixel `first` and `high` on `last`
// (columns 50 to 500, rows 0 to 222), maps the bound (a single) to that
// pixel, to the nearest.
function expectOnPixel(value, low, high, pixel, first, last, what) {
  const landed = Math.round((Math.fround(value) - low) * (last - first) / (high - low)) + first;
  assert.equal(landed, pixel, `${what} ${value} lies on pixel ${landed}, not on the box's edge`);
}

function expectBoxBounds(bounds, before, box) {
  expectOnPixel(bounds.xlow, before.xlow, before.xhigh, box.left, 50, 500, 'xlow');
  expectOnPixel(bounds.xhigh, before.xlow, before.xhigh, box.right, 50, 500, 'xhigh');
  expectOnPixel(bounds.yhigh, before.yhigh, before.ylow, box.top, 0, 222, 'yhigh');
  expectOnPixel(bounds.ylow, before.yhigh, before.ylow, box.bottom, 0, 222, 'ylow');
}

async function pointing(page) {
  await open(page);
  await page.focus('#typing');

  // A box dragged with the mouse: the four bounds typed, to the pixel of
  // its edges, and the sweep.
  // Each point three quarters into its pixel: rounding would take the next.
  const from = await pagePoint(page, 140, 40, 0.75);
  const to = await pagePoint(page, 320, 150, 0.75);
  await recordPointing(page);
  await page.mouse.move(from.x, from.y);
  await page.mouse.down();
  await page.mouse.move((from.x + to.x) / 2, (from.y + to.y) / 2);
  await until(page, 'the box to show while dragging', () => !document.getElementById('box').hidden);
  await page.mouse.move(to.x, to.y);
  await page.mouse.up();
  await until(page, 'the box to go when the drag ends', () => document.getElementById('box').hidden);
  await untilViewChanged(page, -2);
  const zoomed = await shownValues(page);
  assert.deepEqual(await pointedBox(page), {left: 140, right: 320, top: 40, bottom: 150}, 'the pixels pointed at');
  expectBoxBounds(zoomed, {xlow: -2, xhigh: 0.25, ylow: -4, yhigh: 4}, {left: 140, right: 320, top: 40, bottom: 150});
  const typed = scriptOfLink(await makeLink(page));
  assert.match(typed.toString('latin1'), /go\n/, 'the zoom typed as keys');
  await expectSameScreen(page, 'zoomed', typed, 'after the zoom', {cursor: prompt});

  // The wheel zooms out, the right button goes back to the box's view,
  // and Forward to the wider one again.
  const middle = await pagePoint(page, 275, 111);
  await page.mouse.move(middle.x, middle.y);
  await page.mouse.wheel({deltaY: 100});
  await untilViewChanged(page, zoomed.xlow);
  const wider = await shownValues(page);
  assert.ok(wider.xhigh - wider.xlow > 1.9 * (zoomed.xhigh - zoomed.xlow), 'twice as wide');
  await page.mouse.click(middle.x, middle.y, {button: 'right'});
  await untilViewChanged(page, wider.xlow);
  assert.deepEqual(await shownValues(page), zoomed, 'back at the box');
  await page.click('#forward');
  await untilViewChanged(page, zoomed.xlow);
  assert.deepEqual(await shownValues(page), wider, 'forward again');
  await page.click('#back');
  await untilViewChanged(page, wider.xlow);
  await page.click('#home');
  await untilViewChanged(page, zoomed.xlow);
  assert.deepEqual(await shownValues(page), {xlow: -2, xhigh: 0.25, ylow: -4, yhigh: 4, npts: 150, from: 50, to: 75},
                   'home');
  await page.click('#back');
  await untilViewChanged(page, -2);
  assert.deepEqual(await shownValues(page), zoomed, 'back from home');

  // A fault ends the run: the status line says why and that the view is
  // kept; after the key prompt any key starts the program again, and the
  // page types the view back in.
  await page.focus('#typing');
  await type(page, 'npts\n0.4\n');
  await untilWaitingForKey(page);
  assert.equal(await statusText(page),
               'Division by zero: npts "0.4" rounds to 0; the view is kept for the next session. The program is ending: press any key.');
  assert.match(await spokenText(page), /Division by zero in module TALWERN/, 'the report, spoken');
  await type(page, ' ');
  await untilEnded(page);
  assert.match(await statusText(page), /; the view is kept for the next session\. Any key or a tap on the screen starts it again\.$/);
  assert.equal(await page.evaluate(() => document.getElementById('fresh').hidden), false, 'Fresh start offered');
  await page.keyboard.press('KeyZ');
  await untilRunning(page);
  await untilViewChanged(page, -2);
  assert.deepEqual(await shownValues(page), zoomed, 'the view kept after the fault');
  const restored = scriptOfLink(await makeLink(page));
  await expectSameScreen(page, 'restored-after-fault', restored, 'the view typed in again', {cursor: prompt});

  // Fresh start: the program's own values.
  await type(page, 'xhigh\n1\ngo\n');
  await until(page, 'the key prompt of the overflow', () => document.body.dataset.activity === 'key-prompt');
  await untilWaitingForKey(page);
  assert.match(await statusText(page), /^Overflow: an orbit escaped, as they do for c below -2 or above 0\.25; the last view whose sweep ended well is kept/);
  await type(page, ' ');
  await untilEnded(page);
  await page.click('#fresh');
  await untilRunning(page);
  await untilWaitingForKey(page);
  await expectSameScreen(page, 'start', '{idle}', 'a fresh start', {cursor: prompt});
}

// --- a movie ------------------------------------------------------------------------------------

// talwern-replay's movie as chromium decodes it (ImageDecoder): animated,
// two frames, each the picture of the plot after its sweep, pixel for pixel.
// The page's "Save movie" is the same movie of the same keys, byte for byte.
async function movie(page) {
  await open(page);
  await page.focus('#typing');
  await page.click('#save-movie');
  assert.equal(await page.evaluate(() => document.getElementById('notice').textContent),
               'No movie yet: a frame is made each time a sweep ends.', 'no movie before a sweep');
  await type(page, 'go\n');
  await untilWaitingForKey(page);
  const saved = await page.evaluate(() => new Promise(resolve => {
    Module.talwernPage.handOver = (bytes, kind) => resolve({kind, bytes: Array.from(bytes)});
    document.getElementById('save-movie').click();
  }));
  const pageMovie = path.join(workDir, 'page-movie.png');
  childProcess.execFileSync(replay, ['--movie', pageMovie, '--aspect', '--palette', 'amber'],
                            {input: 'go\n{idle}', stdio: ['pipe', 'ignore', 'inherit']});
  assert.equal(saved.kind, 'movie');
  assert.ok(Buffer.from(saved.bytes).equals(fs.readFileSync(pageMovie)), 'the page\'s movie is talwern-replay\'s');

  // In the afterglow the points a redraw takes away glow for a while, dimmer
  // and dimmer, then are dark: the fade the window shows, on the page.
  const swept = replayPicture('swept', 'go\n{idle}').lit;
  const cleared = replayPicture('cleared', 'go\n{idle}clear\n{idle}').lit;
  const gone = swept.findIndex((lit, i) => lit === 1 && cleared[i] === 0);
  const glowing = untilPainted(page);
  await page.select('#palette', 'afterglow');
  await glowing;
  await type(page, 'clear\n');
  const at = [gone % width, Math.floor(gone / width)];
  await until(page, 'a cleared point to glow dimmer than lit', ([x, y]) => {
    const canvas = document.getElementById('screen');
    const column = Math.floor((x + 0.5) * canvas.width / 720), row = Math.floor((y + 0.5) * canvas.height / 348);
    const green = canvas.getContext('2d').getImageData(column, row, 1, 1).data[1];
    return green > 0 && green < 0xFF;
  }, at);
  await until(page, 'the cleared point to fade to dark', ([x, y]) => {
    const canvas = document.getElementById('screen');
    const column = Math.floor((x + 0.5) * canvas.width / 720), row = Math.floor((y + 0.5) * canvas.height / 348);
    return canvas.getContext('2d').getImageData(column, row, 1, 1).data.slice(0, 3).every(channel => channel === 0);
  }, at);
  await untilWaitingForKey(page);
  expectSamePicture(await canvasPicture(page, 348), replayPicture('cleared', 'go\n{idle}clear\n{idle}'),
                    'the afterglow faded', prompt);

  const options = ['--crop', 'plot', '--aspect'];
  const file = path.join(workDir, 'movie.png');
  childProcess.execFileSync(replay, ['--movie', file, '--frame-ms', '300', ...options],
                            {input: 'go\n{idle}npts\n30\ngo\n{idle}', stdio: ['pipe', 'ignore', 'inherit']});
  const expected = [replayPicture('movie-1', 'go\n{idle}', options),
                    replayPicture('movie-2', 'go\n{idle}npts\n30\ngo\n{idle}', options)];
  const decoded = await page.evaluate(async bytes => {
    const decoder = new ImageDecoder({data: new Uint8Array(bytes), type: 'image/png'});
    await decoder.tracks.ready;
    const track = decoder.tracks.selectedTrack;
    const frames = [];
    for (let i = 0; i < track.frameCount; i++) {
      const {image} = await decoder.decode({frameIndex: i});
      const canvas = new OffscreenCanvas(image.displayWidth, image.displayHeight);
      const context = canvas.getContext('2d');
      context.drawImage(image, 0, 0);
      const data = context.getImageData(0, 0, canvas.width, canvas.height).data;
      frames.push({width: canvas.width, height: canvas.height, ms: image.duration / 1000,
                   lit: Array.from(data.filter((_, j) => j % 4 === 0), red => (red > 127 ? 1 : 0))});
      image.close();
    }
    return {animated: track.animated, count: track.frameCount, frames};
  }, Array.from(fs.readFileSync(file)));
  assert.equal(decoded.animated, true, 'the movie is animated');
  assert.equal(decoded.count, 2, 'a frame a sweep');
  decoded.frames.forEach((frame, i) => {
    assert.deepEqual([frame.width, frame.height, frame.ms], [630, 413, 300], `frame ${i}: its size and time`);
    const differ = frame.lit.filter((lit, j) => lit !== expected[i].lit[j]).length;
    assert.equal(differ, 0, `frame ${i}: pixels unlike the picture of its sweep`);
  });
}

// --- scaling ------------------------------------------------------------------------------------

// Where 2 x 3 blocks fit, every pixel of the screen is one, all alike.
async function scaling(page) {
  await page.setViewport({width: 1700, height: 1300});
  await open(page);
  const canvas = await page.evaluate(() => {
    const canvas = document.getElementById('screen');
    const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    let unequal = 0;
    for (let y = 0; y < canvas.height; y++)
      for (let x = 0; x < canvas.width; x++)
        if (data[(y * canvas.width + x) * 4] !== data[(Math.floor(y / 3) * 3 * canvas.width + Math.floor(x / 2) * 2) * 4])
          unequal++;
    return {width: canvas.width, height: canvas.height, scaling: canvas.dataset.scaling, unequal,
            shown: canvas.getBoundingClientRect().width};
  });
  assert.deepEqual(canvas, {width: 1440, height: 1044, scaling: 'blocks', unequal: 0, shown: 1440},
                   'the screen in blocks of 2 x 3');
  expectSamePicture(await canvasPicture(page, 348), replayPicture('start', '{idle}'), 'in blocks', prompt);

  // The colour chosen is the colour of the next visit.
  await page.select('#palette', 'white');
  await page.reload();
  await untilWaitingForKey(page);
  assert.equal(await page.evaluate(() => document.getElementById('palette').value), 'white', 'the palette kept');
  const litPixel = replayPicture('start', '{idle}').lit.indexOf(1);
  assert.deepEqual(await shownColour(page, litPixel % width, Math.floor(litPixel / width), 348), [0xFF, 0xFF, 0xFF],
                   'a lit pixel in white');

  // Fullscreen and back.
  // The button's text changes when the browser tells the page that the
  // fullscreen has changed, which comes after the element is set.
  await page.click('#fullscreen');
  await until(page, 'the page in fullscreen, its button offering to leave', () => document.fullscreenElement !== null &&
              document.getElementById('fullscreen').textContent === 'Leave fullscreen');
  await page.click('#fullscreen');
  await until(page, 'the page out of fullscreen, its button offering it again', () => document.fullscreenElement === null &&
              document.getElementById('fullscreen').textContent === 'Fullscreen');
}

// --- installed, and offline -------------------------------------------------------------------------

async function installed(page) {
  await open(page);
  await page.evaluate(() => navigator.serviceWorker.ready);
  const cdp = await page.createCDPSession();
  const {installabilityErrors} = await cdp.send('Page.getInstallabilityErrors');
  assert.deepEqual(installabilityErrors, [], 'the page installs');
  const {url, data} = await cdp.send('Page.getAppManifest');
  assert.equal(url, origin() + '/talwern.webmanifest');
  for (const icon of JSON.parse(data).icons) {
    const image = await page.evaluate(src => new Promise(resolve => {
      const img = new Image();
      img.onload = () => resolve({width: img.naturalWidth, height: img.naturalHeight});
      img.onerror = () => resolve(null);
      img.src = src;
    }), icon.src);
    assert.ok(image && image.width > 0, `the icon ${icon.src}`);
  }

  // The page's files, which the service worker keeps, are small: the page,
  // its program, and its sweep's helpers (their worker and module). The
  // program with its movies and posters is most of it (docs/performance.md
  // gives the bytes of each part).
  const pageFiles = Object.keys(JSON.parse(fs.readFileSync(path.join(webDir, 'talwern-build.json'), 'utf8')).files);
  const bytes = pageFiles.reduce((sum, file) => sum + fs.statSync(path.join(webDir, file)).size, 0);
  assert.ok(bytes < 640 * 1024, `the page's files take ${bytes} bytes`);

  // With the server gone the page starts all the same.
  await page.reload();
  await untilWaitingForKey(page);
  assert.equal(await page.evaluate(() => navigator.serviceWorker.controller !== null), true, 'the page under its worker');
  await server.cut();
  await page.reload();
  await untilRunning(page);
  await untilWaitingForKey(page);
  await expectSameScreen(page, 'start', '{idle}', 'the start screen offline', {cursor: prompt});
}

// --- the journeys ------------------------------------------------------------------------------------

(async () => {
  server = await serve(webDir);
  port = server.address().port;
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'talwern-chromium-'));
  const args = ['--headless', '--disable-gpu', '--disable-background-networking', '--disable-component-update',
                '--disable-sync', '--no-first-run', '--window-size=1460,1140'];
  // Chromium's sandbox refuses to run as root.
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({executablePath: '/usr/bin/chromium', userDataDir: profile, args,
                                          defaultViewport: {width: 1460, height: 1140}});
  const problems = [];
  let failed = false;
  const journeys = [
    ['at a desktop', desktop, {width: 1460, height: 1140}],
    ['at a phone', phone, {width: 390, height: 844, isMobile: true, hasTouch: true, deviceScaleFactor: 3}],
    ['links', links, {width: 1000, height: 800}],
    ['pointing and a fault', pointing, {width: 1000, height: 800}],
    ['scaling', scaling, {width: 1000, height: 800}],
    ['a movie', movie, {width: 1000, height: 800}],
    // In a context of its own a page is in an incognito profile, which
    // installs nothing: the last journey runs in the browser's own.
    ['installed and offline', installed, {width: 1000, height: 800}, 'own'],
  ];
  try {
    for (const [name, journey, viewport, own] of journeys) {
      const context = own ? browser.defaultBrowserContext() : await browser.createBrowserContext();
      const page = await context.newPage();
      await page.setViewport(viewport);
      page.on('console', message => {
        if (message.type() === 'error') problems.push(`${name}: console: ${message.text()}`);
      });
      page.on('pageerror', error => problems.push(`${name}: page: ${error.message}`));
      page.on('requestfailed', request => {
        if (!server.listening) return;  // the network cut off on purpose
        problems.push(`${name}: request failed: ${request.url()}`);
      });
      // Everything the page loads comes from its own server.
      page.on('request', request => {
        if (!request.url().startsWith(origin() + '/') && !request.url().startsWith('data:') &&
            request.url() !== 'about:blank')
          problems.push(`${name}: a request elsewhere: ${request.url()}`);
      });
      try {
        await journey(page);
      } catch (error) {
        error.message = `${name}: ${error.message}`;
        throw error;
      }
      if (!own) await context.close();
    }
    assert.deepEqual(problems, [], 'errors in the browser');
    console.log('browser test passed');
  } catch (error) {
    failed = true;
    console.error(process.env.TALWERN_TEST_STACK ? error.stack : error.message);
    console.error(`the pictures are in ${workDir}`);
    for (const problem of problems) console.error(problem);
  } finally {
    await browser.close();
    if (server.listening) server.close();
    fs.rmSync(profile, {recursive: true, force: true});
  }
  process.exit(failed ? 1 : 0);
})();
