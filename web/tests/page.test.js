// SPDX-License-Identifier: GPL-3.0-or-later
// The page in a real browser: Debian's chromium, headless, driven by
// playwright-core, loads web/dist from a local static server and is used
// through its own controls as a person would: moves are clicks on the
// board's squares. Every move the engine answers is checked against chess.js
// here, independently of the page. A failing test leaves a screenshot in
// TAVRILO_WEB_ARTIFACTS (web/test-output by default).
//   node --test web/tests/      after npm ci and node web/build.js
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const path = require('path');
const { Chess } = require('chess.js');
const { startIsolatedServer, startPlainServer, launchChromium, engineReady } = require('./browser.js');
const { loadPageModule } = require('./page-modules.js');

const Artifacts = path.resolve(process.env.TAVRILO_WEB_ARTIFACTS || path.join(__dirname, '..', 'test-output'));
const BenchSignature = '6369842';

let browser;
let server;
// The page's Chess960 rules (web/src/chess960.js), themselves checked by chess960.test.js.
let Chess960, chess960Start;

test.before(async () => {
  ({ Chess960, startFen: chess960Start } = await loadPageModule('chess960.js'));
  server = await startIsolatedServer();
  browser = await launchChromium();
});

test.after(async () => {
  if (browser) await browser.close();
  if (server) server.child.kill();
});

// Opens the page and runs body(page); on failure saves a screenshot. Each
// page starts without what an earlier one kept in local storage (all share
// one profile); a reload of the page keeps it.
async function withPage(name, body, { url = server.url, viewport = null } = {}) {
  const page = await browser.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await page.addInitScript(() => {
    if (sessionStorage.getItem('tavrilo-test-page')) return;
    localStorage.clear();
    sessionStorage.setItem('tavrilo-test-page', '1');
  });
  if (viewport) await page.setViewportSize(viewport);
  try {
    await page.goto(url);
    await engineReady(page);
    await body(page);
    assert.deepEqual(errors, [], 'errors in the page');
    if (process.env.TAVRILO_WEB_SCREENSHOTS) await screenshot(page, name);
  } catch (error) {
    const file = await screenshot(page, name + '-failed');
    error.message += `\n(screenshot: ${file}; page errors: ${JSON.stringify(errors)})`;
    throw error;
  } finally {
    await page.close();
  }
}

async function screenshot(page, name) {
  fs.mkdirSync(Artifacts, { recursive: true });
  const file = path.join(Artifacts, name.replace(/\W+/g, '-') + '.png');
  // Moves animate for 150 ms.
  await page.waitForTimeout(300).catch(() => {});
  await page.screenshot({ path: file, fullPage: true }).catch(() => {});
  return file;
}

const text = (page, id) => page.locator('#' + id).textContent();
const fenOf = (page) => page.locator('#current-fen').inputValue();
const log = (page) => page.evaluate(() => window.tavriloPage.log);
const moveCount = (page) => page.locator('#moves .move').count();

// Clicks the from square, then the to square, on the board as it is turned.
async function clickMove(page, move) {
  const box = await page.locator('#board cg-board').boundingBox();
  const white = (await page.evaluate(() => window.tavriloPage.orientation)) === 'white';
  const size = box.width / 8;
  const centre = (square) => {
    const file = square.charCodeAt(0) - 97;
    const rank = Number(square[1]) - 1;
    return {
      x: box.x + ((white ? file : 7 - file) + 0.5) * size,
      y: box.y + ((white ? 7 - rank : rank) + 0.5) * size,
    };
  };
  for (const square of [move.from, move.to]) {
    const { x, y } = centre(square);
    await page.mouse.click(x, y);
  }
  if (move.promotion) await page.locator(`#promotion button[data-piece=${move.promotion}]`).click();
}

// A move for the test's own side from chess.js (or Rules): none that lets
// the other side mate at once, captures of the most valuable piece first,
// and among equals a pseudo-random one from seed, so that games differ but
// repeat.
function chooseMove(fen, seed, Rules = Chess) {
  const chess = new Rules(fen);
  const value = { p: 1, n: 3, b: 3, r: 5, q: 9 };
  const moves = chess.moves({ verbose: true });
  const safe = moves.filter((move) => {
    chess.move(move);
    const mated = chess.moves({ verbose: true }).some((reply) => {
      chess.move(reply);
      const mate = chess.isCheckmate();
      chess.undo();
      return mate;
    });
    chess.undo();
    return !mated;
  });
  const pool = safe.length ? safe : moves;
  const best = Math.max(...pool.map((move) => (move.captured ? value[move.captured] : 0)));
  const top = pool.filter((move) => (move.captured ? value[move.captured] : 0) === best);
  return top[(seed * 7919) % top.length];
}

// The position a "position ..." line names, in chess.js or Rules.
function positionOf(line, Rules = Chess) {
  const words = line.split(' ');
  const at = words.indexOf('moves');
  const chess = words[1] === 'startpos' ? new Rules() : new Rules(words.slice(2, at < 0 ? undefined : at).join(' '));
  if (at >= 0) for (const move of words.slice(at + 1)) chess.move(move);
  return chess;
}

// Every best move in the log, checked against the position sent before its
// search, by the rules of Chess960 while the engine has UCI_Chess960 on;
// returns how many were checked.
function checkBestMoves(lines) {
  let position = null;
  let checked = 0;
  let Rules = Chess;
  for (const line of lines) {
    if (line.startsWith('> setoption name UCI_Chess960 value ')) Rules = line.endsWith(' true') ? Chess960 : Chess;
    if (line.startsWith('> position ')) position = line.slice(2);
    if (!line.startsWith('< bestmove ')) continue;
    assert.ok(position, 'a bestmove before any position');
    const move = line.split(' ')[2];
    const chess = positionOf(position, Rules);
    const legal = chess.moves({ verbose: true }).map((m) => m.lan);
    if (move === '(none)') assert.deepEqual(legal, [], `bestmove (none) after ${position}`);
    else assert.ok(legal.includes(move), `${line} is not legal after ${position}`);
    ++checked;
  }
  return checked;
}

async function waitForOurMove(page, timeout = 20000) {
  await page.waitForFunction(
    () => /^Your move|^Checkmate|^Draw|time is up/.test(document.getElementById('game-status').textContent),
    null,
    { timeout },
  );
  return !(await text(page, 'game-status')).startsWith('Your move');
}

// Makes the move on the board and waits until the page has played it.
async function makeMove(page, move) {
  const before = await moveCount(page);
  // By the squares of its UCI name, which a Chess960 castling needs (the king onto its rook).
  await clickMove(page, move.lan ? { ...move, from: move.lan.slice(0, 2), to: move.lan.slice(2, 4) } : move);
  await page.waitForFunction((n) => document.querySelectorAll('#moves .move').length > n, before, { timeout: 5000 });
  const san = await page.locator('#moves .move').nth(before).textContent();
  assert.equal(san, move.san, 'the page played another move than the one clicked');
}

// Plays our moves through the board until `moves` are made or the game
// ends; returns the number made.
async function playMoves(page, moves, seed, Rules = Chess) {
  for (let i = 0; i < moves; ++i) {
    if (await waitForOurMove(page)) return i;
    await makeMove(page, chooseMove(await fenOf(page), seed + i, Rules));
  }
  return moves;
}

// The page's move list replayed from the start position by chess.js here.
async function replayMoves(page) {
  const chess = new Chess();
  for (const san of await page.locator('#moves .move').allTextContents()) chess.move(san);
  return chess;
}

test('a game of at least ten moves against the engine, every reply legal', async () => {
  await withPage('game', async (page) => {
    await page.selectOption('#move-time', '200');
    // A game the test's side loses early is followed by another.
    let played = 0;
    for (let game = 0; game < 3 && played < 12; ++game) {
      if (game > 0) await page.click('#new-game');
      played = await playMoves(page, 12, game * 100);
    }
    assert.ok(played >= 10, `only ${played} moves were played`);
    await waitForOurMove(page);
    const lines = await log(page);
    const replayed = await replayMoves(page);
    assert.equal(replayed.fen(), await fenOf(page));
    assert.ok(replayed.history().length >= 20, replayed.history().join(' '));
    assert.ok(checkBestMoves(lines) >= 10);
    assert.ok(lines.some((line) => /^> go movetime 200$/.test(line)));
    // The engine's lines were shown in standard notation as it thought.
    assert.ok(lines.some((line) => /^< info score .* pv /.test(line)));
  });
});

