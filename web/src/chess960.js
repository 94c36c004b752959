// SPDX-License-Identifier: GPL-3.0-or-later
// The rules of Chess960 games, which chess.js does not know: its castling
// puts the king on the g or c file and the rook beside it on f or d, from
// wherever the two started on the first rank. Standard games keep chess.js;
// this class offers the part of its interface the page uses (moves, move,
// undo, history, fen, the end of the game), with the same move records, so
// that the page can hold either. Castling rights belong to rooks here: a
// FEN's castling field is read in X-FEN (KQkq for the outermost rook on each
// side of the king, a file letter for another) and in Shredder-FEN (file
// letters only), and written in X-FEN. A castling move's `to` is the king's
// target square, and its `lan` is the king taking its own rook (e1h1), as
// the engine writes castling with UCI_Chess960 on.

const Files = 'abcdefgh';
const KnightSteps = [33, 31, 18, 14, -33, -31, -18, -14];
const KingSteps = [1, -1, 16, -16, 17, 15, -17, -15];
const RookSteps = [1, -1, 16, -16];
const BishopSteps = [17, 15, -17, -15];

// 0x88 squares: rank * 16 + file, a1 = 0.
const squareName = (sq) => Files[sq & 7] + ((sq >> 4) + 1);
const squareOf = (name) => (Number(name[1]) - 1) * 16 + Files.indexOf(name[0]);
const colourOf = (piece) => (piece === piece.toUpperCase() ? 'w' : 'b');
const onBoard = (sq) => (sq & 0x88) === 0;

// The knight placements of the standard numbering, in its order.
const KnightPlaces = [[0, 1], [0, 2], [0, 3], [0, 4], [1, 2], [1, 3], [1, 4], [2, 3], [2, 4], [3, 4]];

// White's first rank in start position `number` (0 to 959) of the standard
// numbering: 518 is RNBQKBNR.
export function startRank(number) {
  const rank = Array(8).fill(null);
  let n = number;
  rank[(n % 4) * 2 + 1] = 'B';
  n = Math.floor(n / 4);
  rank[(n % 4) * 2] = 'B';
  n = Math.floor(n / 4);
  const empty = () => rank.map((piece, file) => (piece ? -1 : file)).filter((file) => file >= 0);
  rank[empty()[n % 6]] = 'Q';
  n = Math.floor(n / 6);
  const free = empty();
  for (const i of KnightPlaces[n]) rank[free[i]] = 'N';
  const [left, king, right] = empty();
  Object.assign(rank, { [left]: 'R', [king]: 'K', [right]: 'R' });
  return rank.join('');
}

export const startFen = (number) => `${startRank(number).toLowerCase()}/pppppppp/8/8/8/8/PPPPPPPP/${startRank(number)} w KQkq - 0 1`;

const StartNumbers = new Map(Array.from({ length: 960 }, (_, n) => [startFen(n), n]));
// The number of the start position that the FEN is, or null.
export const startNumber = (fen) => StartNumbers.get(fen) ?? null;

export class Chess960 {
  // Throws an Error for a FEN it cannot set up. Castling rights that the
  // position cannot have are left out, and named in `droppedCastling`.
  constructor(fen = startFen(518)) {
    this.load(fen);
  }

  load(fen) {
    const fields = String(fen).trim().split(/\s+/);
    if (fields.length !== 6) throw new Error(`Invalid FEN: ${fen}`);
    const [placement, side, castling, passant, halfmoves, moveNumber] = fields;
    const board = new Array(128).fill('');
    const rows = placement.split('/');
    if (rows.length !== 8) throw new Error(`Invalid FEN: ${fen}`);
    rows.forEach((row, i) => {
      let file = 0;
      for (const char of row) {
        if (/[1-8]/.test(char)) file += Number(char);
        else if (/[pnbrqkPNBRQK]/.test(char) && file < 8) board[(7 - i) * 16 + file++] = char;
        else throw new Error(`Invalid FEN: ${fen}`);
      }
      if (file !== 8) throw new Error(`Invalid FEN: ${fen}`);
    });
    this.squares = board;
    this.kings = {};
    for (let sq = 0; sq < 128; ++sq) if (board[sq] === 'K' || board[sq] === 'k') this.kings[colourOf(board[sq])] = sq;
    if (this.kings.w === undefined || this.kings.b === undefined) throw new Error(`Invalid FEN: ${fen}`);
    if (side !== 'w' && side !== 'b') throw new Error(`Invalid FEN: ${fen}`);
    this.side = side;
    this.rights = [];
    this.droppedCastling = '';
    if (castling !== '-') {
      for (const char of castling) {
        const rook = this.castlingRook(char);
        if (rook === null) this.droppedCastling += char;
        else this.rights.push(rook);
      }
    }
    this.ep = /^[a-h][36]$/.test(passant) ? squareOf(passant) : null;
    this.halfmoves = Number(halfmoves) || 0;
    this.fullmoves = Math.max(1, Number(moveNumber) || 1);
    this.stack = [];
    this.keys = [this.positionKey()];
  }

