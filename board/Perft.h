// SPDX-License-Identifier: GPL-3.0-or-later
// Counting the leaves of the legal move tree, for testing the move generator.
#pragma once

#include <cstdint>

#include "board/Board.h"

// Number of entries of list, generated for p, that MakeMove accepts as legal.
// Moves that cannot expose the king are counted without being made; the
// others are made and taken back, so p is restored.
int CountLegalMoves(Position& p, const MoveList& list);

// Number of legal moves of the side to move in p: the same number as
// CountLegalMoves gives for the list GenerateMoves makes. Without a check or
// a pin the moves of the pieces other than the king are counted without
// building a list; p is restored.
int CountLeafMoves(Position& p);

// Number of legal move sequences of the given length from p (1 at depth 0).
// Promotions count once, as the queen move the generator offers. p is
// restored before the call returns.
std::uint64_t Perft(Position& p, int depth);