test('as Black on a clock: the engine opens, the clocks run, take back returns our last position', async () => {
  await withPage('clock', async (page) => {
    await page.selectOption('#time-mode', 'clock');
    await page.fill('#clock-minutes', '1');
    await page.fill('#clock-increment', '1');
    await page.selectOption('#colour', 'b');
    await page.click('#new-game');
    assert.equal(await page.evaluate(() => window.tavriloPage.orientation), 'black');
    assert.equal(await playMoves(page, 3, 5), 3);
    await waitForOurMove(page);
    const lines = await log(page);
    assert.ok(lines.some((line) => /^> go wtime \d+ btime \d+ winc 1000 binc 1000$/.test(line)), 'no clock search');
    assert.ok(checkBestMoves(lines) >= 4);
    assert.match(await text(page, 'clock-bottom'), /^Black [01]:\d\d/);
    assert.match(await text(page, 'clock-top'), /^White [01]:\d\d/);

    // The engine's first move, then three of ours and its answers.
    const history = (await replayMoves(page)).history({ verbose: true });
    assert.equal(history.length, 7);
    await page.click('#take-back');
    assert.equal(await moveCount(page), 5);
    assert.equal(await fenOf(page), history[5].before);
    assert.match(await text(page, 'game-status'), /^Your move/);
    assert.equal(await playMoves(page, 1, 9), 1);
    await waitForOurMove(page);
    assert.equal(await moveCount(page), 7);
  });
});

