// SPDX-License-Identifier: GPL-3.0-or-later
// Position keys: the Zobrist tables, the key words of a position computed
// from scratch, and carried over a move.
#pragma once

#include <cstdint>

#include "board/Board.h"

// Zobrist tables, one per key word.
extern std::uint32_t ZobristPiece[3][2049];
extern std::uint32_t ZobristSide[3][3];  // indexed by sideToMove + 1
extern std::uint32_t ZobristCastle[3][256];
extern std::uint32_t ZobristEp[3][256];

// State of the linear congruential generator.
extern std::uint32_t RandomSeed;

// Advances RandomSeed and returns a number in 0 .. n - 1.
std::uint32_t NextRandom(std::uint32_t n);

// Draws every Zobrist word from the generator, in table order. The caller
// clears the transposition table afterwards.
void InitZobrist();

// The three key words of a position, computed from scratch.
void ComputeHashKey(const Position& p, std::uint32_t& w0, std::uint32_t& w1, std::uint32_t& w2);

// The three key words as one value.
struct KeyWords {
    std::uint32_t w[3];
};

// The key words after MakeMove(p, m, u) returned, from the words before it;
// p is the position after the move, which must be one the generator offers.
// The same words as ComputeHashKey of p, each table entry of a square that
// changed taken out or put in (XOR is its own inverse).
KeyWords KeyAfterMove(const KeyWords& before, const Position& p, Move m, UndoInfo u);

// Key word w2 after m, a move of p not yet made, for fetching the child's
// table entry ahead: exact for a move that changes only its from- and
// to-squares, the side to move and the old en-passant square. After a
// castling move, a promotion, an en-passant capture, a new en-passant square
// or lost castling rights it may name another slot, which costs only a
// fetch for nothing.
inline std::uint32_t SlotWordAfterMove(std::uint32_t w2, const Position& p, Move m) {
    const int from = FromSquare(m), to = ToSquare(m);
    const int moved = p.board[from], captured = p.board[to];
    w2 ^= ZobristPiece[2][PieceSquareIndex(moved, from)] ^ ZobristPiece[2][PieceSquareIndex(moved, to)] ^
          ZobristSide[2][2];
    if (captured != 0) w2 ^= ZobristPiece[2][PieceSquareIndex(captured, to)];
    if (p.epSquare != 0) w2 ^= ZobristEp[2][p.epSquare];
    return w2;
}

// The key words after a null move that handed the move over and cleared the
// en-passant square oldEp.
KeyWords KeyAfterNullMove(const KeyWords& before, int oldEp);
