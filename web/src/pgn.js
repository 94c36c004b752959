// SPDX-License-Identifier: GPL-3.0-or-later
// Games in PGN, written and read here: the page writes the Seven Tag Roster
// first, then its own tags, and reads the first game of a text, its tags and
// its main line; comments, variations, annotation glyphs and NAGs are
// skipped. A text it cannot read throws an Error whose message fits after
// "This PGN cannot be loaded: ". A game of Chess960 says so in its Variant
// tag and has its start in FEN.
import { Chess, DEFAULT_POSITION } from './vendor/chess.js';
import { Chess960 } from './chess960.js';
import { readFen, droppedNote } from './fen.js';

export const SevenTags = ['Event', 'Site', 'Date', 'Round', 'White', 'Black', 'Result'];
const Results = ['1-0', '0-1', '1/2-1/2', '*'];

const escapeTag = (value) => String(value).replace(/\\/g, '\\\\').replace(/"/g, '\\"');

// tags: { name: value } (the seven first, in their order, whatever the
// object's order), startFen, moves: SAN texts, result.
export function writePgn({ tags, startFen, moves, result }) {
  const names = [...SevenTags, ...Object.keys(tags).filter((name) => !SevenTags.includes(name))];
  const lines = names.map((name) => `[${name} "${escapeTag(name === 'Result' ? result : tags[name] ?? '?')}"]`);
  const [, side, , , , moveNumber] = startFen.split(' ');
  let number = Number(moveNumber);
  let white = side === 'w';
  const words = [];
  moves.forEach((san, i) => {
    if (white) words.push(number + '.');
    else if (i === 0) words.push(number + '...');
    words.push(san);
    if (!white) ++number;
    white = !white;
  });
  words.push(result);
  // Movetext in lines of at most 79 characters.
  const text = [];
  let line = '';
  for (const word of words) {
    if (line && line.length + 1 + word.length > 79) {
      text.push(line);
      line = word;
    } else {
      line = line ? line + ' ' + word : word;
    }
  }
  text.push(line);
  return lines.join('\n') + '\n\n' + text.join('\n') + '\n';
}

const TagLine = /^\[([A-Za-z0-9_]+)\s+"((?:[^"\\]|\\.)*)"\s*\]$/;
const MoveText = /^(?:[NBRQK]?[a-h]?[1-8]?[-x]?[a-h][1-8](?:=?[NBRQnbrq])?|[a-h][1-8][a-h][1-8][nbrq]?|[O0]-[O0](?:-[O0])?)[+#]?[!?]*$/;
const NullMoves = ['--', 'Z0', '0000', '@@@@'];

// The first game of the text: { tags, startFen, chess960, moves: the
// verbose moves of the main line (chess.js's, or chess960.js's), result,
// note: a note on castling rights dropped from its FEN, or '' }.
export function readPgn(input) {
  const text = String(input).replace(/^\uFEFF/, '').replace(/\r\n?/g, '\n');
  const lines = text.split('\n');
  const tags = {};
  let at = 0;
  // The tag pairs, one a line (blank lines and escape lines between them are allowed).
  for (; at < lines.length; ++at) {
    const line = lines[at].trim();
    if (line === '' || line.startsWith('%')) continue;
    if (!line.startsWith('[')) break;
    const tag = TagLine.exec(line);
    if (!tag) throw new Error(`line ${at + 1} ("${shorten(line)}") is no tag pair like [Event "Name"]`);
    tags[tag[1]] = tag[2].replace(/\\(.)/g, '$1');
  }
  // The movetext runs to the next game's tags or the end.
  const moveLines = [];
  for (; at < lines.length; ++at) {
    if (lines[at].trim().startsWith('[') && moveLines.some((line) => line.trim() !== '')) break;
    if (!lines[at].startsWith('%')) moveLines.push(lines[at]);
  }
  const { words, result } = movetextWords(moveLines.join('\n'));
  if (words.length === 0 && Object.keys(tags).length === 0) throw new Error('it has neither tags nor moves');

  const variant = tags.Variant?.trim();
  const chess960 = /^(chess ?960|fischer ?random(?: chess)?|fischerandom)$/i.test(variant ?? '');
  if (variant && !chess960 && !/^(standard|chess)$/i.test(variant)) throw new Error(`it is a game of ${variant}, which this page does not play`);
  let startFen = DEFAULT_POSITION;
  let note = '';
  const fenName = Object.keys(tags).find((name) => name.toLowerCase() === 'fen');
  if (fenName) {
    const read = readFen(tags[fenName], { chess960 });
    if (read.problem) throw new Error(`its FEN tag cannot be used: ${read.problem}`);
    startFen = read.fen;
    note = droppedNote(read.dropped, chess960);
  } else if (chess960) {
    throw new Error('it is a game of Chess960 without a FEN tag for its start position');
  } else if (tags.SetUp === '1') {
    throw new Error('it says [SetUp "1"] but has no FEN tag');
  }

  const chess = chess960 ? new Chess960(startFen) : new Chess(startFen);
  const moves = [];
  for (const word of words) {
    const number = chess.moveNumber() + (chess.turn() === 'w' ? '.' : '...');
    if (NullMoves.includes(word)) throw new Error(`move ${number} is a null move (${word}), which this page cannot play`);
    if (!MoveText.test(word)) throw new Error(`"${shorten(word)}" (at move ${number}) is no move in standard notation`);
    let move;
    try {
      move = chess.move(word.replace(/^0-0-0/, 'O-O-O').replace(/^0-0/, 'O-O'));
    } catch {
      throw new Error(`${number} ${word} is no legal move in its position`);
    }
    moves.push(move);
  }
  const tagResult = Results.includes(tags.Result) ? tags.Result : '*';
  return { tags, startFen, chess960, moves, result: result ?? tagResult, note };
}

const shorten = (text) => (text.length > 40 ? text.slice(0, 37) + '...' : text);

// The words of the main line and the game's end marker, without comments,
// variations, move numbers and NAGs.
function movetextWords(text) {
  const words = [];
  let result = null;
  let i = 0;
  while (i < text.length && result === null) {
    const char = text[i];
    if (/\s/.test(char)) {
      ++i;
    } else if (char === '{') {
      const end = text.indexOf('}', i);
      if (end < 0) throw new Error('a comment ("{" ...) is never closed with "}"');
      i = end + 1;
    } else if (char === ';') {
      const end = text.indexOf('\n', i);
      i = end < 0 ? text.length : end + 1;
    } else if (char === '(') {
      i = skipVariation(text, i);
    } else if (char === ')') {
      throw new Error('a ")" closes no variation');
    } else if (char === '}') {
      throw new Error('a "}" closes no comment');
    } else {
      let end = i;
      while (end < text.length && !/[\s{};()]/.test(text[end])) ++end;
      let word = text.slice(i, end);
      i = end;
      if (Results.includes(word)) {
        result = word;
        continue;
      }
      if (/^\$\d+$/.test(word) || /^[!?]+$/.test(word)) continue;
      word = word.replace(/^\d+\.+/, '');
      if (word === '' || /^\.+$/.test(word)) continue;
      if (Results.includes(word)) {
        result = word;
        continue;
      }
      words.push(word.replace(/\$\d+$/, ''));
    }
  }
  return { words, result };
}

// From the "(" at `start`, the index after the ")" that closes it.
function skipVariation(text, start) {
  let depth = 0;
  for (let i = start; i < text.length; ++i) {
    const char = text[i];
    if (char === '{') {
      const end = text.indexOf('}', i);
      if (end < 0) throw new Error('a comment ("{" ...) is never closed with "}"');
      i = end;
    } else if (char === ';') {
      const end = text.indexOf('\n', i);
      if (end < 0) break;
      i = end;
    } else if (char === '(') {
      ++depth;
    } else if (char === ')' && --depth === 0) {
      return i + 1;
    }
  }
  throw new Error('a variation ("(" ...) is never closed with ")"');
}
