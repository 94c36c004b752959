// SPDX-License-Identifier: GPL-3.0-or-later
// The page: a board to play Tavrilo on or to analyse with it. The board is
// chessground's, the rules of standard chess come from chess.js and those
// of Chess960 from chess960.js (chess.js has no Chess960 castling), and the
// engine runs in a Web Worker (engine.js), so the page never waits for it.
//
// The game is a main line of moves from a start position; the board shows
// the position after `view` of them, which is the last one unless the
// player steps back through the list. A move made at an earlier position
// replaces the rest of the game, once the player agrees. The game and the
// settings are kept in the browser's local storage.
import { Chessground } from './vendor/chessground.min.js';
import { Chess, DEFAULT_POSITION } from './vendor/chess.js';
import { Engine, SearchJob } from './engine.js';
import { Chess960, startFen as chess960Start, startNumber } from './chess960.js';
import { readFen, droppedNote } from './fen.js';
import { readPgn, writePgn } from './pgn.js';
import { Levels, levelOf, levelNote, levelOptions } from './levels.js';

const $ = (id) => document.getElementById(id);
const ColourName = { w: 'White', b: 'Black' };
const Other = { w: 'b', b: 'w' };
const LogLimit = 100000; // lines of the UCI log kept (the panel shows the last 300)
const StoreKey = 'tavrilo-page';
const HintTime = 1000; // milliseconds the engine thinks for a hint

const state = {
  startFen: DEFAULT_POSITION,
  chess960: false, // a game of Chess960, whose rules are chess960.js's
  game: new Chess(), // the whole game
  moves: [], // its moves, verbose records (chess.js's or chess960.js's)
  view: 0, // the number of moves whose position the board shows
  mode: 'play', // or 'analyse'
  human: 'w',
  level: 'full', // this game's level (a value of levels.js)
  time: { kind: 'move', moveTime: 1000 }, // this game's: or { kind: 'clock', minutes, increment (s) }
  date: today(),
  tags: null, // the tags of a game loaded from a PGN
  result: null, // the result its PGN gave, while the game is as loaded
  clock: null, // { w, b: milliseconds left, inc, since: when the side to move's time began }
  flagged: null, // the colour whose time ran out
  engineJob: null, // the search for the engine's move in a game
  engineError: null, // the engine's answer when it was no legal move
  analysisJob: null,
  analysing: false,
  hintJob: null,
  hint: null, // { fen, lan, san }: the engine's suggestion in that position
  lines: new Map(), // multipv number -> { depth, score, moves, words }
  linesFen: null, // the position the lines were searched from
  engineName: 'Tavrilo',
  log: [],
};

// The rules of this game's kind for a position.
const rulesFor = (fen) => (state.chess960 ? new Chess960(fen) : new Chess(fen));

// Sending the page's own state to the engine, and what it answers.

const engine = new Engine({
  onLine: (direction, text) => {
    if (direction === '<' && text.startsWith('id name ')) state.engineName = text.slice(8);
    logLine(direction + ' ' + text);
  },
  onReady: (options) => {
    setEngineStatus(state.engineError ? `Tavrilo answered "${state.engineError}", which is no legal move here` : 'Tavrilo is ready', state.engineError ? 'error' : '');
    $('multipv-field').hidden = !options.has('MultiPV');
  },
  onRestart: (reason) => setEngineStatus(`The engine stopped (${reason}) and was restarted`, 'warning'),
  onFailure: (message) => {
    setEngineStatus('Engine unavailable: ' + message, 'error');
    render();
  },
});

function positionLine(plies = state.moves.length) {
  const moves = state.moves.slice(0, plies).map((move) => move.lan);
  const start = state.startFen === DEFAULT_POSITION ? 'startpos' : 'fen ' + state.startFen;
  return `position ${start}` + (moves.length ? ' moves ' + moves.join(' ') : '');
}

function goLine() {
  if (state.time.kind === 'move') return 'go movetime ' + state.time.moveTime;
  const { inc } = state.clock;
  return `go wtime ${Math.max(0, Math.round(clockLeft('w')))} btime ${Math.max(0, Math.round(clockLeft('b')))} winc ${inc} binc ${inc}`;
}

function maybeEngineMove() {
  if (state.mode !== 'play' || gameOverText() || state.game.turn() === state.human || engine.failed || state.engineError) return;
  const fen = state.game.fen();
  clearLines(fen);
  const job = new SearchJob(positionLine(), goLine(), {
    options: { MultiPV: 1, UCI_Chess960: String(state.chess960), ...levelOptions(levelOf(state.level)) },
    onInfo: (line) => showInfo(line, fen),
    onBestmove: (move) => engineMoved(job, move),
  });
  state.engineJob = engine.search(job);
}

