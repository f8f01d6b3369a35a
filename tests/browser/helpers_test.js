// The sweep's helpers lost mid-sweep: under node, talwern-replay.js with a
// helper's files missing or its helpers ending as they work; in chromium,
// the page's Web Workers terminated or closing themselves as a large sweep
// runs, and helpers that never answer. Each run must end with the picture
// the native talwern-replay draws, the columns the helpers did not bring
// computed by the program itself, and a key must stop a sweep whatever the
// helpers do.
//
//   node tests/browser/helpers_test.js BUILD_WEB_DIR TALWERN_REPLAY WORK_DIR
'use strict';

const assert = require('node:assert/strict');
const childProcess = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const harness = require('./harness.js');

const [webDir, replay, workDir] = harness.testArguments('helpers_test.js');

// The largest sweep of the start window: long enough, even on every core,
// for its helpers to be lost while it runs.
const sweepKeys = 'npts\n32767\nto\n32767\n';
const script = sweepKeys + 'go\n{idle}';
const expected = harness.replayPicture(replay, workDir, 'largest', script);

// Where the screens differ, but for the line editor's cursor (row 21,
// column 55) that the page shows as it waits and talwern-replay does not.
function differing(actual) {
  assert.equal(actual.height, expected.height, "the screen's mode");
  let count = 0;
  for (let i = 0; i < expected.lit.length; i++) {
    const inCursor = Math.floor(i % 720 / 9) === 54 && Math.floor(Math.floor(i / 720) / 14) === 20;
    if (!inCursor && actual.lit[i] !== expected.lit[i]) count++;
  }
  return count;
}

// --- under node ---------------------------------------------------------------------

// A helper's script that ends its thread after its second result.
const endingHelper = `'use strict';
const {MessagePort} = require('worker_threads');
const post = MessagePort.prototype.postMessage;
let replies = 0;
MessagePort.prototype.postMessage = function (...message) {
  post.apply(this, message);
  if (++replies === 2) process.exit(0);
};
require('./talwern-orbits-worker-itself.js');
`;

const nodeCases = [
  ['the helpers\' script missing', dir => fs.rmSync(path.join(dir, 'talwern-orbits-worker.js'))],
  ['the helpers\' module missing', dir => fs.rmSync(path.join(dir, 'talwern-orbits.js'))],
  ['each helper ending after its second result', dir => {
    fs.renameSync(path.join(dir, 'talwern-orbits-worker.js'), path.join(dir, 'talwern-orbits-worker-itself.js'));
    fs.writeFileSync(path.join(dir, 'talwern-orbits-worker.js'), endingHelper);
  }],
];

function underNode() {
  for (const [what, change] of nodeCases) {
    const dir = fs.mkdtempSync(path.join(workDir, 'runner-'));
    for (const file of ['talwern-replay.js', 'talwern-replay.wasm', 'talwern-orbits.js', 'talwern-orbits.wasm', 'talwern-orbits-worker.js'])
      fs.copyFileSync(path.join(webDir, file), path.join(dir, file));
    change(dir);
    const picture = path.join(dir, 'screen.pbm');
    const run = childProcess.spawnSync(process.execPath, ['--no-experimental-fetch', path.join(dir, 'talwern-replay.js'),
                                                          '--screen', picture],
                                       {input: script, encoding: 'latin1', timeout: 120000});
    assert.ok(!run.error, `talwern-replay.js with ${what}: the run never ended (${run.error && run.error.code})`);
    assert.equal(run.status, 0, `talwern-replay.js with ${what}: its status; ${run.stderr.slice(-400)}`);
    assert.equal(differing(harness.readPbm(fs.readFileSync(picture))), 0,
                 `talwern-replay.js with ${what}: pixels differing from the native runner's`);
    fs.rmSync(dir, {recursive: true, force: true});
  }
}

// --- in chromium --------------------------------------------------------------------

