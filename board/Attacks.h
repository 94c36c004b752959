// SPDX-License-Identifier: GPL-3.0-or-later
// Attack tests: is a square attacked by a piece of White, or of Black?
#pragma once

#include "board/Board.h"
#include "board/Occupancy.h"

// True when at least one Black piece attacks s by its own movement rule,
// whatever stands on s and regardless of pins.
bool AttackedByBlack(const Position& p, Square s);

// True when at least one White piece attacks s.
bool AttackedByWhite(const Position& p, Square s);

// The sets of AttackerSets for the side given (+1 White, -1 Black), from the planes of a
// board.
AttackerSets AttackerSetsOf(const PiecePlanes& planes, int side);

// AttackedByWhite (side +1) or AttackedByBlack (side -1), with the sets of
// side's pieces on p's board given.
bool AttackedWithSets(const Position& p, Square s, int side, const AttackerSets& sets);

// The pieces that attack the king of the side to move, as the attack tests
// see them: how many (0, 1, or 2 for two or more) and, for one, its square,
// or -1 when the one is the enemy king, which no move but a king move can
// get away from; and the two king squares they were found with.
struct CheckInfo {
    int count;
    int square;
    int king;       // of the side to move
    int enemyKing;  // of the other side
};
CheckInfo FindCheckers(const Position& p);

// What FindCheckers says of a side to move that is known not to be in check.
inline CheckInfo NoCheckers(const Position& p) {
    return p.sideToMove > 0 ? CheckInfo{0, 0, p.whiteKing, p.blackKing} : CheckInfo{0, 0, p.blackKing, p.whiteKing};
}

// True when the king of the side to move is attacked.
inline bool InCheck(const Position& p) {
    return p.sideToMove == 1 ? AttackedByBlack(p, p.whiteKing) : AttackedByWhite(p, p.blackKing);
}
