// SPDX-License-Identifier: GPL-3.0-or-later
// The game history: the keys of the positions of the game and of the search
// path, by ply.
#pragma once

#include <cstdint>

#include "board/Board.h"

// Keys of the positions of the game and of the search path, by ply.
constexpr int HistorySize = 1001;

// A position command keeps at most this many plies in the history, so that
// a search from its root always has room above it; older plies are dropped
// (they can never repeat once an irreversible move lies between).
constexpr int HistoryGameLimit = 700;

struct GameHistoryRecord {
    std::uint32_t key[3][HistorySize];
    std::int32_t ply;               // index of the current position
    std::int32_t lastIrreversible;  // ply of the latest pawn move or capture
    std::int32_t rootIndex;         // ply of the root of the next search
    // The halfmove clock of the position at index 1 (a FEN's fifth field):
    // the plies since a capture or pawn move before the history begins.
    std::int32_t firstClock;
};

// The counters of a game that has no position yet: ply 0, the last
// irreversible move at 1, a clock of 0; the root index is left as it is.
void ResetGameHistory(GameHistoryRecord& h);

// Records in h the position that has just been set up or reached by a move of
// the game: ply + 1, the key stored there, and the root index moved along.
// When the game is longer than HistoryGameLimit, the plies before the last
// irreversible move (and, if still too long, the oldest plies) are dropped.
void RecordGamePosition(GameHistoryRecord& h, const Position& p, bool irreversible);

// The halfmove clock of the position at index h.ply: the plies since the
// latest capture or pawn move, those before the history began included.
inline int HalfmoveClock(const GameHistoryRecord& h) {
    const int clock = h.ply - h.lastIrreversible + (h.lastIrreversible <= 1 ? h.firstClock : 0);
    return clock > 0 ? clock : 0;
}