// Run in the page before its own scripts: its Workers kept where the test
// reaches them, and changed as the case asks (`window.helperFault`).
function watchWorkers(fault) {
  const Original = self.Worker;
  self.helperWorkers = [];
  self.Worker = class extends Original {
    constructor(...options) {
      super(...options);
      self.helperWorkers.push(this);
      if (fault === 'terminated after its first result' && self.helperWorkers.length === 1) {
        this.addEventListener('message', event => {
          if (event.data && event.data.result) {
            self.helperTerminated = document.body.dataset.activity;
            this.terminate();
          }
        });
      }
    }
    postMessage(message, transfer) {
      // Helpers that never answer: their jobs go nowhere.
      if (fault === 'never answering' && message && message.job) return;
      super.postMessage(message, transfer);
    }
  };
}

const tone60 = 1193182 / 19886;
const tone70 = 1193182 / 17045;

async function inChromium() {
  const server = await harness.serve(webDir);
  const browser = await harness.launch();
  const problems = [];
  try {
    // A helper lost mid-sweep: the sweep draws what the native runner draws.
    for (const fault of ['terminated after its first result', 'closing itself as the sweep runs']) {
      const context = await browser.createBrowserContext();
      const page = await harness.watchedPage(context, problems, fault);
      await page.evaluateOnNewDocument(watchWorkers, fault);
      await harness.open(page, server.origin() + '/');
      await page.focus('#typing');
      await harness.type(page, sweepKeys);
      await harness.untilWaitingForKey(page, `${fault}: the prompt`);
      await page.waitForFunction(() => self.helperWorkers.length > 1);
      await harness.type(page, 'go\n');
      await page.waitForFunction(() => document.body.dataset.activity === 'sweep');
      if (fault === 'closing itself as the sweep runs') {
        const [helper] = page.workers().filter(worker => worker.url().endsWith('/talwern-orbits-worker.js'));
        await helper.evaluate(() => setTimeout(() => self.close(), 0));
        assert.equal(await page.evaluate(() => document.body.dataset.activity), 'sweep',
                     `${fault}: the sweep still running as its helper closed`);
      }
      await harness.untilWaitingForKey(page, `${fault}: the sweep's end`, 120000);
      if (fault === 'terminated after its first result') {
        assert.equal(await page.evaluate(() => self.helperTerminated), 'sweep',
                     `${fault}: the helper terminated in the sweep`);
      }
      assert.equal(await page.evaluate(() => Module.talwernPage.toneLog.at(-1)), tone70, `${fault}: the 70 Hz tone`);
      assert.equal(differing(await harness.canvasPicture(page, 348)), 0,
                   `${fault}: pixels differing from the native runner's`);
      await context.close();
    }

    // Helpers that never answer: a key stops the sweep that waits for them.
    {
      const fault = 'never answering';
      const context = await browser.createBrowserContext();
      const page = await harness.watchedPage(context, problems, fault);
      await page.evaluateOnNewDocument(watchWorkers, fault);
      await harness.open(page, server.origin() + '/?helpers=2');
      await page.focus('#typing');
      await harness.type(page, sweepKeys + 'go\n');
      await page.waitForFunction(() => document.body.dataset.activity === 'sweep');
      await harness.type(page, 'x');
      await harness.untilWaitingForKey(page, `${fault}: the key that stops the sweep`);
      assert.equal(await page.evaluate(() => Module.talwernPage.toneLog.at(-1)), tone60, `${fault}: the 60 Hz tone`);
      await context.close();
    }
    assert.deepEqual(problems, [], 'errors in the browser');
  } finally {
    await browser.closeAll();
    if (server.listening) server.close();
  }
}

(async () => {
  try {
    underNode();
    await inChromium();
    console.log('helpers test passed');
  } catch (error) {
    console.error(process.env.TALWERN_TEST_STACK ? error.stack : error.message);
    process.exit(1);
  }
})();
