// What the page's checks in chromium share: a server of the test's own
// that can be cut off or made to fail a file, the system's chromium, the
// canvas read back as talwern-replay's screen, and the page's waits.
'use strict';

const assert = require('node:assert/strict');
const childProcess = require('node:child_process');
const fs = require('node:fs');
const http = require('node:http');
const os = require('node:os');
const path = require('node:path');
const puppeteer = require('puppeteer-core');

const types = {'.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.wasm': 'application/wasm',
               '.json': 'application/json', '.webmanifest': 'application/manifest+json', '.svg': 'image/svg+xml',
               '.png': 'image/png'};

// Serves the files of `server.root` (which may change) on 127.0.0.1. It can
// be cut off, as a network that goes away, and made to answer a file's
// next requests with an error (`server.failing`: name -> how many more).
function serve(root) {
  const sockets = new Set();
  const server = http.createServer((request, response) => {
    const name = decodeURIComponent(new URL(request.url, 'http://127.0.0.1').pathname);
    const base = path.resolve(server.root);
    const file = path.join(base, name === '/' ? 'index.html' : name);
    const failing = server.failing.get(path.basename(file)) || 0;
    if (failing > 0) {
      server.failing.set(path.basename(file), failing - 1);
      response.writeHead(503).end();
      return;
    }
    if (!file.startsWith(base + path.sep) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, {'Content-Type': types[path.extname(file)] || 'application/octet-stream'});
    fs.createReadStream(file).pipe(response);
  });
  server.root = root;
  server.failing = new Map();
  server.on('connection', socket => {
    sockets.add(socket);
    socket.on('close', () => sockets.delete(socket));
  });
  server.cut = () => new Promise(resolve => {
    server.close(resolve);
    for (const socket of sockets) socket.destroy();
  });
  server.origin = () => `http://127.0.0.1:${server.address().port}`;
  return new Promise(resolve => server.listen(0, '127.0.0.1', () => resolve(server)));
}

// A test's three arguments, BUILD_WEB_DIR TALWERN_REPLAY WORK_DIR, with
// WORK_DIR made; without them the usage, and the exit.
function testArguments(name) {
  const [webDir, replay, workDir] = process.argv.slice(2);
  if (!webDir || !replay || !workDir) {
    console.error(`usage: ${name} BUILD_WEB_DIR TALWERN_REPLAY WORK_DIR`);
    process.exit(2);
  }
  fs.mkdirSync(workDir, {recursive: true});
  return [webDir, replay, workDir];
}

// The system's chromium, headless, with a profile of its own that
// `closeAll` removes, its window and pages `size` large.
async function launch(size = {width: 1000, height: 800}) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'talwern-chromium-'));
  const args = ['--headless', '--disable-gpu', '--disable-background-networking', '--disable-component-update',
                '--disable-sync', '--no-first-run', `--window-size=${size.width},${size.height}`];
  // Chromium's sandbox refuses to run as root.
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({executablePath: '/usr/bin/chromium', userDataDir: profile, args,
                                          defaultViewport: size});
  browser.closeAll = async () => {
    await browser.close();
    fs.rmSync(profile, {recursive: true, force: true});
  };
  return browser;
}

// A page that records what went wrong in it.
async function watchedPage(context, problems, name) {
  const page = await context.newPage();
  page.on('pageerror', error => problems.push(`${name}: page: ${error.message}`));
  page.on('console', message => {
    if (message.type() === 'error') problems.push(`${name}: console: ${message.text()}`);
  });
  return page;
}

// The lit pixels of a binary PBM, one byte a pixel; `what` says whose
// picture it is not, where it is none.
function readPbm(bytes, what = 'no PBM picture') {
  const header = bytes.toString('latin1', 0, 32).match(/^P4\s+(\d+)\s+(\d+)\s/);
  assert.ok(header, what);
  const [, w, h] = header.map(Number);
  const rowBytes = Math.ceil(w / 8);
  const start = header[0].length;
  const lit = new Uint8Array(w * h);
  for (let y = 0; y < h; y++)
    for (let x = 0; x < w; x++)
      lit[y * w + x] = (bytes[start + y * rowBytes + (x >> 3)] >> (7 - (x & 7))) & 1;
  return {width: w, height: h, lit};
}

// The picture that the native talwern-replay leaves for a script.
function replayPicture(replay, workDir, name, script) {
  const picture = path.join(workDir, name + '.pbm');
  fs.rmSync(picture, {force: true});
  childProcess.execFileSync(replay, ['--screen', picture], {input: script, stdio: ['pipe', 'ignore', 'inherit']});
  return readPbm(fs.readFileSync(picture), 'talwern-replay wrote no PBM picture');
}

// The canvas read back as the screen's 720 columns and `height` rows: each
// pixel at the centre of the canvas area it covers, lit where the
// palette's colour is brighter than half.
async function canvasPicture(page, height) {
  const shown = await page.evaluate(() => {
    const canvas = document.getElementById('screen');
    const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    return {width: canvas.width, height: canvas.height, red: Array.from(data.filter((_, i) => i % 4 === 0))};
  });
  const width = 720;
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

// How many pixels of the plot's rows differ between two pictures: the
// prompt's row with the line editor's cursor is left out.
function plotDifference(actual, expected) {
  assert.equal(actual.height, expected.height, "the screen's mode");
  let differing = 0;
  for (let i = 0; i < 20 * 14 * 720; i++) differing += actual.lit[i] !== expected.lit[i] ? 1 : 0;
  return differing;
}

// Until the program waits for a key and the canvas shows the screen it
// waits with.
async function untilWaitingForKey(page, what, timeout = 60000) {
  try {
    await page.waitForFunction(() => document.body.dataset.waiting === 'key' &&
                                   document.body.dataset.shown === 'settled', {timeout});
  } catch (error) {
    const state = await page.evaluate(() => JSON.stringify(document.body.dataset));
    throw new Error(`${what}: the program never waited for a key (the page: ${state}); ${error.message}`);
  }
}

async function open(page, address) {
  await page.goto(address);
  try {
    await page.waitForFunction(() => document.body.dataset.program === 'running', {timeout: 60000});
  } catch (error) {
    throw new Error(`opening ${address}: the program never ran; ${error.message}`);
  }
  await untilWaitingForKey(page, `opening ${address}`);
}

async function type(page, keys) {
  for (const key of keys) {
    if (key === '\n') await page.keyboard.press('Enter');
    else await page.keyboard.type(key);
  }
}

module.exports = {testArguments, serve, launch, watchedPage, readPbm, replayPicture, canvasPicture, plotDifference,
                  untilWaitingForKey, open, type};