test('analysis shows lines in standard notation and stops on the button', async () => {
  await withPage('analysis', async (page) => {
    await page.check('input[name=mode][value=analyse]');
    await page.click('#analyse');
    await page.waitForFunction(() => {
      const row = document.querySelector('#lines tbody tr');
      return row && Number(row.cells[0].textContent) >= 6;
    }, null, { timeout: 30000 });
    const [depth, score, pv] = await page.locator('#lines tbody tr').first().locator('td').allTextContents();
    assert.ok(Number(depth) >= 6);
    assert.match(score, /^[+−]?\d+\.\d\d$|^#-?\d+$/);
    assert.match(pv, /^1\. [NBRQK]?[a-h]?[1-8]?x?[a-h][1-8]\S* \S+ 2\. /);
    // The page answers while the engine thinks.
    await page.click('#flip');
    assert.equal(await page.evaluate(() => window.tavriloPage.orientation), 'black');
    assert.equal(await text(page, 'analyse'), 'Stop');

    await page.click('#analyse');
    await page.waitForFunction(() => window.tavriloPage.log.at(-1).startsWith('< bestmove'), null, { timeout: 5000 });
    const lines = await log(page);
    const stop = lines.lastIndexOf('> stop');
    assert.ok(stop > lines.lastIndexOf('> go infinite'), lines.slice(-5).join('\n'));
    assert.ok(lines.slice(stop + 1, -1).every((line) => line.startsWith('< info')));
    assert.equal(await text(page, 'analyse'), 'Analyse');
    const shown = await page.locator('#lines tbody').textContent();
    await page.waitForTimeout(1000);
    assert.equal((await log(page)).length, lines.length, 'the engine went on after stop');
    assert.equal(await page.locator('#lines tbody').textContent(), shown);

    // Either side moves in analysis; a new analysis follows the position.
    await makeMove(page, chooseMove(await fenOf(page), 1));
    await makeMove(page, chooseMove(await fenOf(page), 2));
    assert.equal(await moveCount(page), 2);
    await page.click('#analyse');
    await page.waitForFunction(() => document.querySelectorAll('#lines tbody tr').length > 0, null, { timeout: 10000 });
    assert.match(await page.locator('#lines tbody tr td').nth(2).textContent(), /^2\. /);
    assert.match((await log(page)).filter((line) => line.startsWith('> position')).at(-1), /^> position startpos moves \S+ \S+$/);
  });
});

test('analysis with several lines: one row per line, bestmove from line 1', async () => {
  await withPage('multipv', async (page) => {
    await page.check('input[name=mode][value=analyse]');
    // The engine announces MultiPV, so the page offers the choice.
    assert.equal(await page.locator('#multipv-field').isVisible(), true);
    await page.selectOption('#multipv', '3');
    await page.click('#analyse');
    await page.waitForFunction(() => {
      const rows = document.querySelectorAll('#lines tbody tr');
      return rows.length === 3 && [...rows].every((row) => Number(row.cells[0].textContent) >= 5);
    }, null, { timeout: 30000 });
    const rows = await page.locator('#lines tbody tr').evaluateAll((trs) => trs.map((tr) => [...tr.cells].map((td) => td.textContent)));
    const firsts = rows.map(([, , pv]) => pv.split(' ')[1]);
    assert.equal(new Set(firsts).size, 3, firsts.join(', '));
    for (const [, score, pv] of rows) {
      assert.match(score, /^[+−]?\d+\.\d\d$|^#-?\d+$/);
      assert.match(pv, /^1\. /);
    }
    await page.click('#analyse');
    await page.waitForFunction(() => window.tavriloPage.log.at(-1).startsWith('< bestmove'), null, { timeout: 5000 });
    const lines = await log(page);
    assert.ok(lines.includes('> setoption name MultiPV value 3'));
    assert.ok(lines.some((line) => /^< info depth \d+ multipv 3 score (cp|mate) -?\d+ nodes \d+ nps \d+ time \d+ pv /.test(line)));
    // The best move is the first move of line 1.
    const best = lines.at(-1).split(' ')[2];
    const lastFirst = lines.filter((line) => / multipv 1 /.test(line)).at(-1).split(' pv ')[1].split(' ')[0];
    assert.equal(best, lastFirst);
  });
});

// Each message in the page's own words, never chess.js's.
const FenCases = [
  { fen: 'rnbqkbnr/pppppppp/8/8 w KQkq - 0 1', message: /cannot be used: the board has 4 ranks, not 8/ },
  { fen: 'hello', message: /cannot be used: a FEN has six fields .* this one has 1/ },
  { fen: 'rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR x KQkq - 0 1', message: /cannot be used: the side to move is "x"/ },
  { fen: '4k3/8/8/8/8/8/8/4K2R w K - 0 1 extra', message: /cannot be used: a FEN has six fields .* this one has 7/ },
  // Black is to move while White stands in check.
  { fen: '4k3/8/8/8/8/8/4r3/4K3 b - - 0 1', message: /side not to move \(White\) is in check/ },
  { fen: 'rnbqkbnr/pppppppp/8/7/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1', message: /cannot be used: rank 5 \("7"\) has 7 squares, not 8/ },
  { fen: 'rnbqkbnr/pppppppp/8/44/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1', message: /rank 5 \("44"\) has two digits in a row/ },
  { fen: 'rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNX w KQkq - 0 1', message: /"X" in rank 1 is no piece/ },
  { fen: 'rnbq1bnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQ - 0 1', message: /cannot be used: Black has no king/ },
  { fen: 'P3k3/8/8/8/8/8/8/4K3 w - - 0 1', message: /a pawn stands on rank 8/ },
  { fen: '4k3/8/8/8/8/8/8/4K3 w Kx - 0 1', message: /the castling field "Kx"/ },
  // Rook files in the castling field, with "Chess960 castling" not ticked.
  { fen: 'rk2r3/pppppppp/8/8/8/8/PPPPPPPP/R4K1R w HAea - 0 1', message: /the castling field "HAea" names rook files, as a Chess960 FEN does: tick "Chess960 castling"/ },
  { fen: '4k3/8/8/8/8/8/8/4K3 w - e3 0 1', message: /en passant square e3 lies behind a White pawn, but White is to move/ },
  { fen: '4k3/8/8/8/8/8/8/4K3 w - e6 0 1', message: /no Black pawn can just have passed over e6/ },
  { fen: '4k3/8/8/8/8/8/8/4K3 w - - x 1', message: /the halfmove clock "x" is no whole number/ },
  { fen: '4k3/8/8/8/8/8/8/4K3 w - - 0 0', message: /the move number "0" is no whole number from 1 on/ },
];

test('a bad FEN gets a clear message and changes nothing; a good one is set up', async () => {
  await withPage('fen', async (page) => {
    await makeMove(page, chooseMove(await fenOf(page), 3));
    await waitForOurMove(page);
    const fen = await fenOf(page);
    const moves = await moveCount(page);
    for (const { fen: bad, message } of FenCases) {
      await page.fill('#fen-input', bad);
      await page.click('#set-fen');
      assert.match(await text(page, 'fen-message'), message, bad);
      assert.doesNotMatch(await text(page, 'fen-message'), /Invalid FEN/, bad);
      assert.ok(await page.locator('#fen-message.error').isVisible());
      assert.equal(await fenOf(page), fen, bad);
      assert.equal(await moveCount(page), moves, bad);
    }
    // A good FEN with Black to move: the engine (Black) answers at once.
    const good = 'r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq - 2 3';
    await page.fill('#fen-input', good);
    await page.click('#set-fen');
    assert.match(await text(page, 'fen-message'), /^Position set up/);
    await waitForOurMove(page);
    const lines = await log(page);
    assert.ok(lines.includes(`> position fen ${good}`));
    assert.ok(checkBestMoves(lines) >= 2);
    assert.equal(await moveCount(page), 1);
  });
});

test('a worker that dies is replaced, and its search runs again', async () => {
  await withPage('restart', async (page) => {
    // The engine ends (as on quit): a new worker takes over.
    await page.evaluate(() => window.tavriloPage.engine.send('quit'));
    await page.waitForFunction(() => /restarted/.test(document.getElementById('engine-status').textContent), null, { timeout: 10000 });
    await page.waitForFunction(() => document.getElementById('engine-status').textContent === 'Tavrilo is ready', null, { timeout: 10000 });
    // A worker that fails in the middle of the engine's move: the new one
    // searches the same position and the move comes.
    await page.selectOption('#move-time', '2000');
    await makeMove(page, chooseMove(await fenOf(page), 4));
    await page.waitForFunction(() => window.tavriloPage.log.some((line) => line.startsWith('< info score')), null, { timeout: 10000 });
    await page.evaluate(() => window.tavriloPage.engine.worker.dispatchEvent(new ErrorEvent('error', { message: 'test failure' })));
    await waitForOurMove(page);
    const lines = await log(page);
    assert.ok(lines.includes('! test failure'));
    assert.equal(lines.filter((line) => line === '> go movetime 2000').length, 2);
    assert.equal(checkBestMoves(lines), 1);
    assert.equal(await moveCount(page), 2);
  });
});

test('under python3 -m http.server the page isolates itself; the bench signature in the browser', async () => {
  const plain = await startPlainServer();
  try {
    await withPage('plain-server', async (page) => {
      assert.equal(await page.evaluate(() => crossOriginIsolated), true);
      await page.evaluate(() => window.tavriloPage.engine.send('bench'));
      await page.waitForFunction(() => /^< \d+ nodes \d+ nps$/.test(window.tavriloPage.log.at(-1)), null, { timeout: 120000 });
      const lines = await log(page);
      assert.ok(lines.includes('< Nodes searched: ' + BenchSignature));
      const rate = lines.at(-1).split(' ')[3];
      console.log(`# bench in Chromium: ${lines.at(-1).slice(2)} (${rate} nodes/s)`);
    }, { url: plain.url });
  } finally {
    plain.child.kill();
  }
});

test('a pawn that reaches the last rank asks which piece it becomes', async () => {
  await withPage('promotion', async (page) => {
    await page.fill('#fen-input', '8/P6k/8/8/8/8/8/KR6 w - - 0 1');
    await page.click('#set-fen');
    await clickMove(page, { from: 'a7', to: 'a8' });
    await page.locator('#promotion').waitFor({ state: 'visible' });
    await page.click('#promotion button[data-piece=n]');
    await page.waitForFunction(() => document.querySelectorAll('#moves .move').length > 0, null, { timeout: 5000 });
    assert.equal(await page.locator('#moves .move').first().textContent(), 'a8=N');
    await waitForOurMove(page);
    assert.ok(checkBestMoves(await log(page)) >= 1);
    assert.match(await fenOf(page), /^N/);
  });
});

// The pieces on the board as chessground draws them, once they match
// `expected` (moves animate) or after a second: square -> "white pawn".
async function boardPieces(page, expected) {
  const read = () => page.evaluate(() =>
    [...document.querySelectorAll('cg-board piece')]
      .filter((piece) => !piece.classList.contains('ghost') && !piece.classList.contains('fading') && !piece.classList.contains('anim'))
      .map((piece) => [piece.cgKey, piece.cgPiece]));
  const wanted = JSON.stringify([...expected].sort());
  await page.waitForFunction(
    (wanted) => JSON.stringify([...document.querySelectorAll('cg-board piece')]
      .filter((piece) => !['ghost', 'fading', 'anim'].some((name) => piece.classList.contains(name)))
      .map((piece) => [piece.cgKey, piece.cgPiece]).sort()) === wanted,
    wanted, { timeout: 1000 }).catch(() => {});
  return new Map(await read());
}

// The pieces of a FEN in the same form.
function piecesOf(fen, Rules = Chess) {
  const names = { p: 'pawn', n: 'knight', b: 'bishop', r: 'rook', q: 'queen', k: 'king' };
  const pieces = new Map();
  for (const row of new Rules(fen).board()) {
    for (const piece of row) if (piece) pieces.set(piece.square, `${piece.color === 'w' ? 'white' : 'black'} ${names[piece.type]}`);
  }
  return pieces;
}

// The arrows on the board, read back from chessground's SVG lines (whose
// coordinates run from -3.5 to 3.5 square by square, a1 bottom left when
// White is below): [{ from, to, brush }].
async function boardArrows(page) {
  const white = (await page.evaluate(() => window.tavriloPage.orientation)) === 'white';
  const lines = await page.evaluate(() =>
    [...document.querySelectorAll('svg.cg-shapes line')].map((line) => ({
      x1: Number(line.getAttribute('x1')), y1: Number(line.getAttribute('y1')),
      x2: Number(line.getAttribute('x2')), y2: Number(line.getAttribute('y2')),
      marker: line.getAttribute('marker-end'),
    })));
  const square = (x, y) => {
    let file = Math.round(x + 3.5);
    let rank = Math.round(3.5 - y);
    if (!white) [file, rank] = [7 - file, 7 - rank];
    return String.fromCharCode(97 + file) + (rank + 1);
  };
  return lines.map((line) => ({ from: square(line.x1, line.y1), to: square(line.x2, line.y2), brush: /arrowhead-(\w+)/.exec(line.marker)[1] }));
}

// The arrows once they are as expected: chessground draws its shapes a frame
// or more after the page sets them, later still on a loaded machine, so the
// board is read again until they match or `timeout` ms have passed; the last
// reading is returned either way, for the test's own assertion.
async function settledArrows(page, expected, { order = (arrows) => arrows, timeout = 5000 } = {}) {
  const accept = typeof expected === 'function' ? expected
    : (arrows) => JSON.stringify(order(arrows)) === JSON.stringify(order(expected));
  const until = Date.now() + timeout;
  for (;;) {
    const arrows = await boardArrows(page);
    if (accept(arrows) || Date.now() > until) return arrows;
    await page.waitForTimeout(50);
  }
}
const Brush = { best: 'tb', other: 'to', hint: 'th' };

// The first move of the last line K the engine wrote (K = 1 for a single line).
function lastFirstMove(lines, multipv = 1) {
  const line = lines.filter((l) => l.startsWith('< info') && / pv /.test(l) &&
    (multipv === 1 ? !/ multipv /.test(l) || / multipv 1 /.test(l) : l.includes(` multipv ${multipv} `))).at(-1);
  return line.split(' pv ')[1].split(' ')[0];
}

// The nodes of each search in the log: for each bestmove, the most any
// info line before it (since its go) reported.
function nodesPerSearch(lines) {
  const counts = [];
  let most = 0;
  for (const line of lines) {
    if (line.startsWith('> go ')) most = 0;
    const nodes = / nodes (\d+)/.exec(line);
    if (line.startsWith('< info') && nodes) most = Math.max(most, Number(nodes[1]));
    if (line.startsWith('< bestmove')) counts.push(most);
  }
  return counts;
}

const analyseOn = (page) => page.check('input[name=mode][value=analyse]');
async function setFen(page, fen) {
  await page.fill('#fen-input', fen);
  await page.click('#set-fen');
}
async function stopAnalysis(page) {
  await page.click('#analyse');
  await page.waitForFunction(() => window.tavriloPage.log.at(-1).startsWith('< bestmove'), null, { timeout: 5000 });
}

test('a level is sent with each of the engine\'s moves and shown in the header; hints and analysis are at full strength', async () => {
  await withPage('level', async (page) => {
    await page.selectOption('#move-time', '200');
    // Before the first move a change applies to the game at once.
    await page.selectOption('#level', '1350');
    assert.match(await text(page, 'game-header'), /^You \(White\) – Tavrilo \(Black\), level 1350 · 0\.2 s per move$/);
    assert.match(await text(page, 'level-note'), /^Level 1350: 43\.2 % in 200 games against Stockfish at UCI_Elo 1350 .* about 1303/);
    assert.equal(await playMoves(page, 2, 11), 2);
    await waitForOurMove(page);
    let lines = await log(page);
    const firstGo = lines.indexOf('> go movetime 200');
    assert.ok(lines.indexOf('> setoption name UCI_Elo value 1350') >= 0 && lines.indexOf('> setoption name UCI_Elo value 1350') < firstGo);
    assert.ok(lines.indexOf('> setoption name UCI_LimitStrength value true') < firstGo);
    assert.equal(checkBestMoves(lines), 2);
    // Level 1350 stops after about 500 nodes; 0.2 s at full strength is hundreds of thousands.
    for (const nodes of nodesPerSearch(lines)) assert.ok(nodes > 0 && nodes < 5000, `${nodes} nodes at level 1350`);

    // A hint: the engine's move for our side at full strength, shown as an
    // arrow and in words, and not played.
    const fen = await fenOf(page);
    await page.click('#hint');
    await page.waitForFunction(() => /hint: \S+$/.test(document.getElementById('game-status').textContent), null, { timeout: 10000 });
    lines = await log(page);
    const hintGo = lines.lastIndexOf('> go movetime 1000');
    assert.ok(hintGo > lines.lastIndexOf('> setoption name UCI_LimitStrength value false'));
    assert.ok(lines.lastIndexOf('> setoption name UCI_LimitStrength value false') > lines.lastIndexOf('> go movetime 200'));
    const hinted = lines.at(-1).split(' ')[2];
    const san = new Chess(fen).move(hinted).san;
    assert.match(await text(page, 'game-status'), new RegExp(`^Your move \\(White\\) — hint: ${san.replace(/\+/, '\\+')}$`));
    const hintArrow = [{ from: hinted.slice(0, 2), to: hinted.slice(2, 4), brush: Brush.hint }];
    assert.deepEqual(await settledArrows(page, hintArrow), hintArrow);
    assert.equal(await fenOf(page), fen);
    assert.equal(await moveCount(page), 4);
    // The next move of the game is at the level again; the hint is gone.
    assert.equal(await playMoves(page, 1, 12), 1);
    await waitForOurMove(page);
    lines = await log(page);
    assert.ok(lines.lastIndexOf('> setoption name UCI_LimitStrength value true') > hintGo);
    assert.doesNotMatch(await text(page, 'game-status'), /hint/);
    assert.deepEqual(await settledArrows(page, []), []);

    // In the middle of a game a change waits for the next game.
    await page.selectOption('#level', 'full');
    assert.match(await text(page, 'game-header'), /level 1350/);
    await page.click('#new-game');
    assert.match(await text(page, 'game-header'), /Tavrilo \(Black\), full strength/);
    await analyseOn(page);
    await page.click('#analyse');
    await page.waitForFunction(() => document.querySelectorAll('#lines tbody tr').length > 0, null, { timeout: 10000 });
    await stopAnalysis(page);
    lines = await log(page);
    assert.ok(lines.lastIndexOf('> setoption name UCI_LimitStrength value false') > lines.lastIndexOf('> setoption name UCI_LimitStrength value true'));
  });
});

const ExternalPgn = `[Event "Casual game"]
[Site "?"]
[Date "2024.01.02"]
[Round "1"]
[White "Anna"]
[Black "Boris"]
[Result "1-0"]

1. e4 {the king's pawn} e5 2. Nf3 Nc6 (2... d6 {Philidor} 3. d4 (3. Bc4) exd4) 3. Bb5 $1 a6
4. Ba4 Nf6 5. 0-0 Be7!? ; a comment to the end of the line ) (
6. Re1 b5 7. Bb3 d6 8. c3 O-O 1-0

[Event "The next game"]
1. d4 *
`;
const ExternalMoves = 'e4 e5 Nf3 Nc6 Bb5 a6 Ba4 Nf6 O-O Be7 Re1 b5 Bb3 d6 c3 O-O'.split(' ');

const BadPgns = [
  { pgn: '', message: /has neither tags nor moves/ },
  { pgn: '1. e4 e5 2. Ke3', message: /2\. Ke3 is no legal move in its position/ },
  { pgn: '1. e4 (1. d4 d5 2. c4', message: /a variation .* is never closed/ },
  { pgn: '1. e4 {a comment', message: /a comment .* is never closed/ },
  { pgn: '[Event "x"\n\n1. e4', message: /line 1 .* is no tag pair/ },
  { pgn: '[FEN "8/8/8/8/8/8/8/8 w - - 0 1"]\n\n*', message: /its FEN tag cannot be used: White has no king/ },
  { pgn: '[SetUp "1"]\n\n1. e4', message: /SetUp "1"\] but has no FEN tag/ },
  { pgn: '1. e4 -- 2. d4', message: /move 1\.\.\. is a null move/ },
  { pgn: '[Variant "Crazyhouse"]\n\n1. e4', message: /a game of Crazyhouse, which this page does not play/ },
  { pgn: '[Variant "Chess960"]\n\n1. e4', message: /a game of Chess960 without a FEN tag for its start position/ },
  { pgn: '[Variant "Chess960"]\n[FEN "rk2r3/pppppppp/8/8/8/8/PPPPPPPP/R4K1R w Hea - 0 1"]\n\n1. O-O-O', message: /1\. O-O-O is no legal move/ },
  { pgn: 'hello world', message: /"hello" \(at move 1\.\) is no move in standard notation/ },
  // The FEN's castling rights go (no rooks), so the king cannot castle.
  { pgn: '[SetUp "1"]\n[FEN "4k3/pppppppp/8/8/8/8/PPPPPPPP/4K3 w KQkq - 0 1"]\n\n1. O-O', message: /1\. O-O is no legal move in its position/ },
];

// The tags of a PGN text in their order.
const tagsOf = (pgn) => [...pgn.matchAll(/^\[(\w+) "((?:[^"\\]|\\.)*)"\]$/gm)].map((match) => [match[1], match[2]]);

test('PGN: a game copied and downloaded reads back move for move; pasted or opened games load their main line; a bad one changes nothing', async () => {
  await browser.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: server.url });
  await withPage('pgn', async (page) => {
    const clipboard = () => page.evaluate(() => navigator.clipboard.readText());
    const pagePgn = async () => {
      await page.click('#pgn-copy');
      await page.waitForFunction(() => /clipboard/.test(document.getElementById('pgn-message').textContent));
      return clipboard();
    };
    const loadText = async (pgn) => {
      await page.fill('#pgn-input', pgn);
      await page.click('#pgn-load');
    };
    await page.selectOption('#move-time', '200');
    await page.selectOption('#level', '1200');
    assert.equal(await playMoves(page, 3, 21), 3);
    await waitForOurMove(page);
    const played = (await replayMoves(page)).history();

    const pgn = await pagePgn();
    const [download] = await Promise.all([page.waitForEvent('download'), page.click('#pgn-download')]);
    assert.match(download.suggestedFilename(), /^tavrilo-\d{4}-\d\d-\d\d\.pgn$/);
    assert.equal(fs.readFileSync(await download.path(), 'utf8'), pgn);
    const tags = tagsOf(pgn);
    assert.deepEqual(tags.slice(0, 7).map(([name]) => name), ['Event', 'Site', 'Date', 'Round', 'White', 'Black', 'Result']);
    // Tavrilo goes by the name its engine gives (id name).
    const engineName = (await log(page)).find((line) => line.startsWith('< id name ')).slice(10);
    assert.match(engineName, /^Tavrilo \d/);
    assert.deepEqual(Object.fromEntries(tags.slice(4)), { White: 'Player', Black: engineName, Result: '*', Level: '1200', TimeControl: '0.2/move' });
    assert.match(Object.fromEntries(tags).Date, /^\d{4}\.\d\d\.\d\d$/);
    const chess = new Chess();
    chess.loadPgn(pgn);
    assert.deepEqual(chess.history(), played);

    // Read back into a new game: the same moves and settings.
    await page.selectOption('#level', '1800');
    await page.click('#new-game');
    assert.equal(await moveCount(page), 0);
    await loadText(pgn);
    assert.equal(await text(page, 'pgn-message'), `Loaded Player – ${engineName}: 6 half-moves.`);
    assert.deepEqual((await replayMoves(page)).history(), played);
    assert.equal(await fenOf(page), chess.fen());
    assert.equal(await page.inputValue('#level'), '1200');
    assert.match(await text(page, 'game-header'), /level 1200 · 0\.2 s per move/);
    assert.match(await text(page, 'game-status'), /^Your move/);

    // A game from a set-up position carries it in SetUp and FEN.
    const start = 'r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3';
    await setFen(page, start);
    assert.equal(await playMoves(page, 1, 22), 1);
    await waitForOurMove(page);
    const setUp = await pagePgn();
    assert.equal(Object.fromEntries(tagsOf(setUp)).SetUp, '1');
    assert.equal(Object.fromEntries(tagsOf(setUp)).FEN, start);
    assert.match(setUp, /\n\n3\. \S+ \S+ \*\n$/);
    const fromSetUp = new Chess();
    fromSetUp.loadPgn(setUp);
    assert.equal(fromSetUp.history().length, 2);
    assert.equal(fromSetUp.fen(), await fenOf(page));
    await page.click('#new-game');
    await loadText(setUp);
    assert.equal(await fenOf(page), fromSetUp.fen());
    assert.match(await text(page, 'game-header'), /from a set-up position/);

    // Someone else's game, with comments, a variation, NAGs and 0-0, in
    // analysis: its main line; the game after it is left out.
    await analyseOn(page);
    await loadText(ExternalPgn);
    assert.match(await text(page, 'pgn-message'), /^Loaded Anna – Boris: 16 half-moves\.$/);
    assert.deepEqual(await page.locator('#moves .move').allTextContents(), ExternalMoves);
    assert.match(await text(page, 'game-header'), /^Anna – Boris \(1-0\)/);
    assert.equal(Object.fromEntries(tagsOf(await pagePgn())).Result, '1-0');

    // A bad PGN: a message, and the game as it was.
    const fen = await fenOf(page);
    for (const { pgn: bad, message } of BadPgns) {
      await loadText(bad);
      assert.match(await text(page, 'pgn-message'), message, bad);
      assert.match(await text(page, 'pgn-message'), /^This PGN cannot be loaded: .* The game is unchanged\.$/, bad);
      assert.equal(await fenOf(page), fen, bad);
      assert.equal(await moveCount(page), ExternalMoves.length, bad);
    }

    // Moves alone, without tags: no names to show.
    await loadText('1. e4 e5 2. Nf3 *');
    assert.equal(await text(page, 'pgn-message'), 'Loaded 3 half-moves.');
    assert.equal(await text(page, 'game-header'), 'Analysis');

    // A file opened from the disk.
    await page.setInputFiles('#pgn-file', { name: 'game.pgn', mimeType: 'application/x-chess-pgn', buffer: Buffer.from(pgn) });
    await page.waitForFunction(() => /^Loaded Player/.test(document.getElementById('pgn-message').textContent));
    assert.deepEqual((await replayMoves(page)).history(), played);
  });
});