  // The rook square a castling letter names, or null when the position
  // cannot have that right (or has it once already).
  castlingRook(char) {
    const colour = /[A-Z]/.test(char) ? 'w' : 'b';
    const rank = colour === 'w' ? 0 : 0x70;
    const king = this.kings[colour];
    const rook = colour === 'w' ? 'R' : 'r';
    if ((king & 0x70) !== rank || !/^[KQA-H]$/i.test(char)) return null;
    const kingFile = king & 7;
    let file = null;
    const letter = char.toLowerCase();
    if (letter === 'k') {
      for (let f = 7; f > kingFile && file === null; --f) if (this.squares[rank + f] === rook) file = f;
    } else if (letter === 'q') {
      for (let f = 0; f < kingFile && file === null; ++f) if (this.squares[rank + f] === rook) file = f;
    } else {
      const f = Files.indexOf(letter);
      if (this.squares[rank + f] === rook && f !== kingFile) file = f;
    }
    if (file === null) return null;
    const side = Math.sign(file - kingFile);
    if (this.rights.some((sq) => (sq & 0x70) === rank && Math.sign((sq & 7) - kingFile) === side)) return null;
    return rank + file;
  }

  fen() {
    const rows = [];
    for (let rank = 7; rank >= 0; --rank) {
      let row = '';
      let empty = 0;
      for (let file = 0; file < 8; ++file) {
        const piece = this.squares[rank * 16 + file];
        if (!piece) {
          ++empty;
          continue;
        }
        if (empty) row += empty;
        empty = 0;
        row += piece;
      }
      rows.push(row + (empty || ''));
    }
    // The en passant square only when the capture is legal, as chess.js writes it.
    const passant = this.ep !== null && this.legalMoves().some((move) => move.flags === 'e') ? squareName(this.ep) : '-';
    return [rows.join('/'), this.side, this.castlingField(), passant, this.halfmoves, this.fullmoves].join(' ');
  }

  // X-FEN: K or Q when the right's rook is the outermost on its side of
  // the king, else its file; White's short side first.
  castlingField() {
    let field = '';
    for (const colour of ['w', 'b']) {
      const king = this.kings[colour];
      const rights = this.rights.filter((sq) => colourOf(this.squares[sq]) === colour).sort((a, b) => b - a);
      for (const sq of rights) {
        const short = sq > king;
        let outermost = true;
        for (let s = sq + (short ? 1 : -1); (s & 0x70) === (sq & 0x70) && onBoard(s); s += short ? 1 : -1) {
          if (this.squares[s] === this.squares[sq]) outermost = false;
        }
        const char = outermost ? (short ? 'K' : 'Q') : Files[sq & 7].toUpperCase();
        field += colour === 'w' ? char : char.toLowerCase();
      }
    }
    return field || '-';
  }

  // The FEN without the move counters: what a repetition compares.
  positionKey() {
    return this.fen().split(' ').slice(0, 4).join(' ');
  }

  turn() {
    return this.side;
  }

  moveNumber() {
    return this.fullmoves;
  }

  attacked(sq, by) {
    const board = this.squares;
    const own = (s, types) => onBoard(s) && board[s] !== '' && colourOf(board[s]) === by && types.includes(board[s].toLowerCase());
    const pawnFrom = by === 'w' ? -16 : 16;
    if (own(sq + pawnFrom - 1, 'p') || own(sq + pawnFrom + 1, 'p')) return true;
    for (const step of KnightSteps) if (own(sq + step, 'n')) return true;
    for (const step of KingSteps) if (own(sq + step, 'k')) return true;
    for (const [steps, types] of [[RookSteps, 'rq'], [BishopSteps, 'bq']]) {
      for (const step of steps) {
        let s = sq + step;
        while (onBoard(s) && board[s] === '') s += step;
        if (own(s, types)) return true;
      }
    }
    return false;
  }

