// SPDX-License-Identifier: GPL-3.0-or-later
// The WebAssembly engine under Node, in a worker thread as in a browser: the
// bench signature, seeded searches line for line as the native build writes
// them, and a running search that hears stop, isready and ponderhit.
// TAVRILO_WASM names tavrilo.js; TAVRILO_NATIVE_ENGINE the native binary to
// compare with (the comparison is skipped without it).
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { Session, runSession, wasmCommand } = require('../session/session.js');

const BenchSignature = '6369842';
const native = process.env.TAVRILO_NATIVE_ENGINE;

// A session's lines without what depends on the clock: time and rate
// figures, and the progress lines written once per 512 ms slot (but the one
// before bestmove, which every search writes).
function withoutClock(lines) {
  return lines
    .filter((line, i) => !/^info nodes \d+ nps \d+$/.test(line) || (lines[i + 1] || '').startsWith('bestmove'))
    .map((line) => line.replace(/ (nps|time) \d+/g, ''));
}

test('bench gives the signature', async () => {
  const { status, lines } = await runSession(wasmCommand(['bench']), '');
  assert.equal(status, 0);
  assert.equal(lines.length, 35);
  assert.match(lines[0], /^Position 1\/30: bestmove [a-h][1-8][a-h][1-8][qrbn]?, nodes \d+$/);
  assert.ok(lines.includes('Nodes searched: ' + BenchSignature), lines.join('\n'));
  assert.match(lines.at(-1), new RegExp(`^${BenchSignature} nodes \\d+ nps$`));
});

const SeededSessions = [
  {
    seed: '1',
    input: [
      'uci',
      'position fen r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4',
      'go depth 8',
      'go nodes 50000',
      'eval',
    ],
  },
  {
    seed: '4294967295',
    input: [
      'position startpos moves e2e4 c7c5 g1f3 d7d6 d2d4 c5d4 f3d4 g8f6 b1c3',
      'go depth 9',
      'setoption name Hash value 64',
      'position fen 8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1',
      'go depth 10',
      'position fen 6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1',
      'go depth 4',
      'go perft 3',
    ],
  },
];

// The line that ends the engine's answer to a command, if it answers.
function answerEnd(command) {
  if (command === 'uci') return 'uciok';
  if (command === 'eval') return 'info string eval';
  if (command.startsWith('go perft')) return 'Nodes searched';
  if (command.startsWith('go')) return 'bestmove';
  return null;
}

// Sends the commands one by one, each after the answer to the one before
// (a command sent during a search would be read by the search), then quit.
async function seededRun(command, input) {
  const engine = new Session(command);
  const lines = [];
  for (const line of input) {
    engine.send(line);
    const end = answerEnd(line);
    if (end) lines.push(...(await engine.readUntil(end, 120000)));
  }
  engine.send('quit');
  assert.equal(await engine.finish(), 0);
  return lines;
}

test('seeded searches write the lines of the native build', { skip: native ? false : 'TAVRILO_NATIVE_ENGINE not set' }, async () => {
  for (const { seed, input } of SeededSessions) {
    const [ours, theirs] = await Promise.all([
      seededRun(wasmCommand(['--seed', seed]), input),
      seededRun([native, ['--seed', seed]], input),
    ]);
    assert.ok(theirs.filter((line) => line.startsWith('bestmove')).length >= 2);
    assert.deepEqual(withoutClock(ours), withoutClock(theirs), `seed ${seed}`);
  }
});

test('a search in the worker hears isready and stop', async () => {
  const engine = new Session(wasmCommand());
  engine.send('position startpos moves d2d4');
  engine.send('go infinite');
  await engine.readUntil('info score', 20000);
  // The search answers isready itself and runs on.
  engine.send('isready');
  const untilReady = await engine.readUntil('readyok', 3000);
  assert.ok(!untilReady.some((line) => line.startsWith('bestmove')), 'the search ended at isready');
  const asked = Date.now();
  engine.send('stop');
  const lines = await engine.readUntil('bestmove', 3000);
  assert.ok(Date.now() - asked < 2000, `bestmove ${Date.now() - asked} ms after stop`);
  assert.match(lines.at(-1), /^bestmove [a-h][1-8][a-h][1-8]( ponder [a-h][1-8][a-h][1-8])?$/);
  assert.equal(await engine.finish(), 0);
});

test('a ponder search runs on until ponderhit, then keeps its clock', async () => {
  const engine = new Session(wasmCommand());
  engine.send('position startpos moves e2e4 e7e5');
  engine.send('go ponder movetime 300');
  await engine.readUntil('info score', 20000);
  // Far past its 300 ms it is still pondering.
  await new Promise((resolve) => setTimeout(resolve, 1200));
  assert.ok(!engine.lines.some((line) => line.startsWith('bestmove')), 'bestmove before ponderhit');
  engine.send('ponderhit');
  await engine.readUntil('bestmove', 3000);
  assert.equal(await engine.finish(), 0);
});

test('the end of input ends a search that waits for stop, and the engine', async () => {
  const { status, lines } = await runSession(wasmCommand(), 'go infinite\n', 20000);
  assert.equal(status, 0);
  assert.match(lines.at(-1), /^bestmove /);
});

test('a line longer than the input ring arrives whole', async () => {
  // 1.6 MB of tokens that are no moves, then one that is: the writer holds
  // what the ring cannot take until the engine has read room free.
  const line = 'position startpos moves ' + 'zzzzzz '.repeat(230000) + 'e2e4';
  const { status, lines } = await runSession(wasmCommand(), line + '\ngo perft 1\nquit\n', 60000);
  assert.equal(status, 0);
  assert.ok(lines.includes('e7e5: 1'), lines.join('\n'));
  assert.equal(lines.at(-1), 'Nodes searched: 20');
});

test('the largest hash table fits in the WebAssembly heap', async () => {
  const engine = new Session(wasmCommand());
  engine.send('setoption name Hash value 512');
  engine.send('isready');
  await engine.readUntil('readyok', 20000);
  engine.send('go depth 6');
  await engine.readUntil('bestmove', 20000);
  assert.equal(await engine.finish(), 0);
  assert.ok(!engine.lines.some((line) => line.includes('not available')), engine.lines.join('\n'));
});

test('a bad command line gets the usage line and status 2', async () => {
  for (const args of [['--seed'], ['--seed', '4294967296'], ['bench', '0'], ['--depth', '3']]) {
    const { status, lines, stderr } = await runSession(wasmCommand(args), '');
    assert.equal(status, 2, args.join(' '));
    assert.deepEqual(lines, []);
    assert.match(stderr, /^usage: tavrilo \[--seed N\] \| tavrilo bench \[DEPTH\]/);
  }
});