test('the move list: a click, ←, →, Home and End show any earlier position; a move there asks before it drops the rest', async () => {
  await withPage('steps', async (page) => {
    await analyseOn(page);
    for (let i = 0; i < 4; ++i) await makeMove(page, chooseMove(await fenOf(page), 30 + i));
    const history = (await replayMoves(page)).history({ verbose: true });
    const after = (plies) => (plies === 0 ? history[0].before : history[plies - 1].after);
    const shows = async (plies, how) => {
      assert.equal(await fenOf(page), after(plies), how);
      assert.deepEqual(await boardPieces(page, piecesOf(after(plies))), piecesOf(after(plies)), how);
      const current = await page.locator('#moves .move.current').allTextContents();
      assert.deepEqual(current, plies === 0 ? [] : [history[plies - 1].san], how);
    };
    const steps = [
      ['ArrowLeft', 3], ['ArrowLeft', 2], ['ArrowLeft', 1], ['ArrowLeft', 0], ['ArrowLeft', 0],
      ['ArrowRight', 1], ['End', 4], ['ArrowRight', 4], ['Home', 0], ['ArrowRight', 1],
    ];
    for (const [key, plies] of steps) {
      await page.keyboard.press(key);
      await shows(plies, key);
    }
    assert.match(await text(page, 'game-status'), /^Showing after 1\. \S+ \(move 1 of 4\)/);
    await page.locator('#moves .move').nth(2).click();
    await shows(3, 'a click on the third move');
    await page.click('#nav-back');
    await shows(2, 'the back button');
    // Keys typed into a text field stay there.
    await page.focus('#fen-input');
    await page.keyboard.press('ArrowLeft');
    await page.keyboard.press('End');
    await shows(2, 'keys in the FEN field');

    // Analysis of the position shown.
    await page.click('#analyse');
    await page.waitForFunction(() => document.querySelectorAll('#lines tbody tr').length > 0, null, { timeout: 10000 });
    await stopAnalysis(page);
    const lines = await log(page);
    assert.equal(lines.filter((line) => line.startsWith('> position')).at(-1), `> position startpos moves ${history[0].lan} ${history[1].lan}`);
    assert.match(await page.locator('#lines tbody tr td').nth(2).textContent(), /^2\. /);

    // Another move than the game's third: the page asks, and "keep" keeps it all.
    const other = new Chess(after(2)).moves({ verbose: true }).find((move) => move.san !== history[2].san && !move.promotion);
    await clickMove(page, other);
    await page.locator('#cut-dialog').waitFor({ state: 'visible' });
    assert.match(await text(page, 'cut-text'), new RegExp(`^Playing 2\\. ${other.san.replace('+', '\\+')} here drops the rest of the game: 2 half-moves from 2\\. `));
    await page.click('#cut-cancel');
    await shows(2, 'after keeping the game');
    assert.equal(await moveCount(page), 4);
    await clickMove(page, other);
    await page.locator('#cut-dialog').waitFor({ state: 'visible' });
    await page.click('#cut-confirm');
    await page.waitForFunction(() => document.querySelectorAll('#moves .move').length === 3);
    assert.deepEqual(await page.locator('#moves .move').allTextContents(), [history[0].san, history[1].san, other.san]);
    assert.equal(await fenOf(page), other.after);
    assert.equal(await page.isDisabled('#nav-end'), true);
  });
});

