// SPDX-License-Identifier: GPL-3.0-or-later
// The key that Polyglot opening books file a position under.
#pragma once

#include <cstdint>

#include "board/Board.h"

// The Polyglot key of p, from the record alone: the exclusive or of the
// format's numbers for each piece on its square, each castling right, the
// file of the en-passant square when a pawn of the side to move stands
// beside the pawn that has just made its double step, and White to move.
std::uint64_t PolyglotKey(const Position& p);
