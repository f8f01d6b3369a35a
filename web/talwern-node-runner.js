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
      Module.talwernTemporaryFile = (file, pending) => port.postMessage({file, pending});
    }
    return;
  }

  // The module is loaded on the program's thread only.
  Module.instantiateWasm = () => ({});
  const fs = require('fs');
  const channel = new threads.MessageChannel();
  channel.port1.unref();
  const program = new threads.Worker(__filename, {
    argv: process.argv.slice(2),
    workerData: {talwernFiles: channel.port2},
    transferList: [channel.port2],
  });

  // The files made and not yet taken back, as the program told of them in
  // turn: a signal reads its word so far when it comes.
  const files = new Set();
  function end(signal) {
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
