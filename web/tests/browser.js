// SPDX-License-Identifier: GPL-3.0-or-later
// Headless Debian chromium through playwright-core, and the static servers
// the page is loaded from; for the page's tests and web/bench.js.
'use strict';
const { spawn } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { chromium } = require('playwright-core');

const Web = path.join(__dirname, '..');
const Dist = path.join(Web, 'dist');

function findOnPath(names) {
  for (const dir of (process.env.PATH || '').split(path.delimiter)) {
    for (const name of names) {
      const file = path.join(dir, name);
      if (fs.existsSync(file)) return file;
    }
  }
  throw new Error(`none of ${names.join(', ')} is on the PATH (apt-get install chromium)`);
}

// A static server on a free port of 127.0.0.1; resolves to { child, url }
// once the line that names its port (pattern's first group) is printed.
function startServer(command, args, pattern) {
  const child = spawn(command, args, { stdio: ['ignore', 'pipe', 'pipe'], env: { ...process.env, TAVRILO_SERVE_QUIET: '1' } });
  return new Promise((resolve, reject) => {
    let seen = '';
    const look = (text) => {
      seen += text;
      const match = pattern.exec(seen);
      if (!match) return;
      clearTimeout(timer);
      resolve({ child, url: `http://127.0.0.1:${match[1]}/` });
    };
    const timer = setTimeout(() => reject(new Error(`no server address within 10 s: ${seen}`)), 10000);
    child.stdout.on('data', look);
    child.stderr.on('data', look);
    child.on('exit', (code) => reject(new Error(`${command} ${args.join(' ')} ended (${code}): ${seen}`)));
  });
}

// web/serve.py on web/dist (or another folder): the headers for
// cross-origin isolation.
function startIsolatedServer(dir = Dist) {
  if (!fs.existsSync(path.join(dir, 'index.html'))) throw new Error(`${dir} has no index.html: node web/build.js`);
  return startServer('python3', [path.join(Web, 'serve.py'), '--port', '0', dir], /127\.0\.0\.1:(\d+)\//);
}

// Python's own static server, which sends no such headers.
function startPlainServer(dir = Dist) {
  return startServer('python3', ['-m', 'http.server', '--bind', '127.0.0.1', '--directory', dir, '0'], /port (\d+)/);
}

// Chromium on a fresh profile directory, removed by close(). Playwright adds
// --headless, and --no-sandbox while its chromiumSandbox is off: only as
// root, where Chromium's sandbox cannot run.
async function launchChromium() {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'tavrilo-chromium-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: findOnPath(['chromium', 'chromium-browser']),
    headless: true,
    chromiumSandbox: process.getuid?.() !== 0,
    args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking', '--disable-component-update', '--disable-sync'],
    viewport: { width: 1280, height: 900 },
  });
  const close = context.close.bind(context);
  context.close = async () => {
    await close();
    fs.rmSync(profile, { recursive: true, force: true });
  };
  return context;
}

// Waits until the page says the engine is ready.
function engineReady(page, timeout = 30000) {
  return page.waitForFunction(() => document.getElementById('engine-status').textContent === 'Tavrilo is ready', null, { timeout });
}

module.exports = { Dist, startIsolatedServer, startPlainServer, launchChromium, engineReady };
