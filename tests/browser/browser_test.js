// The page of the browser build in the system's chromium, headless: a user's
// journey through the program, the screen read back from the canvas and held
// pixel for pixel to talwern-replay's picture of the same keys.
//
//   node tests/browser/browser_test.js BUILD_WEB_DIR TALWERN_REPLAY WORK_DIR
//
// The page is served from BUILD_WEB_DIR on 127.0.0.1 by a small server of
// the test's own. Exits 0 when every check passed.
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

const types = {'.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.wasm': 'application/wasm'};

function serve(root) {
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
  return new Promise(resolve => server.listen(0, '127.0.0.1', () => resolve(server)));
}

// --- talwern-replay's pictures -------------------------------------------------------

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

function replayPicture(name, script, options = []) {
  const picture = path.join(workDir, name + '.pbm');
  childProcess.execFileSync(replay, ['--screen', picture, ...options], {input: script, stdio: ['pipe', 'ignore', 'inherit']});
  return readPbm(fs.readFileSync(picture));
}

// --- the canvas, read back ----------------------------------------------------------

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

// While the line editor waits it shows its cursor as an inverted cell; it
// takes the cursor away when the read ends, and talwern-replay's picture is
// taken after its last read has ended. `cursor` names that cell
// ({row, column}, 1-based) where the page waits at a line read.
// The colour the canvas shows at the centre of a screen pixel.
function shownColour(page, x, y, height) {
  return page.evaluate((x, y, height) => {
    const canvas = document.getElementById('screen');
    const column = Math.floor((x + 0.5) * canvas.width / 720);
    const row = Math.floor((y + 0.5) * canvas.height / height);
    return Array.from(canvas.getContext('2d').getImageData(column, row, 1, 1).data.slice(0, 3));
  }, x, y, height);
}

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

// The screen's mode as the page shows it: 348 rows in the graphics mode,
// 350 in the text mode.
function shownRows(page) {
  return page.evaluate(() => Module.talwernPage.shownRows());
}

// Until the program waits for a key and the canvas shows the screen it
// waits with.
async function untilWaitingForKey(page, timeout = 60000) {
  await page.waitForFunction(() => document.body.dataset.waiting === 'key' && document.body.dataset.shown === 'settled',
                             {timeout});
}

// Until the program has ended and the canvas shows its last screen.
async function untilEnded(page) {
  await page.waitForFunction(() => document.body.dataset.program === 'ended' && document.body.dataset.shown === 'settled');
}

// Until the canvas has been drawn anew.
async function untilPainted(page) {
  const paints = await page.evaluate(() => Module.talwernPage.paints());
  await page.waitForFunction(before => Module.talwernPage.paints() > before, {}, paints);
}

async function type(page, keys) {
  for (const key of keys) {
    if (key === '\n') await page.keyboard.press('Enter');
    else await page.keyboard.type(key);
  }
}

// --- the journey ----------------------------------------------------------------------

