// SPDX-License-Identifier: GPL-3.0-or-later
// The page: a board to play Tavrilo on or to analyse with it. The board is
// chessground's, every rule of chess comes from chess.js, and the engine
// runs in a Web Worker (engine.js), so the page never waits for it.
import { Chessground } from './vendor/chessground.min.js';
import { Chess, DEFAULT_POSITION, validateFen } from './vendor/chess.js';
import { Engine, SearchJob } from './engine.js';

const $ = (id) => document.getElementById(id);
const ColourName = { w: 'White', b: 'Black' };
const Other = { w: 'b', b: 'w' };
const LogLimit = 100000; // lines of the UCI log kept (the panel shows the last 300)

const state = {
  startFen: DEFAULT_POSITION,
  game: new Chess(),
  mode: 'play', // or 'analyse'
  human: 'w',
  clock: null, // { w, b: milliseconds left, inc, since: when the side to move's time began }
  flagged: null, // the colour whose time ran out
  engineJob: null, // the search for the engine's move in a game
  analysisJob: null,
  analysing: false,
  lines: new Map(), // multipv number -> { depth, score, pv }
  log: [],
};

// Sending the page's own state to the engine, and what it answers.

const engine = new Engine({
  onLine: (direction, text) => logLine(direction + ' ' + text),
  onReady: (options) => {
    setEngineStatus('Tavrilo is ready');
    $('multipv-field').hidden = !options.has('MultiPV');
  },
  onRestart: (reason) => setEngineStatus(`The engine stopped (${reason}) and was restarted`, 'warning'),
  onFailure: (message) => setEngineStatus('Engine unavailable: ' + message, 'error'),
});

function positionLine() {
  const moves = state.game.history({ verbose: true }).map((move) => move.lan);
  const start = state.startFen === DEFAULT_POSITION ? 'startpos' : 'fen ' + state.startFen;
  return `position ${start}` + (moves.length ? ' moves ' + moves.join(' ') : '');
}

function goLine() {
  if (!state.clock) return 'go movetime ' + $('move-time').value;
  const { inc } = state.clock;
  return `go wtime ${Math.max(0, Math.round(clockLeft('w')))} btime ${Math.max(0, Math.round(clockLeft('b')))} winc ${inc} binc ${inc}`;
}

function maybeEngineMove() {
  if (state.mode !== 'play' || gameOverText() || state.game.turn() === state.human || engine.failed) return;
  const fen = state.game.fen();
  clearLines();
  const job = new SearchJob(positionLine(), goLine(), {
    onInfo: (line) => showInfo(line, fen),
    onBestmove: (move) => engineMoved(job, move),
  });
  state.engineJob = engine.search(job);
  renderStatus();
}

function engineMoved(job, text) {
  if (job !== state.engineJob) return;
  state.engineJob = null;
  if (gameOverText()) return;
  try {
    chargeClock();
    state.game.move({ from: text.slice(0, 2), to: text.slice(2, 4), promotion: text[4] });
  } catch {
    setEngineStatus(`Tavrilo answered "${text}", which is no legal move here`, 'error');
    render();
    return;
  }
  positionChanged();
}

function analyse() {
  clearLines();
  const fen = state.game.fen();
  const job = new SearchJob(positionLine(), 'go infinite', {
    onInfo: (line) => showInfo(line, fen),
    onBestmove: () => {
      if (job !== state.analysisJob) return;
      state.analysing = false;
      state.analysisJob = null;
      renderAnalysisButton();
    },
  });
  state.analysisJob = engine.search(job);
  renderLines();
}

function clearLines() {
  state.lines.clear();
  $('search-stats').textContent = '';
  renderLines();
}

function stopThinking() {
  engine.cancel();
  state.engineJob = null;
  state.analysisJob = null;
  state.analysing = false;
}

// The fields of an info line that the page shows.
function parseInfo(line) {
  const words = line.split(' ');
  const info = {};
  for (let i = 1; i < words.length; ++i) {
    const word = words[i];
    if (['depth', 'seldepth', 'nodes', 'nps', 'time', 'multipv', 'hashfull'].includes(word)) {
      info[word] = Number(words[++i]);
    } else if (word === 'score') {
      info.score = { kind: words[++i], value: Number(words[++i]) };
      if (words[i + 1] === 'lowerbound' || words[i + 1] === 'upperbound') info.score.bound = words[++i];
    } else if (word === 'currmove') {
      info.currmove = words[++i];
    } else if (word === 'pv') {
      info.pv = words.slice(i + 1);
      break;
    } else if (word === 'string') {
      info.string = words.slice(i + 1).join(' ');
      break;
    }
  }
  return info;
}

