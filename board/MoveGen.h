// SPDX-License-Identifier: GPL-3.0-or-later
// The rule tables, the start position, move generation, making and unmaking
// moves, and the text forms of squares and moves.
#pragma once

#include <string>

#include "board/Attacks.h"
#include "board/Board.h"

// Coarse value class per PieceCode + 7; serves only to build CaptureOrder.
extern std::uint8_t PieceClass[14];

// Capture key by [attacker + 7][victim + 7]: most valuable victim first,
// then least valuable attacker.
extern std::uint8_t CaptureOrder[16][16];

// Builds the rule tables. The piece-square tables are built beside it by
// the caller.
void InitTables();

// The start position, with the piece counts of the full set.
Position StartPosition();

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

// Castling with the right given (one of the four bits), as the generator
// offers it: the right bit vouches for king and rook; the squares between
// them must be empty, and the king's square, the one it crosses and the one
// it lands on must not be attacked. Whether the move is then legal is left
// to MakeMove.
bool CastlingOffered(const Position& p, int right);

// Lists the pseudo-legal moves of the side to move: captures first, sorted by
// capture key (stable), then the quiet moves and castling. The same position
// always gives the same list.
void GenerateMoves(const Position& p, MoveList& list);

// GenerateMoves, which also leaves the capture keys of the entries
// 1..captureCount in keys[1..captureCount] (keys holds 256 bytes; the other
// bytes are scratch).
void GenerateMoves(const Position& p, MoveList& list, std::uint8_t* keys);

// "a1" .. "h8".
std::string SquareToText(Square s);

// Coordinate text of m in the position p before m is made; "q" is appended
// for a pawn reaching the last rank. The move 0 gives "".
std::string MoveToText(const Position& p, Move m);
