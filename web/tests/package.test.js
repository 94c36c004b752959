// SPDX-License-Identifier: GPL-3.0-or-later
// The npm package as a program that installs it sees it: the tarball that
// `npm pack` makes of web/package/dist (node web/build.js puts it there), installed
// offline into a new project in a temporary folder, then used under Node
// and from a plain page in headless Chromium.
// TAVRILO_NATIVE_ENGINE names the native binary whose seeded search the
// package's must match (build/tavrilo of this checkout by default).
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { execFileSync, spawn } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { pathToFileURL } = require('url');
const { startIsolatedServer, startPlainServer, launchChromium } = require('./browser.js');

const Top = path.join(__dirname, '..', '..');
const Packed = path.join(Top, 'web', 'package', 'dist');
const BenchSignature = /"(\d+)"/.exec(fs.readFileSync(path.join(Top, 'tests', 'BenchSignature.h'), 'utf8'))[1];
const native = process.env.TAVRILO_NATIVE_ENGINE || path.join(Top, 'build', 'tavrilo');

// A test that waits for an answer that never comes fails, and does not hang.
const Bounded = { timeout: 120000 };

const SeededPosition = 'position fen r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4';

let work; // the temporary folder: the tarball and the consumer project in it
let consumer;
let tavrilo; // the package's exports, as the consumer imports them
const engines = []; // every engine started, ended after the tests

// An engine of the installed package's, ended after the tests whatever they do.
async function startEngine(options) {
  const engine = await tavrilo.createEngine(options);
  engines.push(engine);
  return engine;
}

test.before(() => {
  if (!fs.existsSync(path.join(Packed, 'package.json'))) throw new Error('web/package/dist is not built: node web/build.js');
  work = fs.mkdtempSync(path.join(os.tmpdir(), 'tavrilo-package-'));
  consumer = path.join(work, 'consumer');
  fs.mkdirSync(consumer);
});

test.after(() => {
  for (const engine of engines) engine.terminate();
  if (work) fs.rmSync(work, { recursive: true, force: true });
});

// Lines of the engine until one that matches, within the time given.
function lineMatching(engine, pattern, ms = 30000) {
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => {
      off();
      reject(new Error(`no line matching ${pattern} within ${ms} ms`));
    }, ms);
    const off = engine.onLine((line) => {
      if (!pattern.test(line)) return;
      clearTimeout(timer);
      off();
      resolve(line);
    });
  });
}

// Every line from now until the bestmove line, that one too.
function linesToBestmove(engine) {
  const lines = [];
  return new Promise((resolve) => {
    const off = engine.onLine((line) => {
      lines.push(line);
      if (line.startsWith('bestmove')) {
        off();
        resolve(lines);
      }
    });
  });
}

// A search's lines without what depends on the clock: time and rate
// figures, and the progress lines written once per time slot (but the one
// before bestmove, which every search writes).
function withoutClock(lines) {
  return lines
    .filter((line, i) => !/^info nodes \d+ nps \d+$/.test(line) || (lines[i + 1] || '').startsWith('bestmove'))
    .map((line) => line.replace(/ (nps|time) \d+/g, ''));
}

// The native engine's lines for the commands, up to the bestmove of the last.
function nativeSearch(args, commands) {
  return new Promise((resolve, reject) => {
    const child = spawn(native, args, { stdio: ['pipe', 'pipe', 'inherit'] });
    let text = '';
    child.stdout.on('data', (bytes) => {
      text += bytes.toString('latin1');
      if (/^bestmove/m.test(text)) child.stdin.end('quit\n');
    });
    child.on('error', reject);
    child.on('exit', () => resolve(text.split('\r\n').filter(Boolean)));
    child.stdin.write(commands.map((line) => line + '\n').join(''));
  });
}