  inCheck() {
    return this.attacked(this.kings[this.side], this.side === 'w' ? 'b' : 'w');
  }

  // Moves as plain records: { from, to, piece, captured, promotion, flags,
  // rook (castling: the rook's square), rookTo }, squares as 0x88 numbers.
  pseudoMoves() {
    const moves = [];
    const board = this.squares;
    const us = this.side;
    const enemy = (s) => board[s] !== '' && colourOf(board[s]) !== us;
    const add = (from, to, flags, promotion) => {
      const captured = board[to] ? board[to].toLowerCase() : flags === 'e' ? 'p' : undefined;
      moves.push({ from, to, piece: board[from].toLowerCase(), captured, promotion, flags });
    };
    for (let from = 0; from < 128; ++from) {
      if (!onBoard(from)) {
        from += 7;
        continue;
      }
      const piece = board[from];
      if (!piece || colourOf(piece) !== us) continue;
      const type = piece.toLowerCase();
      if (type === 'p') {
        const up = us === 'w' ? 16 : -16;
        const last = us === 'w' ? 7 : 0;
        const pawn = (to, flags) => {
          if ((to >> 4) === last) for (const promotion of 'qrbn') add(from, to, flags + 'p', promotion);
          else add(from, to, flags);
        };
        if (onBoard(from + up) && board[from + up] === '') {
          pawn(from + up, 'n');
          const home = us === 'w' ? 1 : 6;
          if ((from >> 4) === home && board[from + 2 * up] === '') add(from, from + 2 * up, 'b');
        }
        for (const side of [-1, 1]) {
          const to = from + up + side;
          if (!onBoard(to)) continue;
          if (enemy(to)) pawn(to, 'c');
          else if (to === this.ep) add(from, to, 'e');
        }
      } else if (type === 'n' || type === 'k') {
        for (const step of type === 'n' ? KnightSteps : KingSteps) {
          const to = from + step;
          if (onBoard(to) && (board[to] === '' || enemy(to))) add(from, to, board[to] ? 'c' : 'n');
        }
      } else {
        const steps = type === 'r' ? RookSteps : type === 'b' ? BishopSteps : KingSteps;
        for (const step of steps) {
          for (let to = from + step; onBoard(to); to += step) {
            if (board[to] === '') add(from, to, 'n');
            else {
              if (enemy(to)) add(from, to, 'c');
              break;
            }
          }
        }
      }
    }
    this.castlingMoves(moves);
    return moves;
  }

  // Castling with each rook that keeps its right: every square between the
  // king and its target and between the rook and its target empty but for
  // the two; the king not in check and passing no attacked square. That the
  // target is safe once the rook has gone is checked after the move.
  castlingMoves(moves) {
    const us = this.side;
    const them = us === 'w' ? 'b' : 'w';
    const king = this.kings[us];
    const rank = us === 'w' ? 0 : 0x70;
    for (const rook of this.rights) {
      if (colourOf(this.squares[rook]) !== us) continue;
      const short = rook > king;
      const kingTo = rank + (short ? 6 : 2);
      const rookTo = rank + (short ? 5 : 3);
      const low = Math.min(king, rook, kingTo, rookTo);
      const high = Math.max(king, rook, kingTo, rookTo);
      let free = true;
      for (let s = low; s <= high && free; ++s) if (s !== king && s !== rook && this.squares[s] !== '') free = false;
      if (!free || this.attacked(king, them)) continue;
      const step = Math.sign(kingTo - king);
      let safe = true;
      for (let s = king; s !== kingTo && safe; ) {
        s += step;
        if (this.attacked(s, them)) safe = false;
      }
      if (safe) moves.push({ from: king, to: kingTo, piece: 'k', flags: short ? 'k' : 'q', rook, rookTo });
    }
  }

  make(move) {
    const board = this.squares;
    const us = this.side;
    this.stack.push({ move, rights: this.rights, ep: this.ep, halfmoves: this.halfmoves, fullmoves: this.fullmoves, taken: null });
    const undo = this.stack.at(-1);
    const piece = board[move.from];
    if (move.rook !== undefined) {
      const rook = board[move.rook];
      board[move.from] = '';
      board[move.rook] = '';
      board[move.to] = piece;
      board[move.rookTo] = rook;
    } else {
      let taken = move.to;
      if (move.flags === 'e') taken = move.to + (us === 'w' ? -16 : 16);
      undo.taken = [taken, board[taken]];
      board[taken] = '';
      board[move.from] = '';
      board[move.to] = move.promotion ? (us === 'w' ? move.promotion.toUpperCase() : move.promotion) : piece;
    }
    if (move.piece === 'k') this.kings[us] = move.to;
    const home = us === 'w' ? 0 : 0x70;
    this.rights = this.rights.filter((sq) => sq !== move.from && sq !== move.to && sq !== move.rook &&
      !(move.piece === 'k' && (sq & 0x70) === home));
    this.ep = move.flags === 'b' ? (move.from + move.to) / 2 : null;
    this.halfmoves = move.piece === 'p' || move.captured ? 0 : this.halfmoves + 1;
    if (us === 'b') ++this.fullmoves;
    this.side = us === 'w' ? 'b' : 'w';
  }

