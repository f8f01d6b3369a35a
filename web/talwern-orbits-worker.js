// A helper of the sweep: a Web Worker of the page, or a worker thread of
// talwern-replay.js under node, with its own talwern-orbits module. It takes
// a sweep's setup and then its jobs, as bytes, and posts each job's result
// back, its buffer handed over rather than copied (web/talwern-helpers.js is
// the other side). A message of an earlier sweep than its setup's is
// answered with no result. Its first message brings the module compiled
// once for every helper (or none, when that failed: then the helper loads
// its own); in the browser the name of a lock that it holds for as long as
// it lives, so that the page learns when it has gone; under node a port of
// its own for its jobs and results, and a shared counter that wakes the
// program's thread, which waits for them blocked.
'use strict';

(function () {
  const isNode = typeof process === 'object' && typeof process.versions === 'object' &&
      typeof process.versions.node === 'string';
  let port;
  let factory;
  if (isNode) {
    port = require('worker_threads').parentPort;
    factory = require(require('path').join(__dirname, 'talwern-orbits.js'));
  } else {
    port = self;
    importScripts('talwern-orbits.js');
    factory = self.TalwernOrbits;
  }
  let replyPort = port;
  let signal = null;
  let loaded = null;
  const reply = (message, transfer) => {
    replyPort.postMessage(message, transfer);
    if (signal !== null) {
      Atomics.add(signal, 0, 1);
      Atomics.notify(signal, 0);
    }
  };
  let sweep = -1;

  function copyIn(module, bytes) {
    const at = module._talwern_orbits_room(bytes.length);
    module.HEAPU8.set(bytes, at);
  }

  function handle(module, message) {
    if (message.setup) {
      copyIn(module, message.setup);
      sweep = module._talwern_orbits_setup() ? message.sweep : -1;
      return;
    }
    if (message.sweep !== sweep) {
      reply({sweep: message.sweep, result: null});
      return;
    }
    copyIn(module, message.job);
    const size = module._talwern_orbits_compute();
    const at = module._talwern_orbits_result();
    const result = module.HEAPU8.slice(at, at + size);
    reply({sweep, result}, [result.buffer]);
  }

  const onMessage = message => {
    if (message.start) {
      const {compiled, connect, lock} = message.start;
      if (connect) {
        replyPort = connect;
        signal = message.start.signal;
        connect.on('message', onMessage);
      }
      if (lock) {
        navigator.locks.request(lock, () => {
          reply({holding: lock});
          return new Promise(() => {});
        });
      }
      const instantiateWasm = (imports, receive) => {
        WebAssembly.instantiate(compiled, imports).then(instance => receive(instance, compiled));
        return {};
      };
      loaded = factory(compiled ? {instantiateWasm} : {});
      loaded.then(module => module._talwern_orbits_warm_up(), () => {});
      return;
    }
    loaded.then(module => handle(module, message), () => reply({failed: true}));
  };
  if (isNode) {
    port.on('message', onMessage);
  } else {
    port.onmessage = event => onMessage(event.data);
  }
})();