test('npm pack makes a tarball of the project version with the engine and no dependencies, and it installs offline', () => {
  const [{ filename, version, files }] = JSON.parse(execFileSync('npm', ['pack', Packed, '--json', '--pack-destination', work], { encoding: 'utf8' }));
  const project = /^project\(tavrilo VERSION (\S+)/m.exec(fs.readFileSync(path.join(Top, 'CMakeLists.txt'), 'utf8'))[1];
  assert.equal(version, project.split('.').concat(['0', '0']).slice(0, 3).map(Number).join('.'));
  const names = files.map((file) => file.path);
  for (const name of ['package.json', 'index.js', 'index.d.ts', 'README.md', 'COPYING', 'engine/worker.js', 'engine/input-ring.js', 'engine/tavrilo.js', 'engine/tavrilo.wasm'])
    assert.ok(names.includes(name), `${name} is not in the tarball: ${names.join(' ')}`);
  const manifest = JSON.parse(fs.readFileSync(path.join(Packed, 'package.json'), 'utf8'));
  assert.equal(manifest.license, 'GPL-3.0-or-later');
  assert.equal(manifest.type, 'module');
  assert.equal(manifest.dependencies, undefined);

  fs.writeFileSync(path.join(consumer, 'package.json'), JSON.stringify({ name: 'consumer', private: true, type: 'module' }));
  execFileSync('npm', ['install', '--offline', '--no-audit', '--no-fund', path.join(work, filename)], { cwd: consumer, stdio: 'pipe' });
  assert.ok(fs.existsSync(path.join(consumer, 'node_modules', 'tavrilo', 'engine', 'tavrilo.wasm')));
  // The consumer's own module imports the package by its name.
  fs.writeFileSync(path.join(consumer, 'engine.js'), "export * from 'tavrilo';\n");
});

test('under Node', async (t) => {
  tavrilo = await import(pathToFileURL(path.join(consumer, 'engine.js')));
  const module = await tavrilo.compileEngine();

  await t.test('ready() answers uci and isready, and bench gives the bench signature; quit ends it with status 0', Bounded, async () => {
    const engine = await startEngine({ wasm: module });
    const info = await engine.ready();
    assert.match(info.name, /^Tavrilo /);
    const hash = info.options.get('Hash');
    assert.equal(hash.type, 'spin');
    assert.ok(hash.min <= Number(hash.default) && Number(hash.default) <= hash.max, JSON.stringify(hash));
    assert.deepEqual(info.options.get('Clear Hash'), { type: 'button' });
    assert.deepEqual(info.options.get('Book File'), { type: 'string', default: '<empty>' });
    assert.deepEqual(info.options.get('Book Best Move'), { type: 'check', default: 'false' });
    const signature = lineMatching(engine, /^Nodes searched: \d+$/, 240000);
    engine.send('bench');
    assert.equal(await signature, 'Nodes searched: ' + BenchSignature);
    // ready() again waits for readyok alone.
    assert.equal(await engine.ready(), info);
    const exit = new Promise((resolve) => engine.onExit(resolve));
    engine.send('quit');
    assert.deepEqual(await exit, { status: 0, error: null });
    assert.throws(() => engine.send('isready'), { name: 'TavriloError', code: 'ended' });
  });

  await t.test('a seeded go depth writes the lines of the native build', { ...Bounded, skip: fs.existsSync(native) ? false : `no native engine at ${native}` }, async () => {
    const commands = [SeededPosition, 'go depth 9'];
    const engine = await startEngine({ wasm: module, args: ['--seed', 1] });
    await engine.ready();
    const lines = linesToBestmove(engine);
    for (const line of commands) engine.send(line);
    const ours = withoutClock(await lines);
    engine.terminate();
    const theirs = withoutClock(await nativeSearch(['--seed', '1'], commands));
    assert.ok(ours.some((line) => / depth 9 .* pv /.test(line)), ours.join('\n'));
    assert.deepEqual(ours, theirs);
  });

  await t.test('stop() during go infinite has the best move within 50 ms', Bounded, async () => {
    const engine = await startEngine({ wasm: module });
    await engine.ready();
    assert.equal(await engine.stop(), null, 'nothing searches yet');
    const times = [];
    for (const depth of [2, 6, 10]) {
      engine.send('position startpos moves e2e4');
      const deep = lineMatching(engine, new RegExp(`^info .* depth ${depth} .* pv `));
      engine.send('go infinite');
      assert.equal(engine.searching, true);
      await deep;
      const started = performance.now();
      const best = await engine.stop();
      times.push(performance.now() - started);
      assert.match(best, /^bestmove [a-h][1-8][a-h][1-8]/);
      assert.equal(engine.searching, false);
    }
    engine.terminate();
    t.diagnostic(`stop answered after ${times.map((ms) => ms.toFixed(1)).join(', ')} ms`);
    for (const ms of times) assert.ok(ms < 50, `stop answered after ${ms.toFixed(1)} ms`);
  });

  await t.test('terminate() in a search ends the engine and its worker at once', Bounded, async () => {
    const engine = await startEngine({ wasm: module });
    await engine.ready();
    engine.send('position startpos');
    const searching = lineMatching(engine, /^info .* depth 5 .* pv /);
    engine.send('go infinite');
    await searching;
    const pendingStop = engine.stop(); // answered by no bestmove
    const pendingReady = engine.ready().then(() => null, (error) => error);
    const threadGone = new Promise((resolve) => engine.worker.once('exit', resolve));
    let linesAfter = 0;
    const exits = [];
    engine.onExit((exit) => exits.push(exit));
    engine.terminate();
    engine.onLine(() => ++linesAfter);
    await threadGone;
    assert.deepEqual(exits, [{ status: null, error: null }]);
    assert.equal(await pendingStop, null);
    const refused = await pendingReady;
    assert.equal(refused?.name, 'TavriloError');
    assert.equal(refused.code, 'ended');
    assert.equal(engine.searching, false);
    assert.throws(() => engine.send('stop'), { code: 'ended' });
    engine.terminate(); // a second time does nothing
    await new Promise((resolve) => setTimeout(resolve, 200));
    assert.equal(linesAfter, 0);
    assert.deepEqual(exits, [{ status: null, error: null }]);
    // An engine that has ended tells a late listener at once.
    assert.deepEqual(await new Promise((resolve) => engine.onExit(resolve)), { status: null, error: null });
  });

  await t.test('an engine built elsewhere runs from its own tavrilo.wasm and tavrilo.js', Bounded, async () => {
    const elsewhere = path.join(work, 'elsewhere');
    fs.mkdirSync(elsewhere);
    const installed = path.join(consumer, 'node_modules', 'tavrilo', 'engine');
    fs.copyFileSync(path.join(installed, 'tavrilo.wasm'), path.join(elsewhere, 'tavrilo.wasm'));
    // This tavrilo.js says where it comes from as it loads.
    fs.writeFileSync(path.join(elsewhere, 'tavrilo.js'),
      "require('worker_threads').parentPort.postMessage({ type: 'stderr', text: 'tavrilo.js from elsewhere' });\n" +
      fs.readFileSync(path.join(installed, 'tavrilo.js'), 'utf8'));
    const engine = await startEngine({ wasm: path.join(elsewhere, 'tavrilo.wasm'), glue: path.join(elsewhere, 'tavrilo.js'), args: ['bench', '2'] });
    const said = [];
    engine.onStderr((text) => said.push(text));
    const exit = new Promise((resolve) => engine.onExit(resolve));
    await lineMatching(engine, /^Nodes searched: \d+$/);
    assert.deepEqual(await exit, { status: 0, error: null });
    assert.deepEqual(said, ['tavrilo.js from elsewhere']);
  });

  await t.test('a tavrilo.wasm that is not there is a load failure naming it', Bounded, async () => {
    const missing = path.join(work, 'nothing', 'tavrilo.wasm');
    await assert.rejects(tavrilo.createEngine({ wasm: missing }), (error) => {
      assert.equal(error.name, 'TavriloError');
      assert.equal(error.code, 'load-failed');
      assert.ok(error.message.includes(pathToFileURL(missing).href), error.message);
      return true;
    });
  });
});

// A TypeScript program of the consumer's, checked strictly against the
// package's declarations as its exports map gives them.
const ConsumerTypes = `import { compileEngine, createEngine, NotIsolatedMessage, TavriloError } from 'tavrilo';
import type { Engine, EngineExit, EngineInfo, TavriloErrorCode, UciOption } from 'tavrilo';

const module: WebAssembly.Module = await compileEngine(new URL('file:///tavrilo.wasm'));
const engine: Engine = await createEngine({ wasm: module, args: ['--seed', 1] });
const info: EngineInfo = await engine.ready();
const hash: UciOption | undefined = info.options.get('Hash');
const largest: number | undefined = hash?.max;
const off: () => void = engine.onLine((line: string) => console.log(line, largest));
engine.onExit(({ status, error }: EngineExit) => {
  const code: TavriloErrorCode | undefined = error?.code;
  console.log(status ?? -1, code, error instanceof TavriloError, NotIsolatedMessage.length);
});
engine.send('go infinite');
const best: string | null = await engine.stop();
const searching: boolean = engine.searching;
off();
engine.terminate();
console.log(best, searching, info.name, engine.exit?.status);
// @ts-expect-error a command is a string
engine.send(42);
// @ts-expect-error no such option
await createEngine({ threads: 2 });
`;

test('the type declarations check a strict TypeScript program of the consumer\'s', () => {
  fs.writeFileSync(path.join(consumer, 'check.ts'), ConsumerTypes);
  fs.writeFileSync(path.join(consumer, 'tsconfig.json'), JSON.stringify({
    compilerOptions: { module: 'nodenext', moduleResolution: 'nodenext', target: 'es2022', lib: ['es2022', 'dom'], types: [], strict: true, noEmit: true },
    files: ['check.ts'],
  }));
  const tsc = require.resolve('typescript/bin/tsc');
  try {
    execFileSync(process.execPath, [tsc, '-p', consumer], { encoding: 'utf8', stdio: 'pipe' });
  } catch (error) {
    assert.fail(error.stdout + error.stderr);
  }
});

// A page of the consumer's that imports the package from its node_modules
// and asks for a move, as the package's README shows.
const ConsumerPage = `<!doctype html>
<meta charset="utf-8">
<title>A page with Tavrilo</title>
<script type="module">
import { createEngine } from './node_modules/tavrilo/index.js';
window.result = (async () => {
  try {
    const engine = await createEngine();
    const info = await engine.ready();
    const best = new Promise((resolve) => engine.onLine((line) => line.startsWith('bestmove') && resolve(line)));
    engine.send('position startpos moves e2e4');
    engine.send('go depth 6');
    return { name: info.name, best: await best };
  } catch (error) {
    return { error: error.message, code: error.code };
  }
})();
</script>
`;

test('in a plain page in headless Chromium', async (t) => {
  fs.writeFileSync(path.join(consumer, 'index.html'), ConsumerPage);
  const { Chess } = await import('chess.js');
  const browser = await launchChromium();
  t.after(() => browser.close());
  const pageResult = async (server) => {
    try {
      const page = await browser.newPage();
      await page.goto(server.url + 'index.html');
      return await page.evaluate(() => window.result);
    } finally {
      server.child.kill();
    }
  };

  await t.test('a cross-origin isolated page gets a legal move', Bounded, async () => {
    const result = await pageResult(await startIsolatedServer(consumer));
    assert.equal(result.error, undefined, result.error);
    assert.match(result.name, /^Tavrilo /);
    const [, move] = result.best.split(' ');
    const game = new Chess();
    game.move('e4');
    assert.ok(game.moves({ verbose: true }).some((legal) => legal.lan === move), `${result.best} is no legal move after 1. e4`);
  });

  await t.test('a page that is not cross-origin isolated is told so', Bounded, async () => {
    const result = await pageResult(await startPlainServer(consumer));
    assert.equal(result.code, 'not-isolated');
    assert.match(result.error, /cross-origin isolated.*Cross-Origin-Opener-Policy: same-origin.*Cross-Origin-Embedder-Policy: require-corp/);
  });
});
