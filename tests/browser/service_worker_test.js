// The page's service worker across two builds of the page, in chromium:
// the files of one build served together, never one file of another build
// among them, even when a request fails as the server changes builds; the
// build the page last loaded online is the one it starts with offline; the
// kept files do not grow with the page's query, and the page's address
// works offline whatever its query or fragment.
//
//   node tests/browser/service_worker_test.js BUILD_WEB_DIR TALWERN_REPLAY WORK_DIR
'use strict';

const assert = require('node:assert/strict');
const childProcess = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const harness = require('./harness.js');

const [webDir, replay, workDir] = harness.testArguments('service_worker_test.js');

// Two builds of the page: the build's files, each of the page's script and
// the program's marked with the build's letter, and their list written
// again as the build writes it.
const files = Object.keys(JSON.parse(fs.readFileSync(path.join(webDir, 'talwern-build.json'), 'utf8')).files);
function build(letter) {
  const dir = path.join(workDir, 'build-' + letter);
  fs.rmSync(dir, {recursive: true, force: true});
  fs.mkdirSync(dir);
  for (const file of [...files, 'talwern-sw.js']) {
    fs.mkdirSync(path.dirname(path.join(dir, file)), {recursive: true});
    fs.copyFileSync(path.join(webDir, file), path.join(dir, file));
  }
  fs.appendFileSync(path.join(dir, 'talwern-page.js'), `\nself.pageBuild = '${letter}';\n`);
  fs.appendFileSync(path.join(dir, 'talwern.js'), `\nself.programBuild = '${letter}';\n`);
  childProcess.execFileSync('cmake', [`-DDIR=${dir}`, `-DFILES=${files.join('|')}`, '-P',
                                      path.join(__dirname, '../../apps/talwern-web/page_build.cmake')]);
  return {dir, name: JSON.parse(fs.readFileSync(path.join(dir, 'talwern-build.json'), 'utf8')).build};
}
const first = build('A');
const second = build('B');

// Which build the page's script and its program came from.
const builds = page => page.evaluate(() => `page ${self.pageBuild}, program ${self.programBuild}`);

// The caches' names, and how many entries they hold in all.
const kept = page => page.evaluate(async () => {
  const names = await caches.keys();
  let entries = 0;
  for (const name of names) entries += (await (await caches.open(name)).keys()).length;
  return {names: names.sort(), entries};
});

(async () => {
  const server = await harness.serve(first.dir);
  const browser = await harness.launch();
  const problems = [];
  let failed = false;
  try {
    const page = await harness.watchedPage(browser.defaultBrowserContext(), problems, 'the service worker');
    const address = server.origin() + '/';

    // The first build, kept as it loads, then served by the worker.
    await harness.open(page, address);
    await page.evaluate(() => navigator.serviceWorker.ready);
    await harness.open(page, address);
    assert.equal(await page.evaluate(() => navigator.serviceWorker.controller !== null), true,
                 'the page under its worker');
    assert.equal(await builds(page), 'page A, program A', 'the first build');

    // The server has the second build, and the program's script fails once
    // as the page opens: the page is the first build, whole.
    server.root = second.dir;
    server.failing.set('talwern.js', 1);
    await harness.open(page, address);
    assert.equal(await builds(page), 'page A, program A', 'a request failed while the build changed');

    // Opened again, it is the second build, whole.
    await harness.open(page, address);
    assert.equal(await builds(page), 'page B, program B', 'the second build');
    const before = await kept(page);
    assert.deepEqual(before.names, [`talwern-build-${first.name}`, `talwern-build-${second.name}`, 'talwern-chosen'].sort(),
                     'a cache for each build, the one before kept for pages still open with it');

    // The page's query is not a file of its own.
    for (const query of ['?utm=1', '?utm=2', '?utm=3', '?helpers=0', '?helpers=0&utm=4'])
      await harness.open(page, address + query);
    assert.deepEqual(await kept(page), before, 'the kept files after the page was opened with queries');

    // Offline: the build last loaded online, with a query and with a link.
    await server.cut();
    await harness.open(page, address + '?helpers=0');
    assert.equal(await builds(page), 'page B, program B', 'offline, with ?helpers=0');
    await harness.open(page, address + '#keys=go%0A%7Bidle%7D');
    assert.equal(await builds(page), 'page B, program B', 'offline, a link');
    const expected = harness.replayPicture(replay, workDir, 'go', 'go\n{idle}');
    const shown = await harness.canvasPicture(page, expected.height);
    assert.equal(harness.plotDifference(shown, expected), 0, 'offline, the link played: pixels of the plot differing');
    assert.deepEqual(problems.filter(problem => !/ERR_CONNECTION_REFUSED|Failed to load resource/.test(problem)), [],
                     'errors in the browser');
    console.log('service worker test passed');
  } catch (error) {
    failed = true;
    console.error(process.env.TALWERN_TEST_STACK ? error.stack : error.message);
    for (const problem of problems) console.error(problem);
  } finally {
    await browser.closeAll();
    if (server.listening) server.close();
  }
  process.exit(failed ? 1 : 0);
})();
