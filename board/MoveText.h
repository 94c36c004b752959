// SPDX-License-Identifier: GPL-3.0-or-later
// The text forms of squares and moves.
#pragma once

#include <string>

#include "board/Board.h"

// "a1" .. "h8".
std::string SquareToText(Square s);

// Coordinate text of m in the position p before m is made; "q" is appended
// for a pawn reaching the last rank. Castling is the king's move to its
// target (e1g1), or the king taking its own rook (e1h1) when p says so. The
// move 0 gives "".
std::string MoveToText(const Position& p, Move m);

// The square of the rook that castling move m of p (before it is made)
// moves; -1 when m is no castling move.
int CastlingRookSquare(const Position& p, Move m);
