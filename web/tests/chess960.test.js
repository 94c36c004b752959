// SPDX-License-Identifier: GPL-3.0-or-later
// The page's Chess960 rules (web/src/chess960.js) under Node: the move
// counts of tests/data/perft960.txt, which Debian's stockfish made; standard
// games move for move against chess.js; castling, its notation and the FEN's
// castling field.
//   node --test web/tests/chess960.test.js
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const path = require('path');
const { Chess } = require('chess.js');
const { loadPageModule } = require('./page-modules.js');

let Chess960, startRank, startFen, startNumber;
test.before(async () => ({ Chess960, startRank, startFen, startNumber } = await loadPageModule('chess960.js')));

// The rows of perft960.txt: { fen, depths: [[depth, nodes]], divide: { move: count } }.
function perftRows() {
  const rows = new Map();
  const text = fs.readFileSync(path.join(__dirname, '..', '..', 'tests', 'data', 'perft960.txt'), 'utf8');
  for (const line of text.split('\n')) {
    const divide = /^#divide 2 ([^;]+) ;(.*)$/.exec(line);
    if (divide) {
      rows.get(divide[1].trim()).divide = Object.fromEntries(divide[2].split(' ;').map((item) => item.split(' ')).map(([m, n]) => [m, Number(n)]));
      continue;
    }
    if (line === '' || line.startsWith('#')) continue;
    const [fen, ...counts] = line.split(' ;');
    rows.set(fen.trim(), { fen: fen.trim(), depths: counts.map((item) => item.slice(1).split(' ').map(Number)) });
  }
  return [...rows.values()];
}

test('perft counts of the Chess960 reference positions, and each root move by its UCI name with its count below', () => {
  const rows = perftRows();
  assert.ok(rows.length >= 25, `${rows.length} positions read`);
  for (const { fen, depths, divide } of rows) {
    const chess = new Chess960(fen);
    // Depth 4 where it stays cheap.
    for (const [depth, nodes] of depths.filter(([depth, nodes]) => depth <= 3 || nodes < 250000)) {
      assert.equal(chess.perft(depth, { queenOnly: true }), nodes, `${fen} depth ${depth}`);
    }
    assert.equal(chess.fen(), new Chess960(fen).fen(), `${fen}: perft left the position changed`);
    assert.ok(divide, `${fen} has no divide row`);
    const counts = {};
    for (const move of chess.moves({ verbose: true })) {
      chess.move(move.lan);
      counts[move.lan] = chess.perft(1, { queenOnly: true });
      chess.undo();
    }
    assert.deepEqual(counts, divide, fen);
  }
});

test('the start positions by number: 518 is standard chess, all 960 differ, bishops on both colours, the king between the rooks', () => {
  assert.equal(startRank(518), 'RNBQKBNR');
  assert.equal(startRank(0), 'BBQNNRKR');
  assert.equal(startRank(959), 'RKRNNQBB');
  const ranks = new Set();
  for (let n = 0; n < 960; ++n) {
    const rank = startRank(n);
    ranks.add(rank);
    assert.equal([...rank].sort().join(''), 'BBKNNQRR', `${n}: ${rank}`);
    assert.notEqual(rank.indexOf('B') % 2, rank.lastIndexOf('B') % 2, `${n}: ${rank}`);
    assert.ok(rank.indexOf('R') < rank.indexOf('K') && rank.indexOf('K') < rank.lastIndexOf('R'), `${n}: ${rank}`);
    assert.equal(startNumber(startFen(n)), n);
    assert.equal(new Chess960(startFen(n)).fen(), startFen(n));
  }
  assert.equal(ranks.size, 960);
  assert.equal(startNumber(startFen(7).replace(' w ', ' b ')), null);
});

