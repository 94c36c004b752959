// SPDX-License-Identifier: GPL-3.0-or-later
// The page's own modules (web/src) for tests under Node: they are ES modules
// in a CommonJS package, so each is imported from a copy named .mjs.
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const { pathToFileURL } = require('url');

async function loadPageModule(file) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tavrilo-web-'));
  try {
    const copy = path.join(dir, file.replace(/\.js$/, '.mjs'));
    fs.copyFileSync(path.join(__dirname, '..', 'src', file), copy);
    return await import(pathToFileURL(copy));
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

module.exports = { loadPageModule };