function showInfo(line, fen) {
  const info = parseInfo(line);
  if (info.string !== undefined) setEngineStatus('Tavrilo says: ' + info.string);
  if (info.nodes !== undefined) {
    $('search-stats').textContent =
      `${info.nodes.toLocaleString('en')} nodes` + (info.nps ? `, ${Math.round(info.nps / 1000).toLocaleString('en')} kN/s` : '');
  }
  if (info.pv && info.score && info.depth !== undefined) {
    state.lines.set(info.multipv || 1, { depth: info.depth, score: scoreText(info.score, fen), pv: variationText(fen, info.pv) });
    renderLines();
  }
}

// The score from White's side: pawns, or moves to mate.
function scoreText(score, fen) {
  const sign = fen.split(' ')[1] === 'w' ? 1 : -1;
  const value = score.value * sign;
  const bound = score.bound === 'lowerbound' ? (sign > 0 ? '≥' : '≤') : score.bound === 'upperbound' ? (sign > 0 ? '≤' : '≥') : '';
  if (score.kind === 'mate') return bound + (value > 0 ? '#' + value : '#-' + -value);
  return bound + (value > 0 ? '+' : value < 0 ? '−' : '') + (Math.abs(value) / 100).toFixed(2);
}

// The engine's moves in standard notation with move numbers, as far as they
// are legal in the position they were searched from.
function variationText(fen, moves) {
  const chess = new Chess(fen);
  const words = [];
  for (const text of moves) {
    const number = chess.moveNumber();
    const white = chess.turn() === 'w';
    let move;
    try {
      move = chess.move({ from: text.slice(0, 2), to: text.slice(2, 4), promotion: text[4] });
    } catch {
      break;
    }
    if (white) words.push(number + '.');
    else if (words.length === 0) words.push(number + '…');
    words.push(move.san);
  }
  return words.join(' ');
}

// The board and the game.

const board = Chessground($('board'), {
  movable: { free: false, showDests: true, events: { after: boardMove } },
  premovable: { enabled: false },
  highlight: { lastMove: true, check: true },
  animation: { duration: 150 },
});

function humanMayMove() {
  if (gameOverText()) return false;
  return state.mode === 'analyse' || state.game.turn() === state.human;
}

function legalDestinations() {
  const dests = new Map();
  for (const move of state.game.moves({ verbose: true })) {
    if (!dests.has(move.from)) dests.set(move.from, []);
    dests.get(move.from).push(move.to);
  }
  return dests;
}

function boardMove(from, to) {
  const moves = state.game.moves({ square: from, verbose: true }).filter((move) => move.to === to);
  if (moves.length === 0) return render();
  if (moves.some((move) => move.promotion)) return askPromotion(from, to);
  humanMove({ from, to });
}

function askPromotion(from, to) {
  const box = $('promotion');
  box.hidden = false;
  box.onclick = (event) => {
    const piece = event.target.closest('button')?.dataset.piece;
    box.hidden = true;
    if (piece) humanMove({ from, to, promotion: piece });
    else render();
  };
}

function humanMove(move) {
  if (!humanMayMove()) return render();
  chargeClock();
  state.game.move(move);
  positionChanged();
}

// After every change of the position: the board, and what thinks next.
function positionChanged() {
  // In a game the engine's last lines stay until it thinks again.
  if (state.mode !== 'play' || gameOverText()) clearLines();
  if (state.mode === 'play') {
    if (gameOverText()) engine.cancel();
    maybeEngineMove();
  } else if (state.analysing) {
    analyse();
  }
  render();
}

function gameOverText() {
  const game = state.game;
  if (state.flagged) return `${ColourName[state.flagged]}'s time is up: ${ColourName[Other[state.flagged]]} wins`;
  if (game.isCheckmate()) return `Checkmate: ${ColourName[Other[game.turn()]]} wins`;
  if (game.isStalemate()) return 'Draw by stalemate';
  if (game.isInsufficientMaterial()) return 'Draw: neither side can mate';
  if (game.isThreefoldRepetition()) return 'Draw by threefold repetition';
  if (game.isDraw()) return 'Draw by the fifty-move rule';
  return null;
}

function newGame(fen = DEFAULT_POSITION) {
  stopThinking();
  state.startFen = fen;
  state.game = new Chess(fen);
  state.flagged = null;
  startClocks();
  board.set({ orientation: state.mode === 'play' ? (state.human === 'w' ? 'white' : 'black') : board.state.orientation });
  positionChanged();
}

