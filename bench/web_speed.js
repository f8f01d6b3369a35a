// The heavy sweep (npts 1000, to 32767, the start ranges) four ways, side by
// side in each round: the bare x87 recurrence (bench/bare_chain.cpp), the
// native talwern-replay, talwern-replay.js under node, and the page in
// headless chromium. Prints the medians of the rounds and each as a ratio
// to the bare recurrence (its seconds over theirs), and the longest frame
// the page took while sweeping. In the same rounds, the largest sweep
// (npts 32767) in the page on its own thread and with its helpers, and
// their speed ratio. Then the page's start, from its address to the
// program's prompt on the screen, at a first visit and again from the
// service worker's copy, beside fetching and compiling the program alone.
// Run by scripts/bench-web:
//
//   node bench/web_speed.js BARE_CHAIN TALWERN_REPLAY BUILD_WEB_DIR ROUNDS
'use strict';

const childProcess = require('node:child_process');
const fs = require('node:fs');
const http = require('node:http');
const os = require('node:os');
const path = require('node:path');
const puppeteer = require(path.join(__dirname, '../tests/browser/node_modules/puppeteer-core'));

const [bareChain, replay, webDir, roundsText] = process.argv.slice(2);
const rounds = Number(roundsText || 3);
const script = 'npts\n1000\nto\n32767\ngo\n{idle}';

function seconds(command, args, input) {
  const start = process.hrtime.bigint();
  childProcess.execFileSync(command, args, {input, stdio: ['pipe', 'ignore', 'inherit']});
  return Number(process.hrtime.bigint() - start) / 1e9;
}

function serve(root) {
  const types = {'.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.wasm': 'application/wasm',
                 '.webmanifest': 'application/manifest+json', '.svg': 'image/svg+xml', '.png': 'image/png'};
  const server = http.createServer((request, response) => {
    const name = new URL(request.url, 'http://127.0.0.1').pathname;
    const file = path.join(root, name === '/' ? 'index.html' : path.normalize(name));
    if (!file.startsWith(root + path.sep) || !fs.existsSync(file)) return response.writeHead(404).end();
    response.writeHead(200, {'Content-Type': types[path.extname(file)] || 'application/octet-stream'});
    fs.createReadStream(file).pipe(response);
  });
  return new Promise(resolve => server.listen(0, '127.0.0.1', () => resolve(server)));
}

// One sweep in a fresh page: from its Enter to the prompt's wait that
// follows, the longest frame meanwhile, and the helpers the page started.
// `query` may ask the page for no helpers (`?helpers=0`).
async function pageSweep(browser, port, npts, query = '') {
  const page = await browser.newPage();
  await page.goto(`http://127.0.0.1:${port}/${query}`);
  const waiting = () => page.waitForFunction(() => document.body.dataset.waiting === 'key', {timeout: 600000});
  await waiting();
  await page.focus('#typing');
  await page.keyboard.type(`npts\n${npts}\nto\n32767\n`);
  await waiting();
  await page.keyboard.type('go');
  await page.evaluate(() => { Module.talwernPage.frameTimes.length = 0; });
  const start = process.hrtime.bigint();
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => document.body.dataset.waiting !== 'key');
  await waiting();
  const took = Number(process.hrtime.bigint() - start) / 1e9;
  const frames = await page.evaluate(() => Module.talwernPage.frameTimes.slice());
  const helpers = await page.evaluate(() => Module.talwernHelpers.started());
  await page.close();
  return {took, longestFrame: Math.max(...frames), helpers};
}

// In a context of its own, so that nothing is cached yet: the page's own
// time (performance.now() from the navigation) when the screen first
// shows the prompt, at the first visit and at the next, served by the
// service worker; and what fetching and compiling talwern.wasm alone takes.
async function pageStart(browser, port) {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  const started = () => page.waitForFunction(() => Module.talwernPage.startedMs(), {polling: 10})
      .then(handle => handle.jsonValue());
  await page.goto(`http://127.0.0.1:${port}/`);
  const first = await started();
  await page.evaluate(() => navigator.serviceWorker.ready);
  await page.reload();
  const again = await started();
  const compile = await page.evaluate(async () => {
    const start = performance.now();
    await WebAssembly.compileStreaming(fetch('talwern.wasm', {cache: 'no-store'}));
    return performance.now() - start;
  });
  await context.close();
  return {first, again, compile};
}