// The engine's move, which the page plays only if chess.js finds it legal
// in the game's position; anything else stops the game with a message,
// from which take back, a new game or a set-up position go on.
function engineMoved(job, text) {
  if (job !== state.engineJob) return;
  state.engineJob = null;
  if (gameOverText()) return;
  const follow = atEnd();
  const move = legalMove(state.game, text);
  if (!move) {
    state.engineError = text;
    setEngineStatus(`Tavrilo answered "${text}", which is no legal move here`, 'error');
    render();
    return;
  }
  chargeClock(state.game.turn());
  state.game.move(uciMove(move.lan));
  gameChanged();
  if (follow) state.view = state.moves.length;
  positionChanged();
}

const uciMove = (text) => ({ from: text.slice(0, 2), to: text.slice(2, 4), promotion: text[4] });
// The legal move of the position that a UCI move text names, or undefined.
const legalMove = (chess, text) => chess.moves({ verbose: true }).find((move) => move.lan === text);

function clearEngineError() {
  if (!state.engineError) return;
  state.engineError = null;
  if (engine.ready && !engine.failed) setEngineStatus('Tavrilo is ready');
}

function analyse() {
  const fen = shownPosition().fen();
  clearLines(fen);
  const job = new SearchJob(positionLine(state.view), 'go infinite', {
    options: { MultiPV: $('multipv').value, UCI_Chess960: String(state.chess960), UCI_LimitStrength: 'false' },
    onInfo: (line) => showInfo(line, fen),
    onBestmove: () => {
      if (job !== state.analysisJob) return;
      state.analysing = false;
      state.analysisJob = null;
      renderAnalysisButton();
    },
  });
  state.analysisJob = engine.search(job);
}

// The engine's suggestion for the player's move, shown and not played.
function askHint() {
  if (!hintAllowed()) return;
  const fen = state.game.fen();
  state.hint = null;
  const job = new SearchJob(positionLine(), `go movetime ${HintTime}`, {
    options: { MultiPV: 1, UCI_Chess960: String(state.chess960), UCI_LimitStrength: 'false' },
    onBestmove: (text) => {
      if (job !== state.hintJob) return;
      state.hintJob = null;
      const move = legalMove(rulesFor(fen), text);
      state.hint = move ? { fen, lan: move.lan, san: move.san } : null;
      render();
    },
  });
  state.hintJob = engine.search(job);
  render();
}

function hintAllowed() {
  return state.mode === 'play' && atEnd() && !gameOverText() && state.game.turn() === state.human &&
    !state.engineError && !engine.failed && !state.hintJob;
}

function clearLines(fen = null) {
  state.lines.clear();
  state.linesFen = fen;
  $('search-stats').textContent = '';
  renderLines();
}

function stopThinking() {
  engine.cancel();
  state.engineJob = null;
  state.analysisJob = null;
  state.hintJob = null;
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
    const words = variationWords(fen, info.pv);
    state.lines.set(info.multipv || 1, { depth: info.depth, score: whiteScore(info.score, fen), moves: info.pv, words: words.length ? words : info.pv });
    renderLines();
  }
}

// The score from White's side: { kind: 'cp' or 'mate', value, bound }.
function whiteScore(score, fen) {
  const sign = fen.split(' ')[1] === 'w' ? 1 : -1;
  let value = score.value * sign;
  // Mate 0: the side to move is mated.
  if (score.kind === 'mate' && score.value === 0) value = -sign * 0.5;
  const flip = { lowerbound: 'upperbound', upperbound: 'lowerbound' };
  return { kind: score.kind, value, bound: sign > 0 ? score.bound : flip[score.bound] };
}

// Pawns, or moves to mate ("#3": White mates in 3, "#-3": Black does).
function scoreText(score) {
  const bound = score.bound === 'lowerbound' ? '≥' : score.bound === 'upperbound' ? '≤' : '';
  const value = score.value;
  if (score.kind === 'mate') return bound + (value > 0 ? '#' + Math.ceil(value) : '#-' + Math.ceil(-value));
  return bound + (value > 0 ? '+' : value < 0 ? '−' : '') + (Math.abs(value) / 100).toFixed(2);
}

function scoreWords(score) {
  if (score.kind !== 'mate') return `${scoreText(score)} for White`;
  const moves = Math.ceil(Math.abs(score.value));
  return `${score.value > 0 ? 'White' : 'Black'} mates in ${moves}`;
}

// White's share of the evaluation bar, in percent.
function barShare(score) {
  if (score.kind === 'mate') return score.value > 0 ? 100 : 0;
  const share = 50 + 50 * (2 / (1 + Math.exp(-0.00368208 * score.value)) - 1);
  return Math.min(97, Math.max(3, share));
}

// The engine's moves in standard notation with move numbers, as far as they
// are legal in the position they were searched from.
function variationWords(fen, moves) {
  const chess = rulesFor(fen);
  const words = [];
  for (const text of moves) {
    const number = chess.moveNumber();
    const white = chess.turn() === 'w';
    let move;
    try {
      move = chess.move(uciMove(text));
    } catch {
      break;
    }
    if (white) words.push(number + '.');
    else if (words.length === 0) words.push(number + '…');
    words.push(move.san);
  }
  return words;
}

// The board and the game.

