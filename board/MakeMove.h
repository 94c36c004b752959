// SPDX-License-Identifier: GPL-3.0-or-later
// Making and unmaking moves: a move played on the board in place, with the
// answer whether the side that moved has left its own king attacked, the
// check test after a move, and the move taken back.
#pragma once

#include "board/Attacks.h"
#include "board/Board.h"

// Plays m on p in place, legal or not, and writes u for UnmakeMove. Returns
// true when the side that moved has left its own king attacked.
bool MakeMove(Position& p, Move m, UndoInfo& u);

// MakeMove for a position of which FindCheckers (or NoCheckers, for a side
// known not to be in check) said check: the same board and the same answer.
// A move of any piece but the king is judged from the checkers and the line
// through its from-square. When a king square is no longer the one check
// was found with (a set-up with two kings of a colour, after a move of the
// other king was taken back), the full test decides.
bool MakeMoveKnowingCheck(Position& p, Move m, UndoInfo& u, const CheckInfo& check);

// InCheck(p) for p, the position after MakeMove(p, m, u), when the side now
// to move was known not to be attacked before m, its king on the square it
// still has: a move that changed only its from- and to-squares can then
// give check only from its target or through its from-square. Castling, en
// passant and promotions get the full test.
bool InCheckAfterMove(const Position& p, Move m, UndoInfo u);

// MakeMove for a position in which the side not to move has the attacker
// sets given: the same board and the same answer, the sets after the move
// worked out from them instead of read from the board.
bool MakeMoveWithSets(Position& p, Move m, UndoInfo& u, const AttackerSets& enemy);

// Takes back m, made with MakeMove, which wrote u.
void UnmakeMove(Position& p, Move m, UndoInfo u);