  unmake() {
    const { move, rights, ep, halfmoves, fullmoves, taken } = this.stack.pop();
    const board = this.squares;
    this.side = this.side === 'w' ? 'b' : 'w';
    Object.assign(this, { rights, ep, halfmoves, fullmoves });
    const piece = move.promotion ? (this.side === 'w' ? 'P' : 'p') : board[move.to];
    if (move.rook !== undefined) {
      const rook = board[move.rookTo];
      board[move.to] = '';
      board[move.rookTo] = '';
      board[move.from] = piece;
      board[move.rook] = rook;
    } else {
      board[move.to] = '';
      board[move.from] = piece;
      board[taken[0]] = taken[1];
    }
    if (move.piece === 'k') this.kings[this.side] = move.from;
  }

  legalMoves() {
    const us = this.side;
    const them = us === 'w' ? 'b' : 'w';
    return this.pseudoMoves().filter((move) => {
      this.make(move);
      const legal = !this.attacked(this.kings[us], them);
      this.unmake();
      return legal;
    });
  }

  // The leaves of the legal move tree to `depth`, as the engine's go perft
  // counts them; with queenOnly, promotions to a queen only.
  perft(depth, { queenOnly = false } = {}) {
    let moves = this.legalMoves();
    if (queenOnly) moves = moves.filter((move) => !move.promotion || move.promotion === 'q');
    if (depth <= 1) return depth === 1 ? moves.length : 1;
    let count = 0;
    for (const move of moves) {
      this.make(move);
      count += this.perft(depth - 1, { queenOnly });
      this.unmake();
    }
    return count;
  }

  san(move, legal) {
    let san;
    if (move.rook !== undefined) {
      san = move.flags === 'k' ? 'O-O' : 'O-O-O';
    } else if (move.piece === 'p') {
      san = (move.captured ? Files[move.from & 7] + 'x' : '') + squareName(move.to) + (move.promotion ? '=' + move.promotion.toUpperCase() : '');
    } else {
      const rivals = legal.filter((other) => other.piece === move.piece && other.to === move.to && other.from !== move.from && other.rook === undefined);
      let from = '';
      if (rivals.length) {
        const sameFile = rivals.some((other) => (other.from & 7) === (move.from & 7));
        const sameRank = rivals.some((other) => (other.from >> 4) === (move.from >> 4));
        if (!sameFile) from = Files[move.from & 7];
        else if (!sameRank) from = String((move.from >> 4) + 1);
        else from = squareName(move.from);
      }
      san = move.piece.toUpperCase() + from + (move.captured ? 'x' : '') + squareName(move.to);
    }
    this.make(move);
    if (this.inCheck()) san += this.legalMoves().length ? '+' : '#';
    this.unmake();
    return san;
  }

  // The record of a legal move, as chess.js's verbose moves have it.
  record(move, legal) {
    const lanTo = move.rook !== undefined ? move.rook : move.to;
    const record = {
      color: this.side,
      from: squareName(move.from),
      to: squareName(move.to),
      piece: move.piece,
      flags: move.flags.replace('n', '') || 'n',
      san: this.san(move, legal),
      lan: squareName(move.from) + squareName(lanTo) + (move.promotion ?? ''),
      before: this.fen(),
    };
    if (move.captured) record.captured = move.captured;
    if (move.promotion) record.promotion = move.promotion;
    if (move.rook !== undefined) Object.assign(record, { rook: squareName(move.rook), rookTo: squareName(move.rookTo) });
    this.make(move);
    record.after = this.fen();
    this.unmake();
    return record;
  }

  moves({ verbose = false, square } = {}) {
    const legal = this.legalMoves();
    const chosen = square === undefined ? legal : legal.filter((move) => move.from === squareOf(square));
    return chosen.map((move) => (verbose ? this.record(move, legal) : this.san(move, legal)));
  }