const board = Chessground($('board'), {
  movable: { free: false, showDests: true, events: { after: boardMove } },
  premovable: { enabled: false },
  highlight: { lastMove: true, check: true },
  animation: { duration: 150 },
  drawable: {
    brushes: {
      best: { key: 'tb', color: '#15781B', opacity: 0.95, lineWidth: 12 },
      other: { key: 'to', color: '#003088', opacity: 0.45, lineWidth: 8 },
      hint: { key: 'th', color: '#e68f00', opacity: 0.95, lineWidth: 12 },
    },
  },
});

// Chessground measures the board once and again on a resize or a scroll;
// when the page above it changes (a clock shown, a header on two lines) the
// board moves without either, so it measures afresh before each touch.
for (const type of ['mousedown', 'touchstart']) {
  $('board').addEventListener(type, () => board.state.dom.bounds.clear(), { capture: true, passive: true });
}

const atEnd = () => state.view === state.moves.length;

// After every change of the game's moves.
function gameChanged() {
  state.moves = state.game.history({ verbose: true });
  state.view = Math.min(state.view, state.moves.length);
  state.result = null;
  state.hint = null;
}

let shownCache = null;
// The position the board shows: the game's own at its end, else one set up
// from the FEN after the shown move.
function shownPosition() {
  if (atEnd()) return state.game;
  const fen = state.view === 0 ? state.startFen : state.moves[state.view - 1].after;
  if (shownCache?.fen !== fen || shownCache.chess960 !== state.chess960) shownCache = { fen, chess960: state.chess960, chess: rulesFor(fen) };
  return shownCache.chess;
}

function humanMayMove() {
  const shown = shownPosition();
  if (shown.isGameOver()) return false;
  if (state.mode === 'analyse') return true;
  if (atEnd() && (state.flagged || state.engineError)) return false;
  return shown.turn() === state.human;
}

// The squares each piece can go to; a castling king (Chess960) also its
// own rook's square, which its move names in UCI.
function legalDestinations(chess) {
  const dests = new Map();
  for (const move of chess.moves({ verbose: true })) {
    if (!dests.has(move.from)) dests.set(move.from, new Set());
    for (const square of [move.to, move.lan.slice(2, 4)]) if (square !== move.from) dests.get(move.from).add(square);
  }
  return new Map([...dests].map(([from, squares]) => [from, [...squares]]));
}

// A move on the board, by the squares of its UCI name: in Chess960 the
// king castles onto its own rook, or onto its target square where none of
// its other moves goes. The move goes on as { from, to: its UCI square }.
function boardMove(from, to) {
  const moves = shownPosition().moves({ square: from, verbose: true });
  let chosen = moves.filter((move) => move.lan.slice(2, 4) === to);
  if (chosen.length === 0) chosen = moves.filter((move) => move.to === to);
  if (chosen.length === 0) return render();
  const square = chosen[0].lan.slice(2, 4);
  if (chosen.some((move) => move.promotion)) return askPromotion(from, square);
  humanMove({ from, to: square });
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
  if (!atEnd()) return askCut(move);
  playMove(move);
}

function playMove(move) {
  chargeClock(state.game.turn());
  state.game.move(move);
  gameChanged();
  state.view = state.moves.length;
  positionChanged();
}

// A move at an earlier position: the rest of the game goes, if the player agrees.
let cutMove = null;
function askCut(move) {
  const shown = shownPosition();
  const san = rulesFor(shown.fen()).move(move).san;
  const first = state.moves[state.view];
  const count = state.moves.length - state.view;
  $('cut-text').textContent =
    `Playing ${moveLabel(shown, san)} here drops the rest of the game: ` +
    `${count} half-move${count === 1 ? '' : 's'} from ${moveLabel(shown, first.san)} on.`;
  cutMove = move;
  $('cut-dialog').showModal();
}

const moveLabel = (chess, san) => `${chess.moveNumber()}${chess.turn() === 'w' ? '.' : '…'} ${san}`;

function cutAndPlay() {
  const move = cutMove;
  cutMove = null;
  $('cut-dialog').close();
  if (!move) return;
  stopThinking();
  while (state.game.history().length > state.view) state.game.undo();
  state.flagged = null;
  clearEngineError();
  gameChanged();
  if (state.clock) state.clock.since = performance.now();
  renderAnalysisButton();
  playMove(move);
}

