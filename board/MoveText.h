// SPDX-License-Identifier: GPL-3.0-or-later
// The text forms of squares and moves.
#pragma once

#include <string>

#include "board/Board.h"

// "a1" .. "h8".
std::string SquareToText(Square s);

// Coordinate text of m in the position p before m is made; "q" is appended
// for a pawn reaching the last rank. The move 0 gives "".
std::string MoveToText(const Position& p, Move m);
