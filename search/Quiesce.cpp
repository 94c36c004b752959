// SPDX-License-Identifier: GPL-3.0-or-later
#include "search/Quiesce.h"

#include <cstdlib>

#include "board/Attacks.h"
#include "board/GenCaptures.h"
#include "board/MakeMove.h"
#include "board/Occupancy.h"
#include "eval/Evaluation.h"
#include "search/SearchManager.h"
#include "search/SearchShared.h"

namespace {

// Beyond these bounds the window leaves no room for a quiescence score.
constexpr int QuiesceBound = 90000;

// The quiescence search proper, with the placement sums of the position
// carried along.
int QuiesceNode(SearchThread& t, int alpha, int beta, const PlacementSums& sums) {
    Position& p = t.position;
#if defined(TAVRILO_SANITIZED)
    // Sanitizer builds check the carried sums against the board.
    const PlacementSums board = ComputePlacementSums(p);
    if (board.middle != sums.middle || board.end != sums.end) std::abort();
#endif
    const std::uint64_t nodes = CountNode(t);
    // In positions no game reaches (dozens of pieces that can all take one
    // another, no kings) a capture tree can run for minutes. Now and then it
    // looks at the clock and the input as a search node does, so that such a
    // search still keeps its limits and hears "stop"; once stopped, every
    // call returns at once and the search discards what comes back.
    if ((nodes & 0xFFFF) == 0 && CheckLimits(t)) return alpha;
    if (StopRequested(t)) return alpha;
    if (alpha >= QuiesceBound) return QuiesceBound;
    if (beta <= -QuiesceBound) return -QuiesceBound;

    // Stand pat: the side to move need not capture at all. The evaluation
    // and the capture generator read the board from the same planes.
    const PiecePlanes planes = ReadPiecePlanes(p);
    const int standPat = EvaluateWithPlanes(p, sums, planes, t.endgame, t.eval);
    int best = standPat;
    if (standPat > alpha) alpha = standPat;
    if (standPat >= beta) return standPat;

    // Each call keeps its own list; the keys stay in the entries, where only
    // the sort reads them.
    std::uint64_t entries[MaxCaptureEntries + 1];
    const int count = GenerateCaptureEntries(p, planes, entries);
    // The legality test after each capture works from the other side's
    // pieces as they stand now.
    const AttackerSets enemy = AttackerSetsOf(planes, -p.sideToMove);
    for (int k = 1; k <= count; ++k) {
        const Move m = CaptureEntryMove(entries[k]);
        UndoInfo u;
        if (MakeMoveWithSets(p, m, u, enemy)) {
            UnmakeMove(p, m, u);
            continue;
        }
        const int score = -QuiesceNode(t, -beta, -alpha, SumsAfterCapture(sums, p, m, u));
        UnmakeMove(p, m, u);
        if (score > best) best = score;
        if (score > alpha) alpha = score;
        if (score >= beta) break;
    }
    return best;
}

}  // namespace

int Quiesce(SearchThread& t, int alpha, int beta) {
    return QuiesceNode(t, alpha, beta, ComputePlacementSums(t.position));
}

int QuiesceWithSums(SearchThread& t, int alpha, int beta, const PlacementSums& sums) {
    return QuiesceNode(t, alpha, beta, sums);
}