function takeBack() {
  if (state.game.history().length === 0) return;
  stopThinking();
  state.flagged = null;
  state.game.undo();
  // In a game the player gets back a position where it is their move.
  if (state.mode === 'play') while (state.game.turn() !== state.human && state.game.history().length > 0) state.game.undo();
  if (state.clock) state.clock.since = performance.now();
  renderAnalysisButton();
  positionChanged();
}

// Sets up the typed FEN, or says why it cannot and changes nothing.
function setFen(text) {
  let fen = text.trim().split(/\s+/).join(' ');
  // Four fields (as in EPD): the move counters start afresh.
  if (fen.split(' ').length === 4) fen += ' 0 1';
  const check = validateFen(fen);
  let problem = check.ok ? null : check.error;
  if (!problem) {
    // The side that has just moved may not be in check.
    const fields = fen.split(' ');
    fields[1] = Other[fields[1]];
    fields[3] = '-';
    try {
      if (new Chess(fields.join(' ')).inCheck()) problem = `the side not to move (${ColourName[fields[1]]}) is in check`;
    } catch (error) {
      problem = error.message;
    }
  }
  if (problem) {
    showFenMessage(`This FEN cannot be used: ${problem}. The position is unchanged.`, 'error');
    return;
  }
  showFenMessage('Position set up.', 'ok');
  newGame(new Chess(fen).fen());
}

function showFenMessage(text, kind) {
  const message = $('fen-message');
  message.textContent = text;
  message.className = 'message ' + kind;
}

// Clocks: the side to move's time runs from `since`.

function startClocks() {
  if ($('time-mode').value !== 'clock') {
    state.clock = null;
    return;
  }
  const minutes = Math.min(180, Math.max(0.5, Number($('clock-minutes').value) || 5));
  const inc = Math.min(60, Math.max(0, Number($('clock-increment').value) || 0)) * 1000;
  state.clock = { w: minutes * 60000, b: minutes * 60000, inc, since: performance.now() };
}

function clockLeft(colour) {
  const clock = state.clock;
  let left = clock[colour];
  if (colour === state.game.turn() && state.mode === 'play' && !gameOverText()) left -= performance.now() - clock.since;
  return left;
}

// The side to move is about to move: its time is charged and its increment added.
function chargeClock() {
  if (!state.clock || state.mode !== 'play') return;
  const side = state.game.turn();
  state.clock[side] = clockLeft(side) + state.clock.inc;
  state.clock.since = performance.now();
}

function clockText(milliseconds) {
  const t = Math.max(0, milliseconds);
  const minutes = Math.floor(t / 60000);
  const seconds = Math.floor((t % 60000) / 1000);
  const tenths = t < 10000 ? '.' + Math.floor((t % 1000) / 100) : '';
  return `${minutes}:${String(seconds).padStart(2, '0')}${tenths}`;
}

setInterval(() => {
  if (!state.clock || state.mode !== 'play' || gameOverText()) return;
  const side = state.game.turn();
  if (clockLeft(side) <= 0) {
    state.clock[side] = 0;
    state.flagged = side;
    stopThinking();
    render();
  } else {
    renderClocks();
  }
}, 100);

// Drawing.

function render() {
  const game = state.game;
  const turn = game.turn() === 'w' ? 'white' : 'black';
  const history = game.history({ verbose: true });
  const last = history.at(-1);
  board.set({
    fen: game.fen(),
    turnColor: turn,
    check: game.inCheck(),
    lastMove: last ? [last.from, last.to] : undefined,
    movable: humanMayMove() ? { color: turn, dests: legalDestinations() } : { color: undefined, dests: new Map() },
  });
  $('promotion').hidden = true;
  $('current-fen').value = game.fen();
  $('take-back').disabled = history.length === 0;
  renderMoves(history);
  renderStatus();
  renderClocks();
  renderLines();
}

// One item per move number: the number, White's move, Black's move.
function renderMoves(history) {
  const list = $('moves');
  list.replaceChildren();
  let number = new Chess(state.startFen).moveNumber();
  let item = null;
  history.forEach((move, i) => {
    if (move.color === 'w' || i === 0) {
      item = document.createElement('li');
      item.append(span(number + '.', 'number'));
      if (move.color === 'b') item.append(span('…', 'gap'));
      list.append(item);
    }
    item.append(span(move.san, 'move'));
    if (move.color === 'b') ++number;
  });
  list.scrollTop = list.scrollHeight;
}

function span(text, className) {
  const element = document.createElement('span');
  element.className = className;
  element.textContent = text;
  return element;
}

function renderStatus() {
  const over = gameOverText();
  let text;
  if (over) text = over;
  else if (state.mode === 'play' && state.game.turn() !== state.human) text = 'Tavrilo is thinking…';
  else if (state.mode === 'play') text = `Your move (${ColourName[state.human]})`;
  else text = `${ColourName[state.game.turn()]} to move`;
  if (!over && state.game.inCheck()) text += ' — check';
  $('game-status').textContent = text;
}

