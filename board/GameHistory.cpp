// SPDX-License-Identifier: GPL-3.0-or-later
#include "board/GameHistory.h"

#include <cstring>

#include "board/Keys.h"

namespace {

// Moves the plies from start on down to index 1.
void DropHistoryBelow(GameHistoryRecord& h, int start) {
    int kept = h.ply - start + 1;
    // The position at start becomes the first: its clock is kept.
    h.firstClock = start - h.lastIrreversible + (h.lastIrreversible <= 1 ? h.firstClock : 0);
    for (int k = 0; k < 3; ++k)
        std::memmove(&h.key[k][1], &h.key[k][start], sizeof(std::uint32_t) * static_cast<std::size_t>(kept));
    h.ply = kept;
    h.lastIrreversible = h.lastIrreversible >= start ? h.lastIrreversible - start + 1 : 1;
    h.rootIndex = h.rootIndex >= start ? h.rootIndex - start + 1 : 1;
}

}  // namespace

void ResetGameHistory(GameHistoryRecord& h) {
    h.lastIrreversible = 1;
    h.ply = 0;
    h.firstClock = 0;
}

void RecordGamePosition(GameHistoryRecord& h, const Position& p, bool irreversible) {
    if (h.ply + 1 > HistoryGameLimit) {
        // Positions before the last irreversible move can never repeat; if
        // the reversible run alone is too long, keep its later half.
        int start = h.lastIrreversible;
        if (h.ply - start + 1 > HistoryGameLimit / 2) start = h.ply - HistoryGameLimit / 2 + 1;
        if (start < 1) start = 1;
        DropHistoryBelow(h, start);
    }
    ++h.ply;
    if (irreversible) h.lastIrreversible = h.ply;
    ComputeHashKey(p, h.key[0][h.ply], h.key[1][h.ply], h.key[2][h.ply]);
    h.rootIndex = h.ply;
}
