// SPDX-License-Identifier: GPL-3.0-or-later
// Reading a FEN typed or pasted by a person: every fault is told in the
// page's own words, and castling rights that the position cannot have (no
// king or no rook on its first square) are dropped rather than kept, since
// chess.js would let such a king castle and the engine rightly would not.
// A Chess960 FEN's castling field may name the rooks' files (Shredder-FEN,
// X-FEN); its rights are the Chess960 rules' (chess960.js) to judge.
import { Chess } from './vendor/chess.js';
import { Chess960 } from './chess960.js';

const ColourName = { w: 'White', b: 'Black' };

// What a castling right needs: the king and the rook on their first squares
// (rows of the board as written, 0 = rank 8).
const CastlingNeeds = {
  K: { row: 7, king: 'K', rook: 'R', rookFile: 7 },
  Q: { row: 7, king: 'K', rook: 'R', rookFile: 0 },
  k: { row: 0, king: 'k', rook: 'r', rookFile: 7 },
  q: { row: 0, king: 'k', rook: 'r', rookFile: 0 },
};

const plural = (n, word) => `${n} ${word}${n === 1 ? '' : 's'}`;

// Returns { fen } (with chess.js's normal form of it, or for Chess960
// the X-FEN one, and `dropped`, the castling rights left out, '' for none)
// or { problem } in words that fit after "This FEN cannot be used: ". Four
// fields, as in EPD, get the move counters 0 and 1.
export function readFen(text, { chess960 = false } = {}) {
  const fields = String(text).trim().split(/\s+/).filter((field) => field !== '');
  if (fields.length === 0) return { problem: 'it is empty' };
  if (fields.length === 4) fields.push('0', '1');
  if (fields.length !== 6) {
    return {
      problem: `a FEN has six fields (the board, the side to move, castling, en passant and the two move counters) or four as in EPD, and this one has ${fields.length}`,
    };
  }
  const [placement, side, castling, passant, halfmoves, moveNumber] = fields;

  const rows = placement.split('/');
  if (rows.length !== 8) return { problem: `the board has ${plural(rows.length, 'rank')}, not 8` };
  const board = [];
  for (let i = 0; i < 8; ++i) {
    const rank = 8 - i;
    const row = [];
    let digitBefore = false;
    for (const char of rows[i]) {
      if (/[1-8]/.test(char)) {
        if (digitBefore) return { problem: `rank ${rank} ("${rows[i]}") has two digits in a row` };
        for (let n = 0; n < Number(char); ++n) row.push(null);
        digitBefore = true;
      } else if (/[pnbrqkPNBRQK]/.test(char)) {
        row.push(char);
        digitBefore = false;
      } else {
        return {
          problem: `"${char}" in rank ${rank} is no piece (a rank is written with PNBRQK for White, pnbrqk for Black and the digits 1 to 8 for empty squares)`,
        };
      }
    }
    if (row.length !== 8) return { problem: `rank ${rank} ("${rows[i]}") has ${plural(row.length, 'square')}, not 8` };
    board.push(row);
  }
  for (const [king, colour] of [['K', 'w'], ['k', 'b']]) {
    const kings = board.flat().filter((piece) => piece === king).length;
    if (kings === 0) return { problem: `${ColourName[colour]} has no king` };
    if (kings > 1) return { problem: `${ColourName[colour]} has ${kings} kings` };
  }
  for (const row of [0, 7]) {
    if (board[row].some((piece) => piece === 'P' || piece === 'p')) {
      return { problem: `a pawn stands on rank ${8 - row}, where no pawn can be` };
    }
  }

  if (side !== 'w' && side !== 'b') return { problem: `the side to move is "${side}", where w (White) or b (Black) belongs` };
  const letters = chess960 ? /^[KQkqA-Ha-h]+$/ : /^[KQkq]+$/;
  if (castling !== '-' && (!letters.test(castling) || new Set(castling).size !== castling.length)) {
    if (!chess960 && /^[KQkqA-Ha-h]+$/.test(castling)) {
      return { problem: `the castling field "${castling}" names rook files, as a Chess960 FEN does: tick "Chess960 castling" to set it up as Chess960` };
    }
    return { problem: `the castling field "${castling}" is neither "-" nor some of the letters ${chess960 ? 'KQkq and the files A-H, a-h' : 'KQkq'}` };
  }
  if (passant !== '-') {
    if (!/^[a-h][36]$/.test(passant)) return { problem: `the en passant field "${passant}" is neither "-" nor a square on rank 3 or 6` };
    // The square a pawn of the side that has just moved passed over: that
    // pawn stands in front of it, and the square and the one behind are empty.
    const mover = passant[1] === '6' ? 'b' : 'w';
    if (mover === side) {
      return { problem: `the en passant square ${passant} lies behind a ${ColourName[mover]} pawn, but ${ColourName[side]} is to move` };
    }
    const file = passant.charCodeAt(0) - 97;
    const [passedRow, pawnRow, fromRow] = mover === 'b' ? [2, 3, 1] : [5, 4, 6];
    if (board[passedRow][file] || board[fromRow][file] || board[pawnRow][file] !== (mover === 'b' ? 'p' : 'P')) {
      return { problem: `no ${ColourName[mover]} pawn can just have passed over ${passant}` };
    }
  }
  if (!/^\d+$/.test(halfmoves)) return { problem: `the halfmove clock "${halfmoves}" is no whole number` };
  if (!/^\d+$/.test(moveNumber) || Number(moveNumber) < 1) {
    return { problem: `the move number "${moveNumber}" is no whole number from 1 on` };
  }

  if (chess960) return readChess960([placement, side, castling, passant, halfmoves, moveNumber].join(' '));
  let kept = '';
  let dropped = '';
  for (const right of 'KQkq') {
    if (!castling.includes(right)) continue;
    const need = CastlingNeeds[right];
    const possible = board[need.row][4] === need.king && board[need.row][need.rookFile] === need.rook;
    if (possible) kept += right;
    else dropped += right;
  }
  const fen = [placement, side, kept || '-', passant, halfmoves, moveNumber].join(' ');
  const problem = checkProblem(placement, side);
  if (problem) return problem;
  try {
    return { fen: new Chess(fen).fen(), dropped };
  } catch {
    return { problem: 'this position cannot be set up' };
  }
}

function readChess960(fen) {
  const [placement, side] = fen.split(' ');
  const problem = checkProblem(placement, side);
  if (problem) return problem;
  try {
    const chess = new Chess960(fen);
    return { fen: chess.fen(), dropped: chess.droppedCastling };
  } catch {
    return { problem: 'this position cannot be set up' };
  }
}

// The side that has just moved may not be in check.
function checkProblem(placement, side) {
  const other = side === 'w' ? 'b' : 'w';
  try {
    if (new Chess([placement, other, '-', '-', '0', '1'].join(' ')).inCheck()) return { problem: `the side not to move (${ColourName[other]}) is in check` };
  } catch {
    return { problem: 'this position cannot be set up' };
  }
  return null;
}

// The note for rights that readFen dropped.
export function droppedNote(dropped, chess960 = false) {
  if (!dropped) return '';
  const why = chess960 ? 'the king is not on its first rank, or has no rook there on that side' : 'a king or rook is not on its first square';
  return `Castling rights dropped: ${dropped.split('').join(', ')} (${why}).`;
}