async function journey(page) {
  await page.goto(`http://127.0.0.1:${server.address().port}/`);
  await page.waitForFunction(() => document.body.dataset.program === 'running');
  await page.focus('#screen');
  await untilWaitingForKey(page);

  // The default sweep, drawn as talwern-replay draws it.
  let script = 'go\n';
  await type(page, script);
  await untilWaitingForKey(page);
  // The prompt's input starts in column 55 of row 21.
  const prompt = {row: 21, column: 55};
  expectSamePicture(await canvasPicture(page, 348), replayPicture('go', script + '{idle}'), '«go»', prompt);
  assert.equal(await page.evaluate(() => Module.talwernPage.toneLog.at(-1)), 1193182 / 17045, 'the 70 Hz tone');

  // The palettes colour what the canvas shows; the PNG is the screen at 4:3.
  const litPixel = replayPicture('go', script + '{idle}').lit.indexOf(1);
  const painted = untilPainted(page);
  await page.select('#palette', 'green');
  await painted;
  assert.deepEqual(await shownColour(page, litPixel % width, Math.floor(litPixel / width), 348), [0x33, 0xFF, 0x33],
                   'a lit pixel in green');
  await page.select('#palette', 'amber');
  const png = await page.evaluate(() => new Promise(resolve => {
    Module.talwernPage.handOver = (bytes, kind) => resolve({kind, head: Array.from(bytes.slice(0, 24))});
    document.getElementById('save').click();
  }));
  assert.equal(png.kind, 'png');
  const head = Buffer.from(png.head);
  assert.equal(head.toString('latin1', 1, 4), 'PNG', 'a PNG file');
  assert.deepEqual([head.readUInt32BE(16), head.readUInt32BE(20)], [720, 540], 'the PNG at 4:3');
  await page.focus('#screen');

  // Backspace, Tab and F1 are the program's while the canvas has the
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
  assert.equal(await page.evaluate(() => document.activeElement.id), 'screen', 'the focus after Tab');
  script += '{idle}x{Backspace}{Tab}{F1}{Esc}';

  // A long sweep, stopped by a key: the 60 Hz tone, and the prompt again.
  await type(page, 'npts\n20000\nto\n32767\n');
  await untilWaitingForKey(page);
  await type(page, 'go\n');
  // On every core it takes a few tenths of a second: the key comes while it
  // runs.
  await new Promise(resolve => setTimeout(resolve, 50));
  assert.notEqual(await page.evaluate(() => document.body.dataset.waiting), 'key', 'the long sweep ended early');
  await type(page, 'x');
  await untilWaitingForKey(page, 10000);
  assert.equal(await page.evaluate(() => Module.talwernPage.toneLog.at(-1)), 1193182 / 19886, 'the 60 Hz tone');

  // The help page in the text mode, and a key back to an empty plot.
  await type(page, 'clear\nhelp\n');
  await page.waitForFunction(() => Module.talwernPage.shownRows() === 350);
  await type(page, ' ');
  await untilWaitingForKey(page);
  script += '{idle}npts\n20000\nto\n32767\ngo\n{polls 1000}x{idle}clear\nhelp\n{polls 10} {idle}';
  expectSamePicture(await canvasPicture(page, 348), replayPicture('help', script), 'back from «help»', prompt);

  // The stop command: the report and the key prompt on the screen, as at a
  // console; after its key the program ends and the page keeps the last
  // screen, which is talwern-replay's picture.
  await type(page, 'stop\n');
  await untilWaitingForKey(page);
  await type(page, 'x');
  await untilEnded(page);
  expectSamePicture(await canvasPicture(page, 348), replayPicture('stop', script + 'stop\n', ['--console']),
                    '«stop»');

  // And the page runs it anew.
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => document.body.dataset.program === 'running');
  await untilWaitingForKey(page);
  expectSamePicture(await canvasPicture(page, 348), replayPicture('start', '{idle}'), 'the start screen of the new run',
                    prompt);

  // A sweep in a tab in the background goes on to its end, and the canvas
  // shows all of it when the tab is in front again.
  await type(page, 'npts\n3000\n');
  await untilWaitingForKey(page);
  await type(page, 'go\n');
  const other = await page.browser().newPage();
  await other.bringToFront();
  assert.equal(await page.evaluate(() => document.visibilityState), 'hidden', 'the page in the background');
  await page.waitForFunction(() => document.body.dataset.waiting === 'key', {timeout: 60000, polling: 100});
  await page.bringToFront();
  await other.close();
  await untilWaitingForKey(page);
  script = 'npts\n3000\ngo\n{idle}';
  expectSamePicture(await canvasPicture(page, 348), replayPicture('background', script), 'a sweep in the background',
                    prompt);

  // Ctrl-C at the prompt: «*Break*» behind the line typed, then the key
  // prompt; its key ends the program.
  await type(page, 'go');
  await page.keyboard.down('Control');
  await page.keyboard.press('KeyC');
  await page.keyboard.up('Control');
  await untilWaitingForKey(page);
  await type(page, 'x');
  await untilEnded(page);
  expectSamePicture(await canvasPicture(page, 348), replayPicture('break', script + 'go{Ctrl-C}', ['--console']),
                    'Ctrl-C at the prompt');
}

let server;

(async () => {
  server = await serve(webDir);
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'talwern-chromium-'));
  const args = ['--headless', '--disable-gpu', '--disable-background-networking', '--disable-component-update',
                '--disable-sync', '--no-first-run', '--window-size=1460,1140'];
  // Chromium's sandbox refuses to run as root.
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({executablePath: '/usr/bin/chromium', userDataDir: profile, args,
                                          defaultViewport: {width: 1460, height: 1140}});
  const problems = [];
  let failed = false;
  try {
    const page = await browser.newPage();
    page.on('console', message => {
      if (message.type() === 'error') problems.push('console: ' + message.text());
    });
    page.on('pageerror', error => problems.push('page: ' + error.message));
    page.on('requestfailed', request => problems.push('request failed: ' + request.url()));
    // Everything the page loads comes from its own server.
    page.on('request', request => {
      if (!request.url().startsWith(`http://127.0.0.1:${server.address().port}/`) && !request.url().startsWith('data:'))
        problems.push('a request elsewhere: ' + request.url());
    });
    await journey(page);
    assert.deepEqual(problems, [], 'errors in the browser');
    console.log('browser test passed');
  } catch (error) {
    failed = true;
    console.error(error.message);
    console.error(`the pictures are in ${workDir}`);
    for (const problem of problems) console.error(problem);
  } finally {
    await browser.close();
    server.close();
    fs.rmSync(profile, {recursive: true, force: true});
  }
  process.exit(failed ? 1 : 0);
})();