test('a reload keeps the game, the settings and the board\'s side, and the game goes on; New game clears it; a broken store is ignored', async () => {
  await withPage('reload', async (page) => {
    // A reload while the engine thinks: it thinks again, and moves.
    await page.selectOption('#move-time', '2000');
    await page.selectOption('#colour', 'b');
    await page.reload();
    await engineReady(page);
    await waitForOurMove(page);
    assert.equal(await moveCount(page), 1);
    let lines = await log(page);
    assert.ok(lines.includes('> go movetime 2000'));
    assert.equal(checkBestMoves(lines), 1);

    // Set now, they wait for the next game.
    await page.selectOption('#move-time', '200');
    await page.selectOption('#level', '1500');
    await page.click('#new-game');
    assert.equal(await playMoves(page, 2, 40), 2);
    await waitForOurMove(page);
    await page.click('#flip');
    const moves = await page.locator('#moves .move').allTextContents();
    await page.reload();
    await engineReady(page);
    assert.deepEqual(await page.locator('#moves .move').allTextContents(), moves);
    assert.match(await text(page, 'game-status'), /^Your move \(Black\)$/);
    assert.equal(await page.evaluate(() => window.tavriloPage.orientation), 'white');
    assert.equal(await page.inputValue('#level'), '1500');
    assert.equal(await page.inputValue('#move-time'), '200');
    assert.equal(await page.inputValue('#colour'), 'b');
    assert.match(await text(page, 'game-header'), /^Tavrilo \(White\), level 1500 – You \(Black\) · 0\.2 s per move$/);
    assert.equal(await playMoves(page, 1, 41), 1);
    await waitForOurMove(page);
    lines = await log(page);
    assert.ok(lines.indexOf('> setoption name UCI_Elo value 1500') < lines.indexOf('> go movetime 200'));
    assert.equal(checkBestMoves(lines), 1);
    const kept = await page.locator('#moves .move').allTextContents();
    assert.deepEqual(kept.slice(0, moves.length), moves);
    assert.equal(kept.length, moves.length + 2);

    // The position shown is kept too; the game goes on from its end.
    await page.keyboard.press('ArrowLeft');
    const shown = await fenOf(page);
    assert.equal(shown, (await replayMoves(page)).history({ verbose: true }).at(-1).before);
    await page.reload();
    await engineReady(page);
    assert.equal(await fenOf(page), shown);
    await page.keyboard.press('End');
    assert.equal(await playMoves(page, 1, 43), 1);
    await waitForOurMove(page);
    assert.equal(await moveCount(page), kept.length + 2);
    assert.equal(checkBestMoves(await log(page)), 1);

    // New game: after a reload there is no trace of the old one.
    await page.click('#new-game');
    await waitForOurMove(page);
    await page.reload();
    await engineReady(page);
    await waitForOurMove(page);
    assert.ok((await moveCount(page)) <= 1);
    assert.equal(await page.inputValue('#level'), '1500');

    // What the page cannot use from the store is left alone.
    for (const broken of ['not json', '{"version":1,"game":{"startFen":"x","moves":["e2e5"]},"settings":{"level":"99","mode":"fly"}}',
      '{"version":1,"game":{"startFen":"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1","moves":["e2e5"]},"settings":{}}']) {
      await page.evaluate((value) => localStorage.setItem('tavrilo-page', value), broken);
      await page.reload();
      await engineReady(page);
      assert.ok((await moveCount(page)) <= 1, broken);
      await waitForOurMove(page);
    }
  });
});