const median = values => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

(async () => {
  const root = path.resolve(webDir);
  const server = await serve(root);
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'talwern-bench-'));
  const args = ['--headless', '--disable-gpu', '--disable-background-networking', '--disable-component-update',
                '--disable-sync', '--no-first-run', '--window-size=1000,800'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({executablePath: '/usr/bin/chromium', userDataDir: profile, args,
                                          defaultViewport: {width: 1000, height: 800}});
  const times = {bare: [], native: [], node: [], page: [], largestOwn: [], largestHelped: [], ratios: [], first: [],
                 again: [], compile: []};
  let longestFrame = 0;
  let helpers = 0;
  try {
    for (let round = 0; round < rounds; round++) {
      times.bare.push(Number(childProcess.execFileSync(bareChain).toString().split(' ')[0]));
      times.native.push(seconds(replay, [], script));
      times.node.push(seconds(process.execPath, ['--no-experimental-fetch', path.join(root, 'talwern-replay.js')], script));
      const port = server.address().port;
      const swept = await pageSweep(browser, port, 1000);
      times.page.push(swept.took);
      longestFrame = Math.max(longestFrame, swept.longestFrame);
      // The largest sweep on the page's own thread, then with its helpers.
      const own = await pageSweep(browser, port, 32767, '?helpers=0');
      const helped = await pageSweep(browser, port, 32767);
      times.largestOwn.push(own.took);
      times.largestHelped.push(helped.took);
      times.ratios.push(own.took / helped.took);
      longestFrame = Math.max(longestFrame, own.longestFrame, helped.longestFrame);
      helpers = helped.helpers;
      const start = await pageStart(browser, server.address().port);
      for (const name of ['first', 'again', 'compile']) times[name].push(start[name]);
    }
  } finally {
    await browser.close();
    server.close();
    fs.rmSync(profile, {recursive: true, force: true});
  }
  const bare = median(times.bare);
  const rows = [
    ['bare x87 recurrence, native', bare],
    ['talwern-replay, native', median(times.native)],
    ['talwern-replay.js, node', median(times.node)],
    ['the page, headless chromium', median(times.page)],
  ];
  console.log(`heavy sweep (npts 1000, to 32767, start ranges), medians of ${rounds} rounds`);
  for (const [name, time] of rows)
    console.log(`${name.padEnd(30)} ${time.toFixed(3).padStart(8)} s   ${(bare / time).toFixed(3).padStart(7)} of bare`);
  console.log(`longest frame of the page while sweeping: ${longestFrame.toFixed(1)} ms`);
  const ownLargest = median(times.largestOwn);
  const helpedLargest = median(times.largestHelped);
  console.log(`largest sweep (npts 32767, to 32767), the page on its own thread ${ownLargest.toFixed(3)} s, ` +
              `with ${helpers} helpers ${helpedLargest.toFixed(3)} s`);
  console.log(`| largest sweep, page with ${helpers} helpers / page on its own thread (median / best) | ` +
              `${median(times.ratios).toFixed(2)} / ${(Math.min(...times.largestOwn) / Math.min(...times.largestHelped)).toFixed(2)} | >= 5 |`);
  console.log(`the page's start to its prompt, medians of ${rounds} rounds`);
  const compile = median(times.compile);
  for (const [name, key] of [['fetching and compiling talwern.wasm', 'compile'], ['first visit', 'first'],
                             ['again, from the service worker', 'again']])
    console.log(`${name.padEnd(36)} ${median(times[key]).toFixed(1).padStart(7)} ms   ${(median(times[key]) / compile).toFixed(2).padStart(5)} x the compile`);
})();
