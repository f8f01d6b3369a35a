// talwern-replay.js cut short by a terminating signal, as the native
// runner is: the temporary files of its outputs are removed, the picture
// that was there stays, and the runner ends by that signal.
//
//   node node_signals_test.js TALWERN-REPLAY.JS SCRATCH-FOLDER
'use strict';
const assert = require('assert');
const childProcess = require('child_process');
const fs = require('fs');
const path = require('path');

const [replay, scratch] = process.argv.slice(2);
const oldPicture = 'P1\n1 1\n0\n';
// Thirty sweeps of the largest size: far longer than the wait below on
// any machine.
let longRun = 'xhigh\n-1.8\nnpts\n32767\nto\n32767\n';
for (let sweep = 0; sweep < 30; sweep++) longRun += 'go\n{idle}';
const temporary = name => /^\.(shot\.pbm|text)\.[A-Za-z0-9]{6}$/.test(name);

// Resolves once `ready()` holds of the folder's names, checked on each
// change the folder sees.
function whenFolder(folder, ready, what, seconds) {
  return new Promise((resolve, reject) => {
    const watcher = fs.watch(folder);
    const timer = setTimeout(() => {
      watcher.close();
      reject(new Error(`waited ${seconds} s for ${what}; the folder holds ${fs.readdirSync(folder)}`));
    }, seconds * 1000);
    const check = () => {
      if (!ready(fs.readdirSync(folder))) return;
      clearTimeout(timer);
      watcher.close();
      resolve();
    };
    watcher.on('change', check);
    check();
  });
}

async function cutShort(signal) {
  const folder = path.join(scratch, signal);
  fs.rmSync(folder, {recursive: true, force: true});
  fs.mkdirSync(folder, {recursive: true});
  const picture = path.join(folder, 'shot.pbm');
  fs.writeFileSync(picture, oldPicture);
  const keys = path.join(scratch, signal + '.keys');
  fs.writeFileSync(keys, longRun);

  const input = fs.openSync(keys, 'r');
  const run = childProcess.spawn(
      process.execPath, [...process.execArgv, replay, '--screen', picture, '--text', path.join(folder, 'text')],
      {stdio: [input, 'ignore', 'pipe']});
  fs.closeSync(input);
  let errors = '';
  run.stderr.on('data', chunk => errors += chunk);
  const ended = new Promise(resolve => run.on('exit', (status, by) => resolve({status, by})));

  // Both outputs' temporary files are there once the program has started.
  await whenFolder(folder, names => names.filter(temporary).length === 2, 'the two temporary files', 60);
  run.kill(signal);
  const end = await ended;
  assert.deepStrictEqual(end, {status: null, by: signal}, `${signal}: ${errors}`);
  assert.deepStrictEqual(fs.readdirSync(folder), ['shot.pbm'], `${signal}: a temporary file was left`);
  assert.strictEqual(fs.readFileSync(picture, 'latin1'), oldPicture, signal);
}

(async () => {
  for (const signal of ['SIGTERM', 'SIGINT', 'SIGHUP']) await cutShort(signal);
})().catch(error => {
  console.error(error);
  process.exitCode = 1;
});