  // The legal move that `move` names: SAN ("O-O", "Nf3", also 0-0 and
  // over-specified forms), a UCI text ("e1h1", "e7e8q") or { from, to,
  // promotion }, where a castling move's `to` is its rook's square or, when
  // no other move of the king goes there, the king's target square.
  find(move) {
    const legal = this.legalMoves();
    let found = [];
    if (typeof move === 'string') {
      const text = move.trim().replace(/[+#!?]+$/, '').replace(/^0-0-0$/, 'O-O-O').replace(/^0-0$/, 'O-O');
      const uci = /^([a-h][1-8])([a-h][1-8])([qrbn])?$/.exec(text);
      if (uci) return this.find({ from: uci[1], to: uci[2], promotion: uci[3] });
      found = legal.filter((m) => this.san(m, legal).replace(/[+#]$/, '') === text);
      const parts = /^([NBRQK])?([a-h])?([1-8])?x?([a-h][1-8])(?:=?([NBRQnbrq]))?$/.exec(text);
      if (!found.length && parts) {
        const [, piece = 'P', file, rank, to, promotion] = parts;
        found = legal.filter((m) => m.rook === undefined && m.piece === piece.toLowerCase() && squareName(m.to) === to &&
          (!file || Files[m.from & 7] === file) && (!rank || String((m.from >> 4) + 1) === rank) &&
          (m.promotion ?? '') === (promotion ?? '').toLowerCase());
      }
    } else if (move && typeof move === 'object') {
      const from = squareOf(String(move.from));
      const to = squareOf(String(move.to));
      const ours = legal.filter((m) => m.from === from && (m.promotion ?? '') === (move.promotion ?? ''));
      found = ours.filter((m) => (m.rook !== undefined ? m.rook : m.to) === to);
      if (!found.length) found = ours.filter((m) => m.rook !== undefined && m.to === to);
    }
    return found.length === 1 ? { move: found[0], legal } : null;
  }

  // Plays the move; returns its record, or throws as chess.js does.
  move(move) {
    const found = this.find(move);
    if (!found) throw new Error(`Invalid move: ${typeof move === 'string' ? move : JSON.stringify(move)}`);
    const record = this.record(found.move, found.legal);
    this.make(found.move);
    this.stack.at(-1).record = record;
    this.keys.push(this.positionKey());
    return record;
  }

  undo() {
    if (this.stack.length === 0) return null;
    const { record } = this.stack.at(-1);
    this.unmake();
    this.keys.pop();
    return record;
  }

  history({ verbose = false } = {}) {
    const records = this.stack.map((entry) => entry.record);
    return verbose ? records : records.map((record) => record.san);
  }

  board() {
    const rows = [];
    for (let rank = 7; rank >= 0; --rank) {
      const row = [];
      for (let file = 0; file < 8; ++file) {
        const sq = rank * 16 + file;
        const piece = this.squares[sq];
        row.push(piece ? { square: squareName(sq), type: piece.toLowerCase(), color: colourOf(piece) } : null);
      }
      rows.push(row);
    }
    return rows;
  }

  isCheckmate() {
    return this.inCheck() && this.legalMoves().length === 0;
  }

  isStalemate() {
    return !this.inCheck() && this.legalMoves().length === 0;
  }

  // Kings alone, or with one knight or bishop, or with bishops all on one colour.
  isInsufficientMaterial() {
    const pieces = [];
    for (let sq = 0; sq < 128; ++sq) {
      const piece = this.squares[sq];
      if (onBoard(sq) && piece && piece.toLowerCase() !== 'k') pieces.push({ type: piece.toLowerCase(), shade: ((sq >> 4) + (sq & 7)) % 2 });
    }
    if (pieces.length === 0) return true;
    if (pieces.length === 1) return pieces[0].type === 'n' || pieces[0].type === 'b';
    return pieces.every((piece) => piece.type === 'b' && piece.shade === pieces[0].shade);
  }

  isThreefoldRepetition() {
    const key = this.keys.at(-1);
    return this.keys.filter((other) => other === key).length >= 3;
  }

  isDrawByFiftyMoves() {
    return this.halfmoves >= 100;
  }

  isDraw() {
    return this.isDrawByFiftyMoves() || this.isStalemate() || this.isInsufficientMaterial() || this.isThreefoldRepetition();
  }

  isGameOver() {
    return this.isCheckmate() || this.isDraw();
  }
}
