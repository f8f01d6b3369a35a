// The sweep's helpers in the browser build: Web Workers of the page, worker
// threads under node, each running web/talwern-orbits-worker.js with a
// module of its own, so that no memory is shared and the page needs no
// special headers. Built into talwern.js and talwern-replay.js (emcc
// --pre-js); src/host_common/web_workers/ is the program's side. The workers
// start when a sweep first wants them and stay for the next. Where workers
// cannot be had, or one fails, the sweep computes on its own thread.
//
// The page waits for a result with wait(), which gives the browser its turn;
// talwern-replay.js, which runs without a turn to give, blocks in waitSync()
// on a counter that the helpers share with it, and takes their results off
// their ports as they come.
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
  const signal = isNode ? new Int32Array(new SharedArrayBuffer(4)) : null;
  const helpers = [];  // {worker, port, load}: load counts the jobs out with it
  let using = 0;       // of them, those of this sweep
  let sweep = 0;
  let failed = false;
  const results = [];
  // Jobs wait here until a helper has fewer than two: each has the next
  // while it computes one, and the rest go to whichever finishes first.
  const queue = [];
  let waiter = null;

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
  // gone.
  function send(helper, message, transfer) {
    if (helper.backlog === null) {
      helper.worker.postMessage(message, transfer);
    } else {
      helper.backlog.push({message, transfer});
    }
  }

  function start() {
    const script = isNode ? require('path').join(__dirname, 'talwern-orbits-worker.js') : 'talwern-orbits-worker.js';
    const worker = isNode ? new threads.Worker(script) : new Worker(script);
    const helper = {worker, port: null, load: 0, backlog: []};
    const started = module => {
      const start = {compiled: module};
      const transfer = [];
      if (isNode) {
        const channel = new threads.MessageChannel();
        helper.port = channel.port1;
        start.connect = channel.port2;
        start.signal = signal;
        transfer.push(channel.port2);
      }
      worker.postMessage({start}, transfer);
      for (const waiting of helper.backlog) worker.postMessage(waiting.message, waiting.transfer);
      helper.backlog = null;
    };
    if (isNode) {
      started(compile());
    } else {
      compile().then(started);
    }
    helper.take = message => {
      if (message.failed) {
        failed = true;
      } else {
        helper.load--;
        if (message.sweep === sweep) results.push(message.result);
        dispatch();
      }
      wake();
    };
    const onError = () => {
      failed = true;
      wake();
    };
    if (isNode) {
      worker.on('error', onError);
      worker.unref();
    } else {
      worker.onmessage = event => helper.take(event.data);
      worker.onerror = onError;
    }
    return helper;
  }

  // Under node: the results that have come, taken off the helpers' ports.
  function collect() {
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
        failed = true;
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
