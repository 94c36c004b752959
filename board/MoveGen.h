// SPDX-License-Identifier: GPL-3.0-or-later
// The rule tables and the move generator: the pseudo-legal moves of the side
// to move, captures first, and the castling moves it offers.
#pragma once

#include <cstdint>

#include "board/Board.h"

// Coarse value class per PieceCode + 7; serves only to build CaptureOrder.
extern std::uint8_t PieceClass[14];

// Capture key by [attacker + 7][victim + 7]: most valuable victim first,
// then least valuable attacker.
extern std::uint8_t CaptureOrder[16][16];

// Builds the rule tables. The piece-square tables are built beside it by
// the caller.
void InitTables();

// Castling with the right given (one of the four bits) in a position
// without Chess960Castling, as the generator offers it: the right bit
// vouches for king and rook; the squares between them must be empty, and
// the king's square, the one it crosses and the one it lands on must not be
// attacked. Whether the move is then legal is left to MakeMove.
bool CastlingOffered(const Position& p, int right);

// The same in a Chess960Castling position: every square from king and rook
// to their targets must be empty but for the two, and no square from the
// king's to its target, both ends included, attacked.
bool Chess960CastlingOffered(const Position& p, int right);

// The move word of castling with right: the king's two-square step, or in a
// Chess960Castling position the king's move to its target with the right.
Move CastlingMove(const Position& p, int right);

// Lists the pseudo-legal moves of the side to move: captures first, sorted by
// capture key (stable), then the quiet moves and castling. The same position
// always gives the same list.
void GenerateMoves(const Position& p, MoveList& list);

// GenerateMoves, which also leaves the capture keys of the entries
// 1..captureCount in keys[1..captureCount] (keys holds 256 bytes; the other
// bytes are scratch).
void GenerateMoves(const Position& p, MoveList& list, std::uint8_t* keys);