function renderClocks() {
  const shown = state.clock !== null && state.mode === 'play';
  const bottom = board.state.orientation === 'white' ? 'w' : 'b';
  for (const [id, colour] of [['clock-bottom', bottom], ['clock-top', Other[bottom]]]) {
    const element = $(id);
    element.hidden = !shown;
    if (!shown) continue;
    element.textContent = `${ColourName[colour]} ${clockText(clockLeft(colour))}`;
    element.classList.toggle('running', colour === state.game.turn() && !gameOverText());
  }
}

function renderLines() {
  const body = $('lines').tBodies[0];
  body.replaceChildren();
  for (const number of [...state.lines.keys()].sort((a, b) => a - b)) {
    const line = state.lines.get(number);
    const row = body.insertRow();
    for (const text of [line.depth, line.score, line.pv]) row.insertCell().textContent = text;
  }
}

function renderAnalysisButton() {
  $('analyse').textContent = state.analysing ? 'Stop' : 'Analyse';
  $('analyse').classList.toggle('running', state.analysing);
}

function setEngineStatus(text, kind = '') {
  const element = $('engine-status');
  element.textContent = text;
  element.className = 'engine-status ' + kind;
}

let logPending = false;
function logLine(text) {
  state.log.push(text);
  if (state.log.length > LogLimit) state.log.splice(0, state.log.length - LogLimit);
  if (logPending) return;
  logPending = true;
  requestAnimationFrame(() => {
    logPending = false;
    const panel = $('uci-log');
    panel.textContent = state.log.slice(-300).join('\n');
    panel.scrollTop = panel.scrollHeight;
  });
}

// Controls.

function setMode(mode) {
  stopThinking();
  state.mode = mode;
  $('play-settings').hidden = mode !== 'play';
  $('analysis-settings').hidden = mode !== 'analyse';
  renderAnalysisButton();
  if (mode === 'play') {
    // The game goes on from here with fresh clocks.
    state.flagged = null;
    startClocks();
  }
  positionChanged();
}

for (const radio of document.querySelectorAll('input[name=mode]')) radio.addEventListener('change', () => setMode(radio.value));
$('new-game').addEventListener('click', () => newGame());
$('take-back').addEventListener('click', takeBack);
$('flip').addEventListener('click', () => {
  board.toggleOrientation();
  renderClocks();
});
$('colour').addEventListener('change', () => {
  state.human = $('colour').value;
  if (state.mode !== 'play') return;
  stopThinking();
  board.set({ orientation: state.human === 'w' ? 'white' : 'black' });
  positionChanged();
});
$('time-mode').addEventListener('change', () => {
  const clock = $('time-mode').value === 'clock';
  $('clock-fields').hidden = !clock;
  $('move-time-field').hidden = clock;
  startClocks();
  render();
});
$('analyse').addEventListener('click', () => {
  if (state.analysing) {
    // The lines stay; the search's best move ends the job.
    engine.stop();
    state.analysing = false;
  } else {
    state.analysing = true;
    analyse();
  }
  renderAnalysisButton();
});
$('multipv').addEventListener('change', () => {
  engine.setOption('MultiPV', $('multipv').value);
  if (state.analysing) analyse();
});
$('fen-form').addEventListener('submit', (event) => {
  event.preventDefault();
  setFen($('fen-input').value);
});

// Read-only views for the page's own tests.
window.tavriloPage = {
  get log() {
    return state.log.slice();
  },
  get fen() {
    return state.game.fen();
  },
  get orientation() {
    return board.state.orientation;
  },
  engine,
};

// SharedArrayBuffer, through which the engine reads its input while it
// searches, needs a cross-origin isolated page. A server that does not send
// the two headers for it (python3 -m http.server) gets them added by a
// service worker of ours, which needs one reload to take over the page.
async function isolate() {
  if (globalThis.crossOriginIsolated || !window.isSecureContext || !('serviceWorker' in navigator)) return;
  const reloaded = sessionStorage.getItem('tavrilo-isolation-reload');
  await navigator.serviceWorker.register('isolation-sw.js');
  await navigator.serviceWorker.ready;
  if (reloaded) return; // the worker is there but did not help: say so rather than reload for ever
  sessionStorage.setItem('tavrilo-isolation-reload', '1');
  location.reload();
  await new Promise(() => {});
}

render();
isolate()
  .catch(() => {})
  .then(() => {
    sessionStorage.removeItem('tavrilo-isolation-reload');
    engine.start();
  });
