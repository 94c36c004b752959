// SPDX-License-Identifier: GPL-3.0-or-later
// The WebAssembly engine under Node, in a worker thread as in a browser, in
// what only it is tested for: seeded searches line for line as the native
// build writes them, and a line longer than its input ring. The table of
// sessions (tests/session/cases.test.js) runs here too.
// TAVRILO_WASM names tavrilo.js; TAVRILO_NATIVE_ENGINE the native binary to
// compare with (the comparison is skipped without it).
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { Session, runSession, wasmCommand } = require('../session/session.js');

const native = process.env.TAVRILO_NATIVE_ENGINE;

// A session's lines without what depends on the clock: time and rate
// figures, and the progress lines written once per 512 ms slot (but the one
// before bestmove, which every search writes).
function withoutClock(lines) {
  return lines
    .filter((line, i) => !/^info nodes \d+ nps \d+$/.test(line) || (lines[i + 1] || '').startsWith('bestmove'))
    .map((line) => line.replace(/ (nps|time) \d+/g, ''));
}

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

test('a line longer than the input ring arrives whole', async () => {
  // 1.6 MB of tokens that are no moves, then one that is: the writer holds
  // what the ring cannot take until the engine has read room free.
  const line = 'position startpos moves ' + 'zzzzzz '.repeat(230000) + 'e2e4';
  const { status, lines } = await runSession(wasmCommand(), line + '\ngo perft 1\nquit\n', 60000);
  assert.equal(status, 0);
  assert.ok(lines.includes('e7e5: 1'), lines.join('\n'));
  assert.equal(lines.at(-1), 'Nodes searched: 20');
});
