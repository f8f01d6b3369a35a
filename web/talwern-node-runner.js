// talwern-replay.js under node (built into it with emcc --pre-js): the
// program runs on a worker thread of its own, and the process's main thread
// stays free to hear SIGTERM, SIGINT and SIGHUP. Node runs a signal's
// handler only on a main thread with nothing else to do, and the program
// holds its thread for the whole run.
//
// The program tells the main thread of each temporary output file it makes
// and of each it is done with (src/backends/headless/output_file.cpp). A
// terminating signal removes those still there and then ends the runner by
// that same signal, as the native runner's handler does. The main thread
// otherwise only waits, and exits with the program's status.
(function () {
  if (typeof process !== 'object' || typeof process.versions !== 'object' ||
      typeof process.versions.node !== 'string')
    return;
  const threads = require('worker_threads');
  if (!threads.isMainThread) {
    const data = threads.workerData;
    if (data && data.talwernFiles) {
      const port = data.talwernFiles;
      const making = data.talwernMaking;
      Module.talwernTemporaryFile = (file, pending) => port.postMessage({file, pending});
      Module.talwernMakingFile = value => {
        Atomics.store(making, 0, value);
        if (!value) Atomics.notify(making, 0);
      };
    }
    return;
  }

  // The module is loaded on the program's thread only.
  Module.instantiateWasm = () => ({});
  const fs = require('fs');
  const channel = new threads.MessageChannel();
  channel.port1.unref();
  // 1 while the program has made a temporary file and not yet told of it.
  const making = new Int32Array(new SharedArrayBuffer(4));
  const program = new threads.Worker(__filename, {
    argv: process.argv.slice(2),
    workerData: {talwernFiles: channel.port2, talwernMaking: making},
    transferList: [channel.port2],
  });

  // The files made and not yet taken back, as the program told of them in
  // turn: a signal reads its word so far when it comes.
  const files = new Set();
  function end(signal) {
    // A file the program is making is told of within moments: wait for
    // that (a few seconds at most, should the program's thread be stuck).
    for (let tries = 0; tries < 50 && Atomics.load(making, 0) === 1; tries++) Atomics.wait(making, 0, 1, 100);
    for (let word; (word = threads.receiveMessageOnPort(channel.port1));) {
      if (word.message.pending) {
        files.add(word.message.file);
      } else {
        files.delete(word.message.file);
      }
    }
    for (const file of files) {
      try {
        fs.unlinkSync(file);
      } catch (error) {
        // Gone already: it took its name as the signal came.
      }
    }
    process.off(signal, end);
    process.kill(process.pid, signal);
  }
  for (const signal of ['SIGTERM', 'SIGINT', 'SIGHUP']) process.on(signal, end);

  program.on('error', error => {
    fs.writeSync(2, (error && error.stack ? error.stack : String(error)) + '\n');
  });
  program.on('exit', status => {
    process.exitCode = status;
  });
})();
