// The sweep's helpers in the browser build: Web Workers of the page, worker
// threads under node, each running web/talwern-orbits-worker.js with a
// module of its own, so that no memory is shared and the page needs no
// special headers. Built into talwern.js and talwern-replay.js (emcc
// --pre-js); src/host_common/web_workers/ is the program's side. The workers
// start when a sweep first wants them and stay for the next. Where workers
// cannot be had, or one fails or is lost, the sweep computes on its own
// thread: what a lost helper held is computed there, with the same results.
//
// The page waits for a result with wait(), which gives the browser its turn;
// a key typed meanwhile ends the wait too (interrupt()), so that the sweep
// goes on by itself and its next poll finds the key. A helper that ends
// sends no word of it: each holds a lock of its own (Web Locks) that the
// page asks for too, and is given once the helper has gone.
//
// talwern-replay.js, which runs without a turn to give, blocks in waitSync()
// on a counter that the helpers share with it, and takes their results off
// their ports as they come. Its thread hears nothing else while it blocks:
// a warden thread starts the helpers and watches them, and tells of a
// helper that failed to start or ended through the same counter.
Module.talwernHelpers = (function () {
  const isNode = typeof process === 'object' && typeof process.versions === 'object' &&
      typeof process.versions.node === 'string';
  // The page's address may ask for fewer (`?helpers=0`: none), to hold the
  // page on every core against the page on its own thread.
  let cores = 1;
  if (isNode) {
    const os = require('os');
    cores = os.availableParallelism ? os.availableParallelism() : os.cpus().length;
  } else if (typeof Worker === 'function' && typeof navigator === 'object') {
    cores = navigator.hardwareConcurrency || 1;
    const asked = new URLSearchParams(self.location.search).get('helpers');
    if (asked !== null && /^\d+$/.test(asked)) cores = Math.min(cores, Number(asked));
  }
  const threads = isNode ? require('worker_threads') : null;
  // Under node: [0] counts the helpers' results and the warden's word, [1]
  // is set once a helper was lost.
  const signal = isNode ? new Int32Array(new SharedArrayBuffer(8)) : null;
  const helpers = [];  // {worker, port, load}: load counts the jobs out with it
  let using = 0;       // of them, those of this sweep
  let sweep = 0;
  let failed = false;
  const results = [];
  // Jobs wait here until a helper has fewer than two: each has the next
  // while it computes one, and the rest go to whichever finishes first.
  const queue = [];
  let waiter = null;
  // Each page's helpers' locks have names of their own.
  const lockPrefix = 'talwern-helper-' + Math.random().toString(36).slice(2) + '-';

  function dispatch() {
    while (queue.length > 0) {
      let chosen = null;
      for (let i = 0; i < using; i++)
        if (helpers[i].load < 2 && (chosen === null || helpers[i].load < chosen.load)) chosen = helpers[i];
      if (chosen === null) return;
      const job = queue.shift();
      chosen.load++;
      send(chosen, {job, sweep}, [job.buffer]);
    }
  }

  function wake() {
    if (waiter === null) return;
    const resume = waiter;
    waiter = null;
    resume();
  }

  // The helpers' module, compiled once for them all, so that each starts
  // without compiling its own and the code they run is made fast once.
  let compiled = null;
  function compile() {
    if (compiled !== null) return compiled;
    if (isNode) {
      const path = require('path');
      try {
        compiled = new WebAssembly.Module(require('fs').readFileSync(path.join(__dirname, 'talwern-orbits.wasm')));
      } catch (error) {
        compiled = undefined;
      }
    } else {
      const fetched = fetch('talwern-orbits.wasm');
      compiled = (WebAssembly.compileStreaming ? WebAssembly.compileStreaming(fetched)
                                               : fetched.then(response => response.arrayBuffer()).then(WebAssembly.compile))
                     .catch(() => undefined);
    }
    return compiled;
  }

  // A helper's messages wait until its first, which brings the module, has
  // gone. Under node they go on the helper's own port, which holds them
  // until the helper listens.
  function send(helper, message, transfer) {
    if (helper.port !== null) {
      helper.port.postMessage(message, transfer);
    } else if (helper.backlog === null) {
      helper.worker.postMessage(message, transfer);
    } else {
      helper.backlog.push({message, transfer});
    }
  }

  // A helper failed or was lost: the sweep computes the rest itself, and so
  // do the sweeps after it.
  function fail() {
    if (!failed && !isNode) {
      for (const helper of helpers) helper.worker.terminate();
    }
    failed = true;
    wake();
  }

  // Under node: the warden, a thread that starts each helper and tells the
  // program's thread, blocked as it waits, when one failed or ended. Its
  // code is its own, so that it starts whatever files are missing (and a
  // string, which the build's minifier leaves as it is).
  let warden = null;
  const wardenCode = `
    const {parentPort, workerData, Worker} = require('worker_threads');
    const {script, signal} = workerData;
    const lost = () => {
      Atomics.store(signal, 1, 1);
      Atomics.add(signal, 0, 1);
      Atomics.notify(signal, 0);
    };
    parentPort.on('message', ({start}) => {
      try {
        const helper = new Worker(script);
        helper.on('error', lost);
        helper.on('exit', lost);
        helper.postMessage({start}, [start.connect]);
      } catch (error) {
        lost();
      }
    });`;

  function start() {
    const helper = {worker: null, port: null, load: 0, backlog: []};
    helper.take = message => {
      if (message.failed) {
        fail();
        return;
      }
      if (message.holding) {
        // Granted once the helper holds it no more: it has ended.
        navigator.locks.request(message.holding, () => fail());
        return;
      }
      helper.load--;
      if (message.sweep === sweep) results.push(message.result);
      dispatch();
      wake();
    };
    if (isNode) {
      const path = require('path');
      if (warden === null) {
        warden = new threads.Worker(wardenCode, {
          eval: true,
          workerData: {script: path.join(__dirname, 'talwern-orbits-worker.js'), signal},
        });
        warden.unref();
      }
      const channel = new threads.MessageChannel();
      helper.port = channel.port1;
      helper.backlog = null;
      const start = {compiled: compile(), connect: channel.port2, signal};
      warden.postMessage({start}, [channel.port2]);
      return helper;
    }
    const worker = new Worker('talwern-orbits-worker.js');
    helper.worker = worker;
    compile().then(module => {
      const start = {compiled: module};
      if (self.navigator && navigator.locks) start.lock = lockPrefix + helpers.indexOf(helper);
      worker.postMessage({start});
      for (const waiting of helper.backlog) worker.postMessage(waiting.message, waiting.transfer);
      helper.backlog = null;
    });
    worker.onmessage = event => helper.take(event.data);
    worker.onerror = fail;
    return helper;
  }

  // Under node: the results that have come, taken off the helpers' ports,
  // and the warden's word of a helper lost.
  function collect() {
    if (Atomics.load(signal, 1) !== 0) failed = true;
    for (const helper of helpers) {
      if (helper.port === null) continue;
      for (let message; (message = threads.receiveMessageOnPort(helper.port));) helper.take(message.message);
    }
  }

  // The page starts its helpers as it loads, so that they are ready by the
  // first sweep; under node, where most runs sweep little, the first sweep
  // that wants them starts them.
  if (!isNode && cores > 1) {
    setTimeout(() => {
      try {
        while (helpers.length < cores) helpers.push(start());
      } catch (error) {
        fail();
      }
    }, 0);
  }

  return {
    available() { return !failed && cores > 1; },
    // How many helpers the sweep gets, 0 for none.
    begin(setup, most) {
      if (failed) return 0;
      using = Math.min(most, cores);
      try {
        while (helpers.length < using) helpers.push(start());
      } catch (error) {
        failed = true;
        return 0;
      }
      sweep++;
      results.length = 0;
      for (let i = 0; i < using; i++) send(helpers[i], {setup, sweep});
      return using;
    },
    post(job) {
      queue.push(job);
      dispatch();
    },
    ready() {
      if (isNode) collect();
      return failed || results.length > 0;
    },
    // A key was typed: a wait for a result ends now.
    interrupt() { wake(); },
    wait() {
      return new Promise(resolve => {
        if (failed || results.length > 0) {
          resolve();
        } else {
          waiter = resolve;
        }
      });
    },
    waitSync() {
      for (;;) {
        const seen = Atomics.load(signal, 0);
        collect();
        if (failed || results.length > 0) return;
        Atomics.wait(signal, 0, seen);
      }
    },
    // The next result's size, or -1 when none will come.
    nextSize() { return failed || results.length === 0 ? -1 : results[0].length; },
    next() { return results.shift(); },
    end() {
      sweep++;
      results.length = 0;
      queue.length = 0;
    },
    // How many helpers have been started.
    started() { return helpers.length; },
  };
})();
