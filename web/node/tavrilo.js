#!/usr/bin/env node
// SPDX-License-Identifier: GPL-3.0-or-later
// The WebAssembly engine as a console program under Node, for tests and for
// interfaces that start an engine command:
//   node web/node/tavrilo.js [--seed N | bench [DEPTH]]
// Standard input goes into the engine's input ring, its lines come out on
// standard output with CR LF, and its exit status is this program's. The
// engine runs in a worker thread (web/package/engine/worker.js, the npm
// package's) exactly as in a browser's Web Worker. TAVRILO_WASM names tavrilo.js (build-wasm/tavrilo.js
// of this checkout by default); tavrilo.wasm lies beside it.
'use strict';
const fs = require('fs');
const path = require('path');
const { Worker } = require('worker_threads');
const ring = require('../package/engine/input-ring.js');

const glue = path.resolve(process.env.TAVRILO_WASM || path.join(__dirname, '..', '..', 'build-wasm', 'tavrilo.js'));
const wasmFile = glue.replace(/\.js$/, '.wasm');

async function main() {
  const module = await WebAssembly.compile(fs.readFileSync(wasmFile));
  const input = ring.createInputBuffer();
  const writer = new ring.InputWriter(input);
  const worker = new Worker(path.join(__dirname, '..', 'package', 'engine', 'worker.js'));
  // An interface that closes its end of our output ends nothing: like the
  // native engine, this one notices its going at the end of its input.
  process.stdout.on('error', () => {});
  worker.on('message', (message) => {
    if (message.type === 'line') process.stdout.write(message.line + '\r\n');
    else if (message.type === 'stderr') process.stderr.write(message.text + '\n');
    else if (message.type === 'error') process.stderr.write('tavrilo.wasm: ' + message.message + '\n');
  });
  worker.on('error', (error) => {
    process.stderr.write('tavrilo.wasm: ' + error + '\n');
    process.exitCode = 1;
  });
  worker.on('exit', (code) => {
    if (process.exitCode === undefined) process.exitCode = code;
    // Stop reading: the engine takes no more input.
    process.stdin.destroy();
  });
  worker.postMessage({ input, module, args: process.argv.slice(2), glue });
  process.stdin.on('data', (bytes) => writer.writeBytes(new Uint8Array(bytes)));
  process.stdin.on('end', () => writer.end());
}

main().catch((error) => {
  process.stderr.write('tavrilo.wasm: ' + error.message + '\n');
  process.exitCode = 1;
});