// The castling field as read (X-FEN, Shredder-FEN), as written (X-FEN), and what was dropped.
const CastlingFields = [
  { fen: 'bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 2 9', field: 'KQkq', dropped: '' },
  { fen: 'rk5r/pppppppp/8/8/8/8/PPPPPPPP/RK5R w HAha - 0 1', field: 'KQkq', dropped: '' },
  { fen: '1rr1k3/8/8/8/8/8/8/1RR1K3 w Cc - 0 1', field: 'Cc', dropped: '' },
  { fen: '1rr1k3/8/8/8/8/8/8/1RR1K3 w Qq - 0 1', field: 'Qq', dropped: '' },
  // No rook on that side, a file without a rook, the king's own file, a second right on one side.
  { fen: 'r3k3/8/8/8/8/8/8/4K2R w KQkq - 0 1', field: 'Kq', dropped: 'Qk' },
  { fen: 'r3k3/8/8/8/8/8/8/4K2R w HGEa - 0 1', field: 'Kq', dropped: 'GE' },
  { fen: '1r2k1rr/8/8/8/8/8/8/1R2K1RR w KGkq - 0 1', field: 'Kkq', dropped: 'G' },
  // The king off its first rank has no right.
  { fen: '4k3/8/8/8/8/8/4K3/R6R w KQ - 0 1', field: '-', dropped: 'KQ' },
];

test('the FEN castling field: X-FEN and Shredder-FEN read, X-FEN written, rights the position cannot have dropped', () => {
  for (const { fen, field, dropped } of CastlingFields) {
    const chess = new Chess960(fen);
    assert.equal(chess.fen().split(' ')[2], field, fen);
    assert.equal(chess.droppedCastling, dropped, fen);
  }
  assert.throws(() => new Chess960('8/8/8/8/8/8/8/8 w - - 0 1'));
  assert.throws(() => new Chess960('rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP w KQkq - 0 1'));
});

// Castling in 1r2k2r/8/8/8/8/8/8/R4K1R (White: rooks a1 and h1, king f1;
// Black: rooks b8 and h8, king e8) and the moves that name it.
const CastlingStart = '1r2k2r/8/8/8/8/8/8/R4K1R w KQkq - 0 1';
const CastlingMoves = [
  { move: { from: 'f1', to: 'h1' }, san: 'O-O', lan: 'f1h1', after: '1r2k2r/8/8/8/8/8/8/R4RK1 b kq - 1 1' },
  { move: 'O-O', san: 'O-O', lan: 'f1h1', after: '1r2k2r/8/8/8/8/8/8/R4RK1 b kq - 1 1' },
  { move: { from: 'f1', to: 'a1' }, san: 'O-O-O', lan: 'f1a1', after: '1r2k2r/8/8/8/8/8/8/2KR3R b kq - 1 1' },
  // The king's target square names castling when no other king move goes there ...
  { move: { from: 'f1', to: 'c1' }, san: 'O-O-O', lan: 'f1a1', after: '1r2k2r/8/8/8/8/8/8/2KR3R b kq - 1 1' },
  { move: '0-0-0', san: 'O-O-O', lan: 'f1a1', after: '1r2k2r/8/8/8/8/8/8/2KR3R b kq - 1 1' },
  // ... and the king's own step where one does.
  { move: { from: 'f1', to: 'g1' }, san: 'Kg1', lan: 'f1g1', after: '1r2k2r/8/8/8/8/8/8/R5KR b kq - 1 1' },
  { move: 'f1h1', san: 'O-O', lan: 'f1h1', after: '1r2k2r/8/8/8/8/8/8/R4RK1 b kq - 1 1' },
  // A rook that moves loses its right, one that is taken too.
  { move: 'Rh2', san: 'Rh2', lan: 'h1h2', after: '1r2k2r/8/8/8/8/8/7R/R4K2 b Qkq - 1 1' },
  { move: 'Rxh8+', san: 'Rxh8+', lan: 'h1h8', after: '1r2k2R/8/8/8/8/8/8/R4K2 b Qq - 0 1' },
];

