#!/usr/bin/env node
// SPDX-License-Identifier: GPL-3.0-or-later
// Puts the npm package together in dist/ from a WebAssembly build of the
// engine: this folder's files, the build's tavrilo.js and tavrilo.wasm, and
// the version the build was configured with (CMake's project version, as
// npm writes it: 0.08 is 0.8.0). Then `npm pack ./dist` makes the tarball.
//   npm run build [-- --wasm DIR] [--out DIR]
//     DIR: the WebAssembly build (build-wasm of this checkout by default)
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const top = path.join(here, '..', '..');
const args = process.argv.slice(2);
const option = (name, fallback) => (args.includes(name) ? path.resolve(args[args.indexOf(name) + 1]) : fallback);
const wasmDir = option('--wasm', path.join(top, 'build-wasm'));
const out = option('--out', path.join(here, 'dist'));

function fail(message) {
  console.error(message);
  process.exit(1);
}

// "0.08" -> "0.8.0": npm's versions have three numbers without leading zeros.
function npmVersion(version) {
  const parts = version.split('.');
  if (parts.length > 3 || !parts.every((part) => /^\d+$/.test(part))) throw new Error(`no npm version for ${version}`);
  while (parts.length < 3) parts.push('0');
  return parts.map((part) => String(Number(part))).join('.');
}

for (const file of ['tavrilo.js', 'tavrilo.wasm', 'CMakeCache.txt']) {
  if (!fs.existsSync(path.join(wasmDir, file))) {
    fail(`${path.join(wasmDir, file)} is missing: make the WebAssembly build first ` +
      '(cmake -S . -B build-wasm -DCMAKE_TOOLCHAIN_FILE=cmake/emscripten.cmake && cmake --build build-wasm)');
  }
}
const cmakeVersion = /^CMAKE_PROJECT_VERSION:STATIC=(.*)$/m.exec(fs.readFileSync(path.join(wasmDir, 'CMakeCache.txt'), 'utf8'));
if (!cmakeVersion) fail(`${wasmDir}/CMakeCache.txt names no project version`);
const manifest = JSON.parse(fs.readFileSync(path.join(here, 'package.json'), 'utf8'));
const { name, scripts, ...rest } = manifest; // the scripts build the package and are no part of it
let version;
try {
  version = npmVersion(cmakeVersion[1]);
} catch (error) {
  fail(error.message);
}
const packed = { name, version, ...rest };

const copies = [
  ['index.js', 'index.js'],
  ['index.d.ts', 'index.d.ts'],
  ['README.md', 'README.md'],
  [path.join(top, 'COPYING'), 'COPYING'],
  ['engine/package.json', 'engine/package.json'],
  ['engine/worker.js', 'engine/worker.js'],
  ['engine/input-ring.js', 'engine/input-ring.js'],
  [path.join(wasmDir, 'tavrilo.js'), 'engine/tavrilo.js'],
  [path.join(wasmDir, 'tavrilo.wasm'), 'engine/tavrilo.wasm'],
];
fs.rmSync(out, { recursive: true, force: true });
fs.mkdirSync(path.join(out, 'engine'), { recursive: true });
for (const [from, to] of copies) fs.copyFileSync(path.resolve(here, from), path.join(out, to));
fs.writeFileSync(path.join(out, 'package.json'), JSON.stringify(packed, null, 2) + '\n');
console.log(`${path.relative(process.cwd(), out) || '.'}: tavrilo ${packed.version}, the engine from ${wasmDir}; npm pack ./${path.relative(process.cwd(), out)} makes the tarball`);
