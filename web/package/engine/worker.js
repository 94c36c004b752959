// SPDX-License-Identifier: GPL-3.0-or-later
// Runs the engine's WebAssembly build (tavrilo.js + tavrilo.wasm) in a
// worker: a Web Worker in the browser, a worker thread under Node. The first
// message starts it:
//   { input: SharedArrayBuffer of input-ring.js, module: the compiled
//     tavrilo.wasm, args: the command-line arguments, glue: where tavrilo.js
//     is (a path under Node, a URL in the browser; the one beside this file
//     when left out) }
// The engine then runs its command loop on this thread until it ends; its
// input comes through the ring, so this thread receives no more messages.
// It posts { type: 'line', line } for each line it writes (without CR LF),
// { type: 'stderr', text }, { type: 'exit', status } when it ends and
// { type: 'error', message } when it fails.
'use strict';
(function () {
  const inNode = typeof importScripts !== 'function';
  let post;

  function start({ input, module, args, glue }) {
    const ring = inNode ? require('./input-ring.js') : self.TavriloInputRing;
    if (!inNode) importScripts(glue || 'tavrilo.js');
    const factory = inNode ? require(glue || './tavrilo.js') : self.TavriloModule;
    const reader = new ring.InputReader(input);
    const decoder = new TextDecoder();
    let partial = '';
    const tavriloConsole = {
      bytesWaiting: () => reader.bytesWaiting(),
      readByte: () => reader.readByte(),
      sleep: (milliseconds) => reader.sleep(milliseconds),
      // The engine writes whole lines ending in CR LF, one call each.
      write(bytes) {
        partial += decoder.decode(bytes);
        let end;
        while ((end = partial.indexOf('\n')) >= 0) {
          post({ type: 'line', line: partial.slice(0, end).replace(/\r$/, '') });
          partial = partial.slice(end + 1);
        }
      },
      close() {},
    };
    factory({
      arguments: args || [],
      tavriloConsole,
      // The module is compiled once, by whoever starts workers, and handed
      // to each; nothing is fetched here (Emscripten's own loader would fetch
      // under Node too, which has fetch but no file URLs for it).
      instantiateWasm(imports, receive) {
        WebAssembly.instantiate(module, imports).then(
          (instance) => receive(instance, module),
          (error) => post({ type: 'error', message: String(error) }),
        );
        return {};
      },
      print: (text) => post({ type: 'line', line: text }),
      printErr: (text) => post({ type: 'stderr', text }),
      onExit: (status) => post({ type: 'exit', status }),
      onAbort: (what) => post({ type: 'error', message: String(what) }),
    });
  }

  if (inNode) {
    const { parentPort } = require('worker_threads');
    post = (message) => parentPort.postMessage(message);
    parentPort.once('message', start);
  } else {
    importScripts('input-ring.js');
    post = (message) => self.postMessage(message);
    self.onmessage = (event) => {
      self.onmessage = null;
      start(event.data);
    };
  }
})();
