#!/usr/bin/env node
// SPDX-License-Identifier: GPL-3.0-or-later
// The node rate of the WebAssembly engine against the native build: `bench`
// run in turn by the native binary, by the WebAssembly build under Node
// (web/node/tavrilo.js) and in headless Chromium through the page (web/dist,
// served by web/serve.py); prints each round and the medians with their
// ratios to the native rate.
//   node web/bench.js [--runs 5] [--native build/tavrilo]
'use strict';
const { execFileSync } = require('child_process');
const path = require('path');
const { startIsolatedServer, launchChromium, engineReady } = require('./tests/browser.js');

const args = process.argv.slice(2);
const option = (name, fallback) => (args.includes(name) ? args[args.indexOf(name) + 1] : fallback);
const runs = Number(option('--runs', '5'));
const native = path.resolve(option('--native', path.join(__dirname, '..', 'build', 'tavrilo')));

// The rate from the bench's last line, "N nodes R nps", and its node count.
function parse(line) {
  const match = /^(\d+) nodes (\d+) nps$/.exec(line.trim());
  if (!match) throw new Error('not a bench line: ' + line);
  return { nodes: match[1], rate: Number(match[2]) };
}

const lastLine = (output) => output.trim().split('\n').at(-1);
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

async function main() {
  const server = await startIsolatedServer();
  const browser = await launchChromium();
  const rates = { native: [], node: [], chromium: [] };
  try {
    const page = await browser.newPage();
    await page.goto(server.url);
    await engineReady(page);
    for (let round = 1; round <= runs; ++round) {
      const results = {
        native: parse(lastLine(execFileSync(native, ['bench'], { encoding: 'latin1' }))),
        node: parse(lastLine(execFileSync(process.execPath, [path.join(__dirname, 'node', 'tavrilo.js'), 'bench'], { encoding: 'latin1' }))),
      };
      const seen = await page.evaluate(() => window.tavriloPage.log.length);
      await page.evaluate(() => window.tavriloPage.engine.send('bench'));
      await page.waitForFunction((n) => window.tavriloPage.log.length > n && /^< \d+ nodes \d+ nps$/.test(window.tavriloPage.log.at(-1)), seen, { timeout: 300000 });
      results.chromium = parse((await page.evaluate(() => window.tavriloPage.log.at(-1))).slice(2));
      for (const [name, { nodes, rate }] of Object.entries(results)) {
        if (nodes !== results.native.nodes) throw new Error(`${name} searched ${nodes} nodes, native ${results.native.nodes}`);
        rates[name].push(rate);
      }
      console.log(`round ${round}: native ${results.native.rate}, node ${results.node.rate}, chromium ${results.chromium.rate} nodes/s`);
    }
  } finally {
    await browser.close();
    server.child.kill();
  }
  const base = median(rates.native);
  for (const name of Object.keys(rates)) {
    const m = median(rates[name]);
    console.log(`${name.padEnd(8)} median ${String(m).padStart(8)} nodes/s  ratio ${(m / base).toFixed(2)}`);
  }
}

main().catch((error) => {
  console.error(error.message);
  process.exit(1);
});
