#!/usr/bin/env node
// SPDX-License-Identifier: GPL-3.0-or-later
// Puts together the static page in web/dist: the page's own files from
// web/src, the board (chessground) and the rules (chess.js) from
// node_modules (run `npm ci` in web/ first), and the engine as the npm
// package (web/package), made from a WebAssembly build directory into
// web/package/dist and copied whole into web/dist/tavrilo, where the page
// imports it as any other page would.
//   node web/build.js [--wasm DIR]   DIR: build-wasm of this checkout by default
'use strict';
const { execFileSync } = require('child_process');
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

for (const [from] of copies) {
  if (!fs.existsSync(path.join(web, from))) {
    console.error(`web/${from} is missing: run npm ci in web/ first`);
    process.exit(1);
  }
}

const packageDir = path.join(web, 'package', 'dist');
try {
  execFileSync(process.execPath, [path.join(web, 'package', 'build.js'), '--wasm', wasmDir, '--out', packageDir], { stdio: 'inherit' });
} catch {
  process.exit(1);
}
fs.rmSync(dist, { recursive: true, force: true });
fs.mkdirSync(path.join(dist, 'vendor'), { recursive: true });
for (const [from, to] of copies) fs.copyFileSync(path.join(web, from), path.join(dist, to));
fs.cpSync(packageDir, path.join(dist, 'tavrilo'), { recursive: true });
console.log(`web/dist: ${copies.length} files and the tavrilo package, the engine from ${wasmDir}`);
