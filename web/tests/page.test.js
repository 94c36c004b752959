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

const Artifacts = path.resolve(process.env.TAVRILO_WEB_ARTIFACTS || path.join(__dirname, '..', 'test-output'));
const BenchSignature = '6369842';

let browser;
let server;

test.before(async () => {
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

// A move for the test's own side from chess.js: none that lets the other
// side mate at once, captures of the most valuable piece first, and among
// equals a pseudo-random one from seed, so that games differ but repeat.
function chooseMove(fen, seed) {
  const chess = new Chess(fen);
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

// The position a "position ..." line names, in chess.js.
function positionOf(line) {
  const words = line.split(' ');
  const at = words.indexOf('moves');
  const chess = new Chess(words[1] === 'startpos' ? undefined : words.slice(2, at < 0 ? undefined : at).join(' '));
  if (at >= 0) for (const move of words.slice(at + 1)) chess.move(move);
  return chess;
}

// Every best move in the log, checked against the position sent before its
// search; returns how many were checked.
function checkBestMoves(lines) {
  let position = null;
  let checked = 0;
  for (const line of lines) {
    if (line.startsWith('> position ')) position = line.slice(2);
    if (!line.startsWith('< bestmove ')) continue;
    assert.ok(position, 'a bestmove before any position');
    const move = line.split(' ')[2];
    const chess = positionOf(position);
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
  await clickMove(page, move);
  await page.waitForFunction((n) => document.querySelectorAll('#moves .move').length > n, before, { timeout: 5000 });
  const san = await page.locator('#moves .move').nth(before).textContent();
  assert.equal(san, move.san, 'the page played another move than the one clicked');
}

// Plays our moves through the board until `moves` are made or the game
// ends; returns the number made.
async function playMoves(page, moves, seed) {
  for (let i = 0; i < moves; ++i) {
    if (await waitForOurMove(page)) return i;
    await makeMove(page, chooseMove(await fenOf(page), seed + i));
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

const FenCases = [
  { fen: 'rnbqkbnr/pppppppp/8/8 w KQkq - 0 1', message: /cannot be used/ },
  { fen: 'hello', message: /cannot be used/ },
  { fen: 'rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR x KQkq - 0 1', message: /cannot be used/ },
  { fen: '4k3/8/8/8/8/8/8/4K2R w K - 0 1 extra', message: /cannot be used/ },
  // Black is to move while White stands in check.
  { fen: '4k3/8/8/8/8/8/4r3/4K3 b - - 0 1', message: /side not to move \(White\) is in check/ },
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
