// SPDX-License-Identifier: GPL-3.0-or-later
// Invariants the fuzz targets check after every change of the position.
#pragma once

#include <cstring>

#include "board/Board.h"
#include "board/MakeMove.h"
#include "board/MoveGen.h"
#include "eval/Evaluation.h"

inline void Require(bool condition) {
    if (!condition) __builtin_trap();
}

// The king squares are derived again when a king move is taken back, which
// is exact while each colour has at most one king. Only a FEN can place
// more; such a set-up is still run, with the record checks left out.
inline bool AtMostOneKingEach(const Position& p) {
    int white = 0, black = 0;
    for (int s = 0; s < 128; ++s) {
        white += p.board[s] == WhiteKing;
        black += p.board[s] == BlackKing;
    }
    return white <= 1 && black <= 1;
}

// The record keeps its rules, and every generated move made and taken back
// leaves it as it was; the placement sums carried over each move are those
// of the board it leaves.
inline void RequireConsistent(Position& p, bool kingsTrusted) {
    Require(!kingsTrusted || PositionIsConsistent(p));
    MoveList list;
    GenerateMoves(p, list);
    Require(list.captureCount <= list.count);
    const PlacementSums sums = ComputePlacementSums(p);
    for (int i = 1; i <= list.count; ++i) {
        const Position before = p;
        UndoInfo u;
        MakeMove(p, list.moves[i], u);
        const PlacementSums carried = SumsAfterMove(sums, p, list.moves[i], u);
        const PlacementSums fresh = ComputePlacementSums(p);
        Require(carried.middle == fresh.middle && carried.end == fresh.end);
        UnmakeMove(p, list.moves[i], u);
        Require(!kingsTrusted || std::memcmp(&before, &p, sizeof p) == 0);
    }
}