test('castling: the king onto its rook or to its target square, O-O and O-O-O, the king taking the rook in UCI; undo', () => {
  for (const { move, san, lan, after } of CastlingMoves) {
    const chess = new Chess960(CastlingStart);
    const record = chess.move(move);
    assert.deepEqual({ san: record.san, lan: record.lan, after: record.after }, { san, lan, after }, JSON.stringify(move));
    assert.equal(chess.fen(), after);
    assert.equal(chess.undo().san, san);
    assert.equal(chess.fen(), CastlingStart);
  }
  // Black castles long: king e8 to c8 past the rook's target d8.
  const chess = new Chess960(CastlingStart.replace(' w ', ' b '));
  assert.equal(chess.move('e8b8').after, '2kr3r/8/8/8/8/8/8/R4K1R w KQ - 1 2');
  assert.deepEqual(chess.history(), ['O-O-O']);
  // Castling out of check, or through an attacked square, is no move.
  for (const [fen, move] of [['1r2k2r/8/8/8/8/8/8/R4KqR w KQkq - 0 1', 'O-O'], ['1r2k2r/8/8/8/4r3/8/8/R4K1R w KQkq - 0 1', 'O-O-O']]) {
    assert.throws(() => new Chess960(fen).move(move), /Invalid move/, fen);
  }
  assert.throws(() => new Chess960(CastlingStart).move({ from: 'f1', to: 'f3' }), /Invalid move/);
});

// A pseudo-random number generator for repeatable games.
function random(seed) {
  let x = seed;
  return () => ((x = (x * 1103515245 + 12345) % 2147483648) / 2147483648);
}

test('standard games move for move as chess.js plays them: the moves, SAN, FEN, check and the ends of the game', () => {
  const ends = new Set();
  // The first game repeats its position; the others are pseudo-random,
  // mostly captures and pawn moves, so that games end in every way.
  const shuffle = 'Nf3 Nf6 Ng1 Ng8 Nc3 Nc6 Nb1 Nb8 Nf3'.split(' ');
  for (let game = 0; game < 16; ++game) {
    const next = random(game + 1);
    const reference = new Chess();
    const chess = new Chess960(reference.fen());
    for (let ply = 0; ply < 250 && !reference.isGameOver(); ++ply) {
      const where = `game ${game}, ply ${ply}: ${reference.fen()}`;
      assert.deepEqual(chess.moves().sort(), reference.moves().sort(), where);
      const moves = reference.moves({ verbose: true });
      const forward = moves.filter((move) => move.captured || move.piece === 'p');
      const pool = forward.length && next() < 0.6 ? forward : moves;
      const move = game === 0 ? moves.find((m) => m.san === shuffle[ply]) : pool[Math.floor(next() * pool.length)];
      assert.equal(chess.move(move.san).san, reference.move(move.san).san, where);
      assert.equal(chess.fen(), reference.fen(), where);
      for (const name of ['inCheck', 'isCheckmate', 'isStalemate', 'isInsufficientMaterial', 'isThreefoldRepetition', 'isDraw', 'isGameOver']) {
        assert.equal(chess[name](), reference[name](), `${where}: ${name}`);
      }
    }
    for (const name of ['isCheckmate', 'isStalemate', 'isInsufficientMaterial', 'isThreefoldRepetition']) if (reference[name]()) ends.add(name);
    assert.deepEqual(chess.history(), reference.history());
    assert.deepEqual(chess.board(), reference.board());
    while (chess.undo()) reference.undo();
    assert.equal(chess.fen(), reference.fen());
  }
  assert.deepEqual([...ends].sort(), ['isCheckmate', 'isInsufficientMaterial', 'isStalemate', 'isThreefoldRepetition'].sort(), 'not every end was met');
});

test('SAN in forms other programs write: over-specified, with 0-0, UCI texts; an illegal or ambiguous one throws', () => {
  const chess = new Chess960('r3k2r/8/8/8/8/2N3N1/8/R3K2R w KQkq - 0 1');
  for (const [text, san] of [['Nce4', 'Nce4'], ['Nc3e4', 'Nce4'], ['N3e4', null], ['0-0', 'O-O'], ['O-O-O+', 'O-O-O'], ['e1a1', 'O-O-O'], ['Nb5', 'Nb5']]) {
    const game = new Chess960(chess.fen());
    if (san === null) assert.throws(() => game.move(text), /Invalid move/, text);
    else assert.equal(game.move(text).san, san, text);
  }
  assert.throws(() => chess.move('Ne4'), /Invalid move/);
  assert.throws(() => chess.move('Ke3'), /Invalid move/);
});
