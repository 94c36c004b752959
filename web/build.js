#!/usr/bin/env node
// SPDX-License-Identifier: GPL-3.0-or-later
// Puts together the static page in web/dist: the page's own files from
// web/src, the board (chessground) and the rules (chess.js) from
// node_modules (run `npm ci` in web/ first), and the engine from a
// WebAssembly build directory.
//   node web/build.js [--wasm DIR]   DIR: build-wasm of this checkout by default
'use strict';
const fs = require('fs');
const path = require('path');

const web = __dirname;
const args = process.argv.slice(2);
const wasmAt = args.indexOf('--wasm');
const wasmDir = path.resolve(wasmAt >= 0 ? args[wasmAt + 1] : path.join(web, '..', 'build-wasm'));
const dist = path.join(web, 'dist');

const copies = [
  ...fs.readdirSync(path.join(web, 'src')).map((name) => [path.join('src', name), name]),
  ['node_modules/chessground/dist/chessground.min.js', 'vendor/chessground.min.js'],
  ['node_modules/chessground/assets/chessground.base.css', 'vendor/chessground.base.css'],
  ['node_modules/chessground/assets/chessground.brown.css', 'vendor/chessground.brown.css'],
  ['node_modules/chessground/assets/chessground.cburnett.css', 'vendor/chessground.cburnett.css'],
  ['node_modules/chessground/LICENSE', 'vendor/LICENSE.chessground'],
  ['node_modules/chess.js/dist/esm/chess.js', 'vendor/chess.js'],
  ['node_modules/chess.js/LICENSE', 'vendor/LICENSE.chess.js'],
];

for (const file of ['tavrilo.js', 'tavrilo.wasm']) {
  if (!fs.existsSync(path.join(wasmDir, file))) {
    console.error(`${path.join(wasmDir, file)} is missing: make the WebAssembly build first ` +
      '(cmake -S . -B build-wasm -DCMAKE_TOOLCHAIN_FILE=cmake/emscripten.cmake && cmake --build build-wasm)');
    process.exit(1);
  }
}
for (const [from] of copies) {
  if (!fs.existsSync(path.join(web, from))) {
    console.error(`web/${from} is missing: run npm ci in web/ first`);
    process.exit(1);
  }
}

fs.rmSync(dist, { recursive: true, force: true });
fs.mkdirSync(path.join(dist, 'vendor'), { recursive: true });
for (const [from, to] of copies) fs.copyFileSync(path.join(web, from), path.join(dist, to));
for (const file of ['tavrilo.js', 'tavrilo.wasm']) fs.copyFileSync(path.join(wasmDir, file), path.join(dist, file));
console.log(`web/dist: ${copies.length + 2} files, the engine from ${wasmDir}`);
