// The chaotic-largest sweep (xlow -2, xhigh -1.5, npts 32767, to 32767),
// side by side in each round: the native talwern-replay and
// talwern-replay.js under node, each pinned to the first core this process
// may use, and then the native talwern-replay and the page in headless
// chromium with its helpers, on every core this process may use (run it
// under taskset to choose them). The runners' times are their wall time
// less that of a run that only stops (starting the process, and for node
// compiling the WebAssembly); the page's runs from its Enter to the prompt's
// wait that follows. Prints the medians of the rounds, each against the
// native runner on the same cores (their seconds over its), and the longest
// frame the page took while sweeping. Then the page's start, from its
// address to the program's prompt on the screen, at a first visit and again
// from the service worker's copy, beside fetching and compiling the program
// alone. Run by scripts/bench-web:
//
//   node bench/web_speed.js TALWERN_REPLAY BUILD_WEB_DIR ROUNDS
'use strict';

const childProcess = require('node:child_process');
const fs = require('node:fs');
const http = require('node:http');
const os = require('node:os');
const path = require('node:path');
const puppeteer = require(path.join(__dirname, '../tests/browser/node_modules/puppeteer-core'));

const [replay, webDir, roundsText] = process.argv.slice(2);
const rounds = Number(roundsText || 3);
const values = 'xlow\n-2\nxhigh\n-1.5\nnpts\n32767\nto\n32767\n';
const script = values + 'go\n{idle}';

function seconds(command, args, input) {
  const start = process.hrtime.bigint();
  childProcess.execFileSync(command, args, {input, stdio: ['pipe', 'ignore', 'inherit']});
  return Number(process.hrtime.bigint() - start) / 1e9;
}

// The cores this process may use, as taskset's list, and the first of them.
const allowed = fs.readFileSync('/proc/self/status', 'utf8').match(/^Cpus_allowed_list:\s*(\S+)/m)[1];
const firstCore = allowed.split(',')[0].split('-')[0];

// A runner's sweep: its wall time less that of a run that only stops, on
// the cores given (taskset's list) or on every allowed one.
function sweepSeconds(command, args, cores) {
  const [program, words] = cores ? ['taskset', ['-c', cores, command, ...args]] : [command, args];
  return seconds(program, words, script) - seconds(program, words, '{idle}');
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
async function pageSweep(browser, port, query = '') {
  const page = await browser.newPage();
  await page.goto(`http://127.0.0.1:${port}/${query}`);
  const waiting = () => page.waitForFunction(() => document.body.dataset.waiting === 'key', {timeout: 600000});
  await waiting();
  await page.focus('#typing');
  await page.keyboard.type(values);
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
  const times = {native1: [], node1: [], native: [], page: [], first: [], again: [], compile: []};
  let longestFrame = 0;
  let helpers = 0;
  const node = [process.execPath, ['--no-experimental-fetch', path.join(root, 'talwern-replay.js')]];
  try {
    for (let round = 0; round < rounds; round++) {
      times.native1.push(sweepSeconds(replay, [], firstCore));
      times.node1.push(sweepSeconds(...node, firstCore));
      times.native.push(sweepSeconds(replay, []));
      const swept = await pageSweep(browser, server.address().port);
      times.page.push(swept.took);
      longestFrame = Math.max(longestFrame, swept.longestFrame);
      helpers = swept.helpers;
      const start = await pageStart(browser, server.address().port);
      for (const name of ['first', 'again', 'compile']) times[name].push(start[name]);
    }
  } finally {
    await browser.close();
    server.close();
    fs.rmSync(profile, {recursive: true, force: true});
  }
  const cores = os.availableParallelism ? os.availableParallelism() : os.cpus().length;
  console.log(`chaotic-largest sweep (xlow -2, xhigh -1.5, npts 32767, to 32767), medians of ${rounds} rounds`);
  const row = (name, time, against) =>
    console.log(`${name.padEnd(44)} ${time.toFixed(3).padStart(7)} s   ${(time / against).toFixed(2).padStart(5)} x native`);
  const native1 = median(times.native1);
  const native = median(times.native);
  row(`talwern-replay, native, core ${firstCore}`, native1, native1);
  row(`talwern-replay.js, node, core ${firstCore}`, median(times.node1), native1);
  row(`talwern-replay, native, cores ${allowed} (${cores})`, native, native);
  row(`the page, ${helpers} helpers, cores ${allowed}`, median(times.page), native);
  console.log(`longest frame of the page while sweeping: ${longestFrame.toFixed(1)} ms`);
  console.log(`the page's start to its prompt, medians of ${rounds} rounds`);
  const compile = median(times.compile);
  for (const [name, key] of [['fetching and compiling talwern.wasm', 'compile'], ['first visit', 'first'],
                             ['again, from the service worker', 'again']])
    console.log(`${name.padEnd(36)} ${median(times[key]).toFixed(1).padStart(7)} ms   ${(median(times[key]) / compile).toFixed(2).padStart(5)} x the compile`);
})();