// Each position analysed: line 1's score, the bar's share for White, the
// first move of the line (null: whatever the engine finds).
const EvaluationCases = [
  { name: 'White a queen up', fen: 'rnb1kbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1', score: /^\+\d+\.\d\d$/, share: [80, 97], move: null },
  { name: 'Black a queen up', fen: 'rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNB1KBNR w KQkq - 0 1', score: /^−\d+\.\d\d$/, share: [3, 20], move: null },
  { name: 'White mates in 1', fen: '6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1', score: /^#1$/, share: [100, 100], move: 'd1d8', words: 'White mates in 1' },
  { name: 'Black mates in 1', fen: '3r2k1/5ppp/8/8/8/8/5PPP/6K1 b - - 0 1', score: /^#-1$/, share: [0, 0], move: 'd8d1', words: 'Black mates in 1' },
];

test('analysis you can see: the arrows of the lines and the evaluation bar follow the engine; mates show as mates', async () => {
  await withPage('evaluation', async (page) => {
    await analyseOn(page);
    assert.equal(await page.getAttribute('#eval-bar', 'aria-valuenow'), '50');
    for (const { name, fen, score, share, move, words } of EvaluationCases) {
      await setFen(page, fen);
      await page.click('#analyse');
      await page.waitForFunction(() => Number(document.querySelector('#lines tbody tr')?.cells[0].textContent) >= 6, null, { timeout: 20000 });
      // While the engine thinks.
      const barShare = Number(await page.getAttribute('#eval-bar', 'aria-valuenow'));
      assert.ok(barShare >= share[0] && barShare <= share[1], `${name}: the bar at ${barShare}`);
      assert.equal((await settledArrows(page, (arrows) => arrows.length === 1)).length, 1, name);
      await stopAnalysis(page);
      const row = await page.locator('#lines tbody tr').first().locator('td').allTextContents();
      assert.match(row[1], score, name);
      assert.equal(await page.getAttribute('#eval-bar', 'data-score'), row[1], name);
      if (words) assert.match(await page.getAttribute('#eval-bar', 'aria-valuetext'), new RegExp(`^${words}`), name);
      const best = lastFirstMove(await log(page));
      if (move) assert.equal(best, move, name);
      const bestArrow = [{ from: best.slice(0, 2), to: best.slice(2, 4), brush: Brush.best }];
      assert.deepEqual(await settledArrows(page, bestArrow), bestArrow, name);
    }

    // Three lines: three arrows, line 1's the strong one; the bar stands
    // the other way up when Black is below.
    await page.click('#new-game');
    await page.selectOption('#multipv', '3');
    await page.click('#flip');
    await page.click('#analyse');
    await page.waitForFunction(() => {
      const rows = document.querySelectorAll('#lines tbody tr');
      return rows.length === 3 && [...rows].every((row) => Number(row.cells[0].textContent) >= 5);
    }, null, { timeout: 30000 });
    await stopAnalysis(page);
    const lines = await log(page);
    const order = (arrows) => arrows.map((arrow) => `${arrow.from}${arrow.to} ${arrow.brush}`).sort();
    const expected = [1, 2, 3].map((k) => {
      const first = lastFirstMove(lines, k);
      return { from: first.slice(0, 2), to: first.slice(2, 4), brush: k === 1 ? Brush.best : Brush.other };
    });
    assert.deepEqual(order(await settledArrows(page, expected, { order })), order(expected));
    assert.equal(await page.locator('#eval-bar.black-below').count(), 1);
    // A move: the arrows of the old position go.
    await makeMove(page, chooseMove(await fenOf(page), 50));
    assert.deepEqual(await settledArrows(page, []), []);
    assert.equal(await page.getAttribute('#eval-bar', 'aria-valuenow'), '50');
  });
});

test('castling rights that the position cannot have are dropped with a note; the king castles only with its rook', async () => {
  await withPage('castling', async (page) => {
    await setFen(page, '4k3/pppppppp/8/8/8/8/PPPPPPPP/4K3 w KQkq - 0 1');
    assert.equal(await text(page, 'fen-message'), 'Position set up. Castling rights dropped: K, Q, k, q (a king or rook is not on its first square).');
    assert.equal(await fenOf(page), '4k3/pppppppp/8/8/8/8/PPPPPPPP/4K3 w - - 0 1');
    await clickMove(page, { from: 'e1', to: 'g1' });
    assert.equal(await moveCount(page), 0);
    assert.equal(await fenOf(page), '4k3/pppppppp/8/8/8/8/PPPPPPPP/4K3 w - - 0 1');

    // The rights that fit stay: White's king side and Black's queen side.
    await setFen(page, 'r3k3/pppppppp/8/8/8/8/PPPPPPPP/4K2R w KQkq - 0 1');
    assert.match(await text(page, 'fen-message'), /Castling rights dropped: Q, k \(/);
    assert.equal(await fenOf(page), 'r3k3/pppppppp/8/8/8/8/PPPPPPPP/4K2R w Kq - 0 1');
    await makeMove(page, { from: 'e1', to: 'g1', san: 'O-O' });
    await waitForOurMove(page);
    const lines = await log(page);
    assert.ok(lines.includes('> position fen r3k3/pppppppp/8/8/8/8/PPPPPPPP/4K2R w Kq - 0 1 moves e1g1'));
    assert.equal(checkBestMoves(lines), 1);
    assert.equal(await moveCount(page), 2);
  });
});

test('an engine answer that is no legal move is an error, and take back, a new game and a set-up position go on from it', async () => {
  await withPage('illegal-answer', async (page) => {
    await page.selectOption('#move-time', '200');
    // The page hears "bestmove a1a8" in place of every real best move.
    const forceIllegal = (on) => page.evaluate((on) => {
      const engine = window.tavriloPage.engine;
      engine.realLine ??= engine.line;
      engine.line = on ? (text) => engine.realLine(text.startsWith('bestmove') ? 'bestmove a1a8' : text) : engine.realLine;
    }, on);
    const illegalShown = async () => {
      await page.waitForFunction(() => /no legal move/.test(document.getElementById('game-status').textContent), null, { timeout: 10000 });
      assert.match(await text(page, 'game-status'), /^Tavrilo's answer "a1a8" is no legal move here: take back, start a new game or set up a position$/);
      assert.match(await text(page, 'engine-status'), /^Tavrilo answered "a1a8", which is no legal move here$/);
      // It stays so: nothing thinks, and the board takes no move.
      await page.waitForTimeout(400);
      assert.doesNotMatch(await text(page, 'game-status'), /thinking/);
      assert.equal((await log(page)).at(-1), '< bestmove a1a8');
    };
    await forceIllegal(true);
    await makeMove(page, chooseMove(await fenOf(page), 60));
    await illegalShown();
    assert.equal(await moveCount(page), 1);

    await page.click('#take-back');
    assert.equal(await moveCount(page), 0);
    assert.match(await text(page, 'game-status'), /^Your move \(White\)$/);
    assert.equal(await text(page, 'engine-status'), 'Tavrilo is ready');
    await makeMove(page, chooseMove(await fenOf(page), 61));
    await illegalShown();

    // A set-up position with the engine to move: again no legal answer.
    await setFen(page, 'r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq - 2 3');
    await illegalShown();
    await page.click('#new-game');
    assert.match(await text(page, 'game-status'), /^Your move \(White\)$/);
    await forceIllegal(false);
    assert.equal(await playMoves(page, 2, 62), 2);
    await waitForOurMove(page);
    assert.equal(await moveCount(page), 4);
    const lines = await log(page);
    assert.equal(lines.filter((line) => line === '< bestmove a1a8').length, 3);
    assert.ok(checkBestMoves(lines.slice(lines.lastIndexOf('< bestmove a1a8') + 1)) >= 2);
  });
});

// What is wider than the page or wraps where it should not: elements whose
// right edge passes the viewport, and buttons, labels and moves whose own
// text runs onto a second line.
function layoutFaults() {
  const faults = [];
  const width = document.documentElement.clientWidth;
  for (const element of document.querySelectorAll('body *')) {
    const box = element.getBoundingClientRect();
    if (box.width === 0 || getComputedStyle(element).visibility === 'hidden') continue;
    if (element.closest('.cg-wrap') && !element.matches('.cg-wrap')) continue;
    if (box.right > width + 0.5) faults.push(`${element.tagName.toLowerCase()}#${element.id}.${element.className} ends at ${box.right} of ${width}`);
  }
  for (const element of document.querySelectorAll('button, label, legend, .san, .game-status, th')) {
    if (element.getBoundingClientRect().width === 0) continue;
    for (const node of element.childNodes) {
      if (node.nodeType !== Node.TEXT_NODE || node.textContent.trim() === '') continue;
      const range = document.createRange();
      range.selectNodeContents(node);
      const tops = [...range.getClientRects()].map((rect) => rect.top).sort((a, b) => a - b);
      if (tops.length && tops.at(-1) - tops[0] > 4 && !element.matches('.game-status')) faults.push(`"${node.textContent.trim()}" wraps`);
    }
  }
  return faults;
}

// The coordinates that do not sit inside their squares: the file letters in
// the bottom rank, the rank numbers in the left file, as the board is turned.
async function misplacedCoordinates(page) {
  return page.evaluate(() => {
    const board = document.querySelector('cg-board').getBoundingClientRect();
    const size = board.width / 8;
    const white = window.tavriloPage.orientation === 'white';
    const faults = [];
    const inside = (box, column, row) =>
      box.left >= board.left + column * size - 0.5 && box.right <= board.left + (column + 1) * size + 0.5 &&
      box.top >= board.top + row * size - 0.5 && box.bottom <= board.top + (row + 1) * size + 0.5;
    const letters = [...document.querySelectorAll('cg-container coords.files coord')];
    const numbers = [...document.querySelectorAll('cg-container coords.ranks coord')];
    if (letters.length !== 8 || numbers.length !== 8) faults.push(`${letters.length} files and ${numbers.length} ranks`);
    for (const coord of letters) {
      const file = coord.textContent.charCodeAt(0) - 97;
      const column = white ? file : 7 - file;
      const range = document.createRange();
      range.selectNodeContents(coord);
      if (!inside(range.getBoundingClientRect(), column, 7)) faults.push(`file ${coord.textContent} outside its square`);
    }
    for (const coord of numbers) {
      const rank = Number(coord.textContent) - 1;
      const row = white ? 7 - rank : rank;
      const range = document.createRange();
      range.selectNodeContents(coord);
      if (!inside(range.getBoundingClientRect(), 0, row)) faults.push(`rank ${coord.textContent} outside its square`);
    }
    return faults;
  });
}

test('phone and tablet widths: nothing scrolls sideways or wraps badly, the coordinates sit on their squares, the board fills the width', async () => {
  for (const width of [360, 390, 768]) {
    await withPage(`layout-${width}`, async (page) => {
      const check = async (when) => {
        const { scrollWidth, innerWidth } = await page.evaluate(() => ({ scrollWidth: document.documentElement.scrollWidth, innerWidth }));
        assert.ok(scrollWidth <= innerWidth, `${width} px, ${when}: the page is ${scrollWidth} px wide`);
        assert.deepEqual(await page.evaluate(layoutFaults), [], `${width} px, ${when}`);
        assert.deepEqual(await misplacedCoordinates(page), [], `${width} px, ${when}`);
      };
      const board = (await page.locator('#board cg-board').boundingBox()).width;
      assert.ok(board >= Math.min(width - 40, 560), `${width} px: a board of ${board} px`);
      await page.selectOption('#time-mode', 'clock');
      await page.locator('details.log summary').click();
      await check('in a game on a clock');
      await page.click('#flip');
      await check('turned');
      await analyseOn(page);
      // Lines with castling in them, three of them.
      await setFen(page, 'r1bqk2r/pppp1ppp/2n2n2/2b1p3/2B1P3/3P1N2/PPP2PPP/RNBQK2R w KQkq - 1 5');
      await page.selectOption('#multipv', '3');
      await page.click('#analyse');
      await page.waitForFunction(() => {
        const rows = document.querySelectorAll('#lines tbody tr');
        return rows.length === 3 && [...rows].every((row) => Number(row.cells[0].textContent) >= 7);
      }, null, { timeout: 30000 });
      await stopAnalysis(page);
      assert.ok(await page.locator('#lines .san', { hasText: 'O-O' }).count() > 0, 'no castling in the lines');
      await check('analysing');
    }, { viewport: { width, height: 844 } });
  }
});

test('the board takes clicks where it is after the page above it has moved', async () => {
  await withPage('board-moved', async (page) => {
    // A click on the board first, so that it has measured itself; then the
    // clock above the board appears and pushes it down, without a resize
    // or a scroll.
    await page.locator('#board cg-board').click({ position: { x: 5, y: 5 } });
    const before = (await page.locator('#board cg-board').boundingBox()).y;
    await page.selectOption('#time-mode', 'clock');
    assert.ok((await page.locator('#board cg-board').boundingBox()).y > before + 10);
    // A short game, so that the engine answers soon.
    await page.fill('#clock-minutes', '0.5');
    await page.fill('#clock-increment', '0');
    await page.click('#new-game');
    await makeMove(page, chooseMove(await fenOf(page), 71));
    await waitForOurMove(page);
    assert.equal(checkBestMoves(await log(page)), 1);
  });
});

// The game's moves as the page lists them, replayed by the page's Chess960
// rules here from the start position.
async function replayChess960(page, start) {
  const chess = new Chess960(start);
  for (const san of await page.locator('#moves .move').allTextContents()) chess.move(san);
  return chess;
}
const chess960Lines = (lines) => lines.filter((line) => line.startsWith('> setoption name UCI_Chess960 '));

test('a Chess960 game: a random start with its number, the engine told UCI_Chess960, its moves legal; stepping, take back and a reload keep it; a standard game after it', async () => {
  await withPage('chess960-game', async (page) => {
    await page.selectOption('#move-time', '200');
    await page.check('#chess960');
    await page.click('#new-game');
    const number = Number(/Chess960 #(\d+)/.exec(await text(page, 'game-header'))?.[1]);
    assert.ok(number >= 0 && number < 960, await text(page, 'game-header'));
    const start = chess960Start(number);
    assert.equal(await fenOf(page), start);
    assert.deepEqual(await boardPieces(page, piecesOf(start, Chess960)), piecesOf(start, Chess960));
    assert.equal(await playMoves(page, 4, 80, Chess960), 4);
    await waitForOurMove(page);
    let lines = await log(page);
    assert.deepEqual(chess960Lines(lines), ['> setoption name UCI_Chess960 value true']);
    assert.ok(lines.indexOf('> setoption name UCI_Chess960 value true') < lines.indexOf('> go movetime 200'));
    assert.ok(lines.some((line) => line.startsWith(`> position fen ${start} moves `)), 'the start was not sent');
    assert.equal(checkBestMoves(lines), 4);
    const game = await replayChess960(page, start);
    assert.equal(game.fen(), await fenOf(page));

    // Stepping back shows the earlier positions; a reload keeps the game,
    // its number and where it was shown.
    const history = game.history({ verbose: true });
    await page.keyboard.press('ArrowLeft');
    assert.equal(await fenOf(page), history.at(-1).before);
    await page.reload();
    await engineReady(page);
    assert.match(await text(page, 'game-header'), new RegExp(`Chess960 #${number}$`));
    assert.equal(await fenOf(page), history.at(-1).before);
    assert.equal(await page.isChecked('#chess960'), true);
    await page.keyboard.press('End');
    assert.equal(await fenOf(page), game.fen());
    // Take back: our last position, still of Chess960; the game goes on.
    await page.click('#take-back');
    assert.equal(await fenOf(page), history.at(-2).before);
    assert.equal(await playMoves(page, 1, 90, Chess960), 1);
    await waitForOurMove(page);
    lines = await log(page);
    assert.deepEqual(chess960Lines(lines), ['> setoption name UCI_Chess960 value true']);
    assert.equal(checkBestMoves(lines), 1);
    assert.equal((await replayChess960(page, start)).fen(), await fenOf(page));

    // A standard game: the engine is told, and plays standard chess.
    await page.uncheck('#chess960');
    await page.click('#new-game');
    assert.doesNotMatch(await text(page, 'game-header'), /Chess960/);
    assert.equal(await playMoves(page, 1, 91), 1);
    await waitForOurMove(page);
    lines = await log(page);
    assert.deepEqual(chess960Lines(lines), ['> setoption name UCI_Chess960 value true', '> setoption name UCI_Chess960 value false']);
    assert.ok(lines.lastIndexOf('> setoption name UCI_Chess960 value false') < lines.lastIndexOf('> go movetime 200'));
    assert.match(lines.filter((line) => line.startsWith('> position')).at(-1), /^> position startpos moves \S+$/);
    assert.equal(checkBestMoves(lines), 2);
  });
});

// The player's castling in a Chess960 position (White: rooks a1 and h1,
// king f1), by the squares clicked.
const Chess960Castle = 'rk2r3/pppppppp/8/8/8/8/PPPPPPPP/R4K1R w KQkq - 0 1';
const Chess960Clicks = [
  { name: 'the king onto the h1 rook', from: 'f1', to: 'h1', san: 'O-O', after: 'rk2r3/pppppppp/8/8/8/8/PPPPPPPP/R4RK1 b kq - 1 1' },
  { name: 'the king onto the a1 rook', from: 'f1', to: 'a1', san: 'O-O-O', after: 'rk2r3/pppppppp/8/8/8/8/PPPPPPPP/2KR3R b kq - 1 1' },
  { name: 'the king to c1, where only castling goes', from: 'f1', to: 'c1', san: 'O-O-O', after: 'rk2r3/pppppppp/8/8/8/8/PPPPPPPP/2KR3R b kq - 1 1' },
  { name: 'the king to g1, its own step', from: 'f1', to: 'g1', san: 'Kg1', after: 'rk2r3/pppppppp/8/8/8/8/PPPPPPPP/R5KR b kq - 1 1' },
];
// White mates by O-O-O (b1a1 in UCI): the king goes to c1, the rook to d1.
const Chess960Mate = '2rkr3/2p1p3/8/8/8/8/8/RK6 w Q - 0 1';
const Chess960Mated = '2rkr3/2p1p3/8/8/8/8/8/2KR4 b - - 1 1';

test('Chess960 castling: the player\'s king onto its rook or its target square; the engine\'s O-O-O, its arrow and its PGN', async () => {
  await browser.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: server.url });
  await withPage('chess960-castling', async (page) => {
    // Black for the game at the end, where the engine has White.
    await page.selectOption('#colour', 'b');
    await page.selectOption('#move-time', '200');
    await analyseOn(page);
    await page.check('#fen-chess960');
    // A right that the position cannot have: no rook on g1.
    await setFen(page, Chess960Castle.replace('KQkq', 'KQGkq'));
    assert.equal(await text(page, 'fen-message'),
      'Chess960 position set up. Castling rights dropped: G (the king is not on its first rank, or has no rook there on that side).');
    assert.equal(await fenOf(page), Chess960Castle);
    for (const { name, from, to, san, after } of Chess960Clicks) {
      await setFen(page, Chess960Castle);
      assert.equal(await text(page, 'fen-message'), 'Chess960 position set up.', name);
      assert.match(await text(page, 'game-header'), /Chess960 from a set-up position/, name);
      await clickMove(page, { from, to });
      await page.waitForFunction(() => document.querySelectorAll('#moves .move').length === 1, null, { timeout: 5000 });
      assert.equal(await page.locator('#moves .move').textContent(), san, name);
      assert.equal(await fenOf(page), after, name);
      assert.deepEqual(await boardPieces(page, piecesOf(after, Chess960)), piecesOf(after, Chess960), name);
    }

    // The engine finds the mate; its arrow runs from the king to c1.
    await setFen(page, Chess960Mate);
    await page.click('#analyse');
    await page.waitForFunction(() => document.querySelector('#lines tbody tr')?.cells[1].textContent === '#1', null, { timeout: 20000 });
    await stopAnalysis(page);
    assert.match(await page.locator('#lines tbody tr td').nth(2).textContent(), /^1\. O-O-O#/);
    assert.equal(lastFirstMove(await log(page)), 'b1a1');
    const castlingArrow = [{ from: 'b1', to: 'c1', brush: Brush.best }];
    assert.deepEqual(await settledArrows(page, castlingArrow), castlingArrow);

    // In a game it plays it, and the page plays it by its rules.
    await page.check('input[name=mode][value=play]');
    await page.waitForFunction(() => /^Checkmate/.test(document.getElementById('game-status').textContent), null, { timeout: 10000 });
    assert.equal(await text(page, 'game-status'), 'Checkmate: White wins');
    assert.deepEqual(await page.locator('#moves .move').allTextContents(), ['O-O-O#']);
    assert.equal(await fenOf(page), Chess960Mated);
    assert.deepEqual(await boardPieces(page, piecesOf(Chess960Mated, Chess960)), piecesOf(Chess960Mated, Chess960));
    const lines = await log(page);
    assert.ok(lines.includes(`> position fen ${Chess960Mate}`));
    assert.equal(lines.at(-1), '< bestmove b1a1');
    assert.ok(checkBestMoves(lines) >= 2);

    // Its PGN says Chess960 and where it started; read back, it is that game.
    await page.click('#pgn-copy');
    await page.waitForFunction(() => /clipboard/.test(document.getElementById('pgn-message').textContent));
    const pgn = await page.evaluate(() => navigator.clipboard.readText());
    const tags = Object.fromEntries(tagsOf(pgn));
    assert.deepEqual([tags.Variant, tags.SetUp, tags.FEN, tags.Result], ['Chess960', '1', Chess960Mate, '1-0']);
    assert.match(pgn, /\n\n1\. O-O-O# 1-0\n$/);
    await page.uncheck('#chess960');
    await page.click('#new-game');
    assert.doesNotMatch(await text(page, 'game-header'), /Chess960/);
    await page.fill('#pgn-input', pgn);
    await page.click('#pgn-load');
    assert.match(await text(page, 'pgn-message'), /^Loaded .*1 half-move\.$/);
    assert.equal(await fenOf(page), Chess960Mated);
    assert.match(await text(page, 'game-header'), /Chess960 from a set-up position/);
    assert.equal(await text(page, 'game-status'), 'Checkmate: White wins');
    // A Chess960 start position by its number.
    const numbered = `[Variant "Chess960"]\n[FEN "${chess960Start(0)}"]\n\n1. d4 d5 *`;
    await page.fill('#pgn-input', numbered);
    await page.click('#pgn-load');
    assert.match(await text(page, 'game-header'), /Chess960 #0$/);
    await page.keyboard.press('Home');
    assert.equal(await fenOf(page), chess960Start(0));
  });
});