function cancelCut() {
  cutMove = null;
  if ($('cut-dialog').open) $('cut-dialog').close();
  render();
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

// Shows the position after `plies` moves of the game.
function goTo(plies) {
  const view = Math.max(0, Math.min(state.moves.length, plies));
  if (view === state.view) return;
  state.view = view;
  $('promotion').hidden = true;
  if (state.mode === 'analyse') {
    clearLines();
    if (state.analysing) analyse();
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

// The result the board gives, or null while the game goes on.
function boardResult() {
  if (state.flagged) return state.flagged === 'w' ? '0-1' : '1-0';
  if (state.game.isCheckmate()) return state.game.turn() === 'w' ? '0-1' : '1-0';
  if (state.game.isDraw()) return '1/2-1/2';
  return null;
}

function levelFromControls() {
  return levelOf($('level').value)?.value ?? 'full';
}

function timeFromControls() {
  if ($('time-mode').value === 'clock') {
    const minutes = Math.min(180, Math.max(0.5, Number($('clock-minutes').value) || 5));
    const increment = Math.min(60, Math.max(0, Number($('clock-increment').value) || 0));
    return { kind: 'clock', minutes, increment };
  }
  return { kind: 'move', moveTime: Number($('move-time').value) || 1000 };
}

// A new game from `fen`, of Chess960 or standard chess.
function newGame(fen = DEFAULT_POSITION, chess960 = false) {
  stopThinking();
  clearEngineError();
  state.startFen = fen;
  state.chess960 = chess960;
  state.game = rulesFor(fen);
  state.view = 0;
  gameChanged();
  state.flagged = null;
  state.tags = null;
  state.date = today();
  state.level = levelFromControls();
  state.time = timeFromControls();
  startClocks();
  if (state.mode === 'play') board.set({ orientation: state.human === 'w' ? 'white' : 'black' });
  renderAnalysisButton();
  positionChanged();
}

function takeBack() {
  if (state.moves.length === 0) return;
  stopThinking();
  state.flagged = null;
  clearEngineError();
  state.game.undo();
  // In a game the player gets back a position where it is their move.
  if (state.mode === 'play') while (state.game.turn() !== state.human && state.game.history().length > 0) state.game.undo();
  gameChanged();
  state.view = state.moves.length;
  if (state.clock) state.clock.since = performance.now();
  renderAnalysisButton();
  positionChanged();
}

// The New game button: the standard start, or with Chess960 ticked a
// random one of the 960.
function startNewGame() {
  if ($('chess960').checked) newGame(chess960Start(Math.floor(Math.random() * 960)), true);
  else newGame();
}

// Sets up the typed FEN, or says why it cannot and changes nothing; with
// "Chess960 castling" ticked as a Chess960 position.
function setFen(text) {
  const chess960 = $('fen-chess960').checked;
  const read = readFen(text, { chess960 });
  if (read.problem) {
    showMessage('fen-message', `This FEN cannot be used: ${read.problem}. The position is unchanged.`, 'error');
    return;
  }
  const note = droppedNote(read.dropped, chess960);
  showMessage('fen-message', `${chess960 ? 'Chess960 position' : 'Position'} set up.` + (note ? ' ' + note : ''), note ? 'note' : 'ok');
  newGame(read.fen, chess960);
}

function showMessage(id, text, kind) {
  const message = $(id);
  message.textContent = text;
  message.className = 'message ' + kind;
}

// PGN out and in.

function today() {
  const now = new Date();
  return `${now.getFullYear()}.${String(now.getMonth() + 1).padStart(2, '0')}.${String(now.getDate()).padStart(2, '0')}`;
}

function timeControlTag(time) {
  return time.kind === 'move' ? `${time.moveTime / 1000}/move` : `${time.minutes * 60}+${time.increment}`;
}

function timeText(time) {
  return time.kind === 'move' ? `${time.moveTime / 1000} s per move` : `${time.minutes} min + ${time.increment} s`;
}

function pgnText() {
  const result = boardResult() ?? state.result ?? '*';
  let tags;
  if (state.tags) {
    tags = { ...state.tags };
  } else {
    const you = 'Player';
    const play = state.mode === 'play';
    tags = {
      Event: play ? 'Game against Tavrilo' : 'Analysis',
      Site: 'Tavrilo web page',
      Date: state.date,
      Round: '-',
      White: play ? (state.human === 'w' ? you : state.engineName) : '?',
      Black: play ? (state.human === 'b' ? you : state.engineName) : '?',
    };
    if (state.chess960) Object.assign(tags, { Variant: 'Chess960', SetUp: '1', FEN: state.startFen });
    else if (state.startFen !== DEFAULT_POSITION) Object.assign(tags, { SetUp: '1', FEN: state.startFen });
  }
  if (state.mode === 'play') Object.assign(tags, { Level: state.level, TimeControl: timeControlTag(state.time) });
  if (state.flagged) tags.Termination = 'time forfeit';
  return writePgn({ tags, startFen: state.startFen, moves: state.moves.map((move) => move.san), result });
}

async function copyPgn() {
  const text = pgnText();
  try {
    await navigator.clipboard.writeText(text);
    showMessage('pgn-message', 'The game is on the clipboard in PGN.', 'ok');
  } catch {
    const box = $('pgn-input');
    box.value = text;
    box.select();
    showMessage('pgn-message', 'The browser did not let the page copy: the PGN is in the box below, selected, to copy by hand.', 'note');
  }
}

function downloadPgn() {
  const url = URL.createObjectURL(new Blob([pgnText()], { type: 'application/x-chess-pgn' }));
  const link = document.createElement('a');
  link.href = url;
  link.download = `tavrilo-${state.date.replace(/\./g, '-')}.pgn`;
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), 1000);
  showMessage('pgn-message', `Saved as ${link.download}.`, 'ok');
}

// Loads the first game of a PGN: its main line, from which the game goes
// on; its level and time control, when it has the page's tags, become the
// settings. A PGN that cannot be read changes nothing.
function loadPgn(text) {
  let loaded;
  try {
    loaded = readPgn(text);
  } catch (error) {
    showMessage('pgn-message', `This PGN cannot be loaded: ${error.message}. The game is unchanged.`, 'error');
    return false;
  }
  stopThinking();
  clearEngineError();
  const { tags } = loaded;
  const level = levelOf(tags.Level);
  if (level) $('level').value = level.value;
  applyTimeControlTag(tags.TimeControl);
  const tavrilo = (name) => /^tavrilo\b/i.test(name || '');
  if (tavrilo(tags.White) !== tavrilo(tags.Black)) setHuman(tavrilo(tags.White) ? 'b' : 'w');

  state.startFen = loaded.startFen;
  state.chess960 = loaded.chess960;
  state.game = rulesFor(loaded.startFen);
  for (const move of loaded.moves) state.game.move(move.san);
  gameChanged();
  state.view = state.moves.length;
  state.tags = tags;
  state.result = loaded.result;
  state.date = /^\d{4}\.\d\d\.\d\d$/.test(tags.Date) ? tags.Date : today();
  state.flagged = null;
  state.level = levelFromControls();
  state.time = timeFromControls();
  startClocks();
  if (state.mode === 'play') board.set({ orientation: state.human === 'w' ? 'white' : 'black' });
  const names = playerNames();
  const count = loaded.moves.length;
  showMessage('pgn-message', `Loaded ${names ? names + ': ' : ''}${count} half-move${count === 1 ? '' : 's'}.` + (loaded.note ? ' ' + loaded.note : ''),
    loaded.note ? 'note' : 'ok');
  renderAnalysisButton();
  positionChanged();
  return true;
}

// "White – Black" of a loaded game whose PGN names them, or ''.
function playerNames() {
  const known = (name) => (typeof name === 'string' && name !== '' && name !== '?' ? name : null);
  const [white, black] = [known(state.tags?.White), known(state.tags?.Black)];
  return white || black ? `${white ?? '?'} – ${black ?? '?'}` : '';
}

// The page's own TimeControl values ("0.5/move", "300+3") set the time controls.
function applyTimeControlTag(value) {
  const perMove = /^(\d+(?:\.\d+)?)\/move$/.exec(value || '');
  const clock = /^(\d+)\+(\d+)$/.exec(value || '');
  if (perMove && [...$('move-time').options].some((option) => Number(option.value) === Number(perMove[1]) * 1000)) {
    $('time-mode').value = 'move';
    $('move-time').value = String(Number(perMove[1]) * 1000);
  } else if (clock) {
    $('time-mode').value = 'clock';
    $('clock-minutes').value = String(Math.min(180, Math.max(0.5, Number(clock[1]) / 60)));
    $('clock-increment').value = String(Math.min(60, Number(clock[2])));
  }
  showTimeFields();
}

// Clocks: the side to move's time runs from `since`.

function startClocks() {
  if (state.time.kind !== 'clock') {
    state.clock = null;
    return;
  }
  const { minutes, increment } = state.time;
  state.clock = { w: minutes * 60000, b: minutes * 60000, inc: increment * 1000, since: performance.now() };
}

function clockLeft(colour) {
  const clock = state.clock;
  let left = clock[colour];
  if (colour === state.game.turn() && state.mode === 'play' && !gameOverText()) left -= performance.now() - clock.since;
  return left;
}

// The side to move is about to move: its time is charged and its increment added.
function chargeClock(side) {
  if (!state.clock || state.mode !== 'play') return;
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

// Keeping the game and the settings across a reload.

function save() {
  if (restoring) return;
  const clock = state.clock && { w: clockLeft('w'), b: clockLeft('b'), inc: state.clock.inc };
  const data = {
    version: 1,
    game: {
      startFen: state.startFen,
      chess960: state.chess960,
      moves: state.moves.map((move) => move.lan),
      view: state.view,
      level: state.level,
      time: state.time,
      date: state.date,
      tags: state.tags,
      result: state.result,
      flagged: state.flagged,
      clock,
    },
    settings: {
      mode: state.mode,
      colour: state.human,
      level: $('level').value,
      timeMode: $('time-mode').value,
      moveTime: $('move-time').value,
      minutes: $('clock-minutes').value,
      increment: $('clock-increment').value,
      multipv: $('multipv').value,
      orientation: board.state.orientation,
      chess960: $('chess960').checked,
      fenChess960: $('fen-chess960').checked,
    },
  };
  try {
    localStorage.setItem(StoreKey, JSON.stringify(data));
  } catch {
    // Storage full or refused: the page works on without it.
  }
}

let restoring = false;
// Takes back what save() kept; anything missing or inconsistent leaves the
// page as it starts.
function restore() {
  let data;
  try {
    data = JSON.parse(localStorage.getItem(StoreKey));
  } catch {
    return;
  }
  if (!data || data.version !== 1 || typeof data.game !== 'object' || typeof data.settings !== 'object') return;
  const { game: kept, settings } = data;
  const setControl = (id, value) => {
    const element = $(id);
    if (value === undefined || value === null) return;
    if (element.tagName === 'SELECT' && ![...element.options].some((option) => option.value === String(value))) return;
    element.value = String(value);
  };
  setControl('level', settings.level);
  setControl('time-mode', settings.timeMode);
  setControl('move-time', settings.moveTime);
  setControl('clock-minutes', settings.minutes);
  setControl('clock-increment', settings.increment);
  setControl('multipv', settings.multipv);
  if (settings.colour === 'w' || settings.colour === 'b') setHuman(settings.colour);
  $('chess960').checked = settings.chess960 === true;
  $('fen-chess960').checked = settings.fenChess960 === true;
  if (settings.mode === 'analyse' || settings.mode === 'play') {
    state.mode = settings.mode;
    document.querySelector(`input[name=mode][value=${settings.mode}]`).checked = true;
  }
  showTimeFields();
  try {
    const chess960 = kept.chess960 === true;
    const read = readFen(kept.startFen, { chess960 });
    if (read.problem || !Array.isArray(kept.moves)) throw new Error('no game');
    const game = chess960 ? new Chess960(read.fen) : new Chess(read.fen);
    for (const lan of kept.moves) game.move(uciMove(String(lan)));
    const time = kept.time?.kind === 'clock'
      ? { kind: 'clock', minutes: Number(kept.time.minutes), increment: Number(kept.time.increment) }
      : { kind: 'move', moveTime: Number(kept.time?.moveTime) || 1000 };
    if (time.kind === 'clock' && !(time.minutes > 0 && time.increment >= 0)) throw new Error('a bad clock');
    Object.assign(state, {
      startFen: read.fen,
      chess960,
      game,
      level: levelOf(kept.level)?.value ?? 'full',
      time,
      date: typeof kept.date === 'string' ? kept.date : today(),
      tags: kept.tags && typeof kept.tags === 'object' ? kept.tags : null,
      flagged: kept.flagged === 'w' || kept.flagged === 'b' ? kept.flagged : null,
    });
    state.moves = game.history({ verbose: true });
    state.result = typeof kept.result === 'string' ? kept.result : null;
    state.view = Number.isInteger(kept.view) ? Math.max(0, Math.min(state.moves.length, kept.view)) : state.moves.length;
    const clock = kept.clock;
    state.clock = time.kind === 'clock'
      ? (clock && Number.isFinite(clock.w) && Number.isFinite(clock.b) && Number.isFinite(clock.inc)
        ? { w: clock.w, b: clock.b, inc: clock.inc, since: performance.now() }
        : { w: time.minutes * 60000, b: time.minutes * 60000, inc: time.increment * 1000, since: performance.now() })
      : null;
  } catch {
    newGameState();
  }
  if (settings.orientation === 'white' || settings.orientation === 'black') board.set({ orientation: settings.orientation });
}

// The state of a new game from the controls, without starting anything.
function newGameState() {
  Object.assign(state, { startFen: DEFAULT_POSITION, chess960: false, game: new Chess(), moves: [], view: 0, tags: null, result: null, flagged: null });
  state.level = levelFromControls();
  state.time = timeFromControls();
  startClocks();
}

// Drawing.

function render() {
  const shown = shownPosition();
  const turn = shown.turn() === 'w' ? 'white' : 'black';
  const last = state.view > 0 ? state.moves[state.view - 1] : null;
  board.set({
    fen: shown.fen(),
    turnColor: turn,
    check: shown.inCheck(),
    // The king's squares of a castling, or the rook's where the king stays (Chess960).
    lastMove: last ? [last.from, last.to === last.from ? last.lan.slice(2, 4) : last.to] : undefined,
    movable: humanMayMove() ? { color: turn, dests: legalDestinations(shown) } : { color: undefined, dests: new Map() },
  });
  $('promotion').hidden = true;
  $('current-fen').value = shown.fen();
  $('take-back').disabled = state.moves.length === 0;
  renderMoves();
  renderStatus();
  renderHeader();
  renderClocks();
  renderLines();
  renderHint();
  save();
}

// One item per move number: the number, White's move, Black's move; each
// move a button that shows its position.
function renderMoves() {
  const list = $('moves');
  list.replaceChildren();
  let number = rulesFor(state.startFen).moveNumber();
  let item = null;
  let current = null;
  state.moves.forEach((move, i) => {
    if (move.color === 'w' || i === 0) {
      item = document.createElement('li');
      item.append(span(number + '.', 'number'));
      if (move.color === 'b') item.append(span('…', 'gap'));
      list.append(item);
    }
    const button = document.createElement('button');
    button.type = 'button';
    button.className = 'move';
    button.textContent = move.san;
    button.dataset.ply = String(i + 1);
    if (i + 1 === state.view) {
      button.classList.add('current');
      button.setAttribute('aria-current', 'true');
      current = button;
    }
    item.append(button);
    if (move.color === 'b') ++number;
  });
  if (atEnd()) list.scrollTop = list.scrollHeight;
  else if (current) {
    const top = current.offsetTop - list.offsetTop;
    if (top < list.scrollTop || top + current.offsetHeight > list.scrollTop + list.clientHeight) list.scrollTop = top - list.clientHeight / 2;
  }
  $('nav-start').disabled = $('nav-back').disabled = state.view === 0;
  $('nav-end').disabled = $('nav-forward').disabled = atEnd();
}

function span(text, className) {
  const element = document.createElement('span');
  element.className = className;
  element.textContent = text;
  return element;
}

function renderStatus() {
  const over = gameOverText();
  const shown = shownPosition();
  let text;
  if (!atEnd()) {
    const label = state.view === 0 ? 'the start position' : `after ${moveLabel(rulesFor(state.moves[state.view - 1].before), state.moves[state.view - 1].san)}`;
    text = `Showing ${label} (move ${state.view} of ${state.moves.length}): → or End goes on`;
  } else if (over) text = over;
  else if (state.mode === 'play' && state.engineError) {
    text = `Tavrilo's answer "${state.engineError}" is no legal move here: take back, start a new game or set up a position`;
  } else if (state.mode === 'play' && state.game.turn() !== state.human) {
    text = engine.failed ? 'Tavrilo cannot move: the engine is unavailable' : 'Tavrilo is thinking…';
  } else if (state.mode === 'play') text = `Your move (${ColourName[state.human]})`;
  else text = `${ColourName[state.game.turn()]} to move`;
  if (atEnd() && !over && shown.inCheck()) text += ' — check';
  if (atEnd() && state.hint?.fen === state.game.fen()) text += ` — hint: ${state.hint.san}`;
  $('game-status').textContent = text;
  $('game-status').classList.toggle('error', Boolean(state.engineError) && atEnd() && state.mode === 'play');
}

function renderHeader() {
  const items = [];
  const names = playerNames();
  if (names) {
    const result = state.result && state.result !== '*' ? ` (${state.result})` : '';
    items.push(names + result);
  }
  if (state.mode === 'play') {
    const you = `You (${ColourName[state.human]})`;
    const tavrilo = `Tavrilo (${ColourName[Other[state.human]]}), ${levelOf(state.level).name.toLowerCase()}`;
    items.push(state.human === 'w' ? `${you} – ${tavrilo}` : `${tavrilo} – ${you}`, timeText(state.time));
  } else if (!names) {
    items.push('Analysis');
  }
  if (state.chess960) {
    const number = startNumber(state.startFen);
    items.push(number === null ? 'Chess960 from a set-up position' : `Chess960 #${number}`);
  } else if (state.startFen !== DEFAULT_POSITION) {
    items.push('from a set-up position');
  }
  // A narrow screen breaks the line between the items, not inside them.
  const header = $('game-header');
  header.replaceChildren();
  items.forEach((item, i) => {
    if (i > 0) header.append(' · ');
    header.append(span(item, 'item'));
  });
}

function renderHint() {
  const button = $('hint');
  button.hidden = state.mode !== 'play';
  button.textContent = state.hintJob ? 'Thinking…' : 'Hint';
  button.disabled = !hintAllowed();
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
    row.insertCell().textContent = line.depth;
    row.insertCell().textContent = scoreText(line.score);
    const cell = row.insertCell();
    line.words.forEach((word, i) => {
      if (i > 0) cell.append(' ');
      cell.append(span(word, 'san'));
    });
  }
  renderEvaluation();
  drawArrows();
}

// The bar beside the board: White's share from line 1's score.
function renderEvaluation() {
  const bar = $('eval-bar');
  const line = state.lines.get(1);
  const share = line ? barShare(line.score) : 50;
  $('eval-fill').style.height = share + '%';
  bar.classList.toggle('empty', !line);
  bar.classList.toggle('black-below', board.state.orientation === 'black');
  bar.setAttribute('aria-valuenow', String(Math.round(share)));
  const words = line ? `${scoreWords(line.score)} (depth ${line.depth})` : 'no evaluation yet';
  bar.setAttribute('aria-valuetext', words);
  bar.title = line ? words : 'The evaluation shows here while the engine thinks';
  bar.dataset.score = line ? scoreText(line.score) : '';
}

// Arrows: in analysis the first move of each line, line 1's the strongest;
// in a game the hint.
function drawArrows() {
  const shown = shownPosition();
  const fen = shown.fen();
  const shapes = [];
  if (state.mode === 'analyse' && state.linesFen === fen) {
    for (const number of [...state.lines.keys()].sort((a, b) => b - a)) {
      const move = state.lines.get(number).moves[0];
      if (move) shapes.push({ ...arrowSquares(shown, move), brush: number === 1 ? 'best' : 'other' });
    }
  }
  if (state.mode === 'play' && state.hint?.fen === fen) shapes.push({ ...arrowSquares(shown, state.hint.lan), brush: 'hint' });
  board.setAutoShapes(shapes);
}

// An arrow for a UCI move: a Chess960 castling (the king taking its rook)
// points where the king goes, or at the rook when the king stays.
function arrowSquares(chess, text) {
  const move = state.chess960 && text.length === 4 ? legalMove(chess, text) : null;
  if (move?.rook && move.to !== move.from) return { orig: move.from, dest: move.to };
  return { orig: text.slice(0, 2), dest: text.slice(2, 4) };
}

function renderAnalysisButton() {
  $('analyse').textContent = state.analysing ? 'Stop' : 'Analyse';
  $('analyse').classList.toggle('running', state.analysing);
}

function renderLevelNote() {
  $('level-note').textContent = levelNote(levelOf(levelFromControls()));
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

function showMode() {
  $('play-settings').hidden = state.mode !== 'play';
  $('analysis-settings').hidden = state.mode !== 'analyse';
}

function setMode(mode) {
  stopThinking();
  state.mode = mode;
  showMode();
  renderAnalysisButton();
  if (mode === 'play') {
    // The game goes on from here with the settings and fresh clocks.
    state.flagged = null;
    state.level = levelFromControls();
    state.time = timeFromControls();
    startClocks();
  }
  positionChanged();
}

function setHuman(colour) {
  state.human = colour;
  $('colour').value = colour;
}

function showTimeFields() {
  const clock = $('time-mode').value === 'clock';
  $('clock-fields').hidden = !clock;
  $('move-time-field').hidden = clock;
}

// Level and time belong to a game: a change applies from the next one, or
// at once to a game that has no move yet.
function gameSettingChanged() {
  showTimeFields();
  renderLevelNote();
  if (state.mode === 'play' && state.moves.length === 0) newGame(state.startFen, state.chess960);
  else render();
}

for (const level of Levels) $('level').append(new Option(level.name, level.value));
for (const radio of document.querySelectorAll('input[name=mode]')) {
  radio.addEventListener('change', () => setMode(radio.value));
  // Clicked, the mode leaves the arrow keys to the move list (a radio button
  // that keeps the focus would take them to switch modes).
  radio.addEventListener('click', (event) => {
    if (event.detail > 0) radio.blur();
  });
}
$('new-game').addEventListener('click', startNewGame);
for (const id of ['chess960', 'fen-chess960']) $(id).addEventListener('change', save);
$('take-back').addEventListener('click', takeBack);
$('flip').addEventListener('click', () => {
  board.toggleOrientation();
  renderClocks();
  renderEvaluation();
  save();
});
$('hint').addEventListener('click', askHint);
$('colour').addEventListener('change', () => {
  setHuman($('colour').value);
  if (state.mode !== 'play') return save();
  stopThinking();
  board.set({ orientation: state.human === 'w' ? 'white' : 'black' });
  positionChanged();
});
for (const id of ['level', 'time-mode', 'move-time', 'clock-minutes', 'clock-increment']) $(id).addEventListener('change', gameSettingChanged);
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
  if (state.analysing) analyse();
  save();
});
$('fen-form').addEventListener('submit', (event) => {
  event.preventDefault();
  setFen($('fen-input').value);
});
$('moves').addEventListener('click', (event) => {
  const ply = event.target.closest('button.move')?.dataset.ply;
  if (ply) goTo(Number(ply));
});
$('nav-start').addEventListener('click', () => goTo(0));
$('nav-back').addEventListener('click', () => goTo(state.view - 1));
$('nav-forward').addEventListener('click', () => goTo(state.view + 1));
$('nav-end').addEventListener('click', () => goTo(state.moves.length));
document.addEventListener('keydown', (event) => {
  if (event.defaultPrevented || event.altKey || event.ctrlKey || event.metaKey || $('cut-dialog').open) return;
  if (event.target instanceof Element && event.target.closest('input, textarea, select, [contenteditable]')) return;
  const to = { ArrowLeft: state.view - 1, ArrowRight: state.view + 1, Home: 0, End: state.moves.length }[event.key];
  if (to === undefined) return;
  event.preventDefault();
  goTo(to);
});
$('cut-confirm').addEventListener('click', cutAndPlay);
$('cut-cancel').addEventListener('click', cancelCut);
$('cut-dialog').addEventListener('cancel', () => setTimeout(cancelCut));
$('pgn-copy').addEventListener('click', copyPgn);
$('pgn-download').addEventListener('click', downloadPgn);
$('pgn-load').addEventListener('click', () => loadPgn($('pgn-input').value));
$('pgn-file').addEventListener('change', async () => {
  const file = $('pgn-file').files[0];
  $('pgn-file').value = '';
  if (file) loadPgn(await file.text());
});
window.addEventListener('pagehide', save);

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

restoring = true;
newGameState();
restore();
restoring = false;
showMode();
renderLevelNote();
render();
isolate()
  .catch(() => {})
  .then(() => {
    sessionStorage.removeItem('tavrilo-isolation-reload');
    engine.start();
    // A kept game where the engine is to move goes on.
    maybeEngineMove();
  });
