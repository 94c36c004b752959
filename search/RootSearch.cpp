#include "search/RootSearch.h"

#include <algorithm>

#include "board/GameHistory.h"
#include "board/GenMove.h"
#include "eval/Evaluation.h"
#include "platform/ReadWrite.h"
#include "search/Ordering.h"
#include "search/Search.h"
#include "search/TransTable.h"

namespace {

constexpr int Infinity = 1000000;

// Moves the root move at k to the front; those before it move back.
void MoveToFront(SearchThread& t, int k) { std::rotate(t.rootMoves, t.rootMoves + k, t.rootMoves + k + 1); }

// Searches the position behind a made root move with the root window
// (lower, upper) and returns its score for the root; the line below the
// move goes to line when the score lies inside the window.
int SearchRootMove(SearchThread& t, int lower, int upper, int depth, bool zeroWindow, UndoInfo u, Move m,
                   PrincipalVariation& line) {
    return -Search(t, 0, -upper, -lower, depth, zeroWindow, u, ToSquare(m), &line);
}

// Polls the input as the search does until the search may end: "stop",
// "quit", the end of input, or "ponderhit" for a ponder search.
void WaitUntilSearchMayEnd(const SearchThread& t) {
    while (!StopRequested() && MustWaitForStop()) {
        SleepMilliseconds(1);
        CheckLimits(t);
    }
}

// True when m is legal in p; p is restored.
bool IsLegalMove(Position& p, Move m) {
    UndoInfo u;
    const bool illegal = MakeMove(p, m, u);
    UnmakeMove(p, m, u);
    return !illegal;
}

// The first legal root move in the generator's order, 0 if there is none.
Move FirstLegalRootMove(SearchThread& t) {
    Move first = 0;
    for (int k = 0; k < t.rootMoveCount && first == 0; ++k)
        if (IsLegalMove(t.position, t.rootMoves[k].move)) first = t.rootMoves[k].move;
    return first;
}

// Iterative deepening over the root moves of t.position. Returns the best
// root move (0 for none).
Move RootSearch(SearchThread& t, int depthLimit) {
    const InterfaceHooks& hooks = t.hooks;
    Position& p = t.position;
    // Legality is tested at every iteration: in a set-up with two kings of a
    // colour a search can leave a king square elsewhere.
    MoveList list;
    GenerateMoves(p, list);
    t.rootMoveCount = list.count;
    for (int k = 0; k < list.count; ++k) {
        t.rootMoves[k].move = list.moves[k + 1];
        t.rootMoves[k].score = 0;
        t.rootMoves[k].pv.length = 0;
    }
    PrincipalVariation& line = t.rootLine;
    PrincipalVariation& saved = t.savedLine;
    int best = -100000000;

    for (int j = 0;;) {
        int legal = 0;
        for (int k = 0; k < t.rootMoveCount && !StopRequested(); ++k) {
            RootMove& rootMove = t.rootMoves[k];
            const Move m = rootMove.move;
            if (!IsLegalMove(p, m)) continue;
            ++legal;
            if (j >= 5 && j <= 39 && hooks.currentMove != nullptr) hooks.currentMove(t, j + 1, m, legal);
            UndoInfo u;
            MakeMove(p, m, u);
            t.endgame = IsEndgame(p);

            if (j == 0) {
                // First iteration: every move with the window (best, infinity).
                line.length = 0;
                int v = SearchRootMove(t, best, Infinity, j, false, u, m, line);
                UnmakeMove(p, m, u);
                if (StopRequested()) break;
                if (v > best) {
                    best = v;
                    rootMove.score = v;
                    MoveToFront(t, k);
                }
            } else if (k == 0) {
                // The best move so far, inside an aspiration window of half a pawn.
                line.length = 0;
                int v = SearchRootMove(t, best - 500, best + 500, j, false, u, m, line);
                if (v <= best - 500) {
                    line.length = 0;
                    v = SearchRootMove(t, -Infinity, best + 500, j, false, u, m, line);
                } else if (v >= best + 500) {
                    line.length = 0;
                    v = SearchRootMove(t, best - 500, Infinity, j, false, u, m, line);
                }
                UnmakeMove(p, m, u);
                if (StopRequested()) break;
                rootMove.score = v;
                rootMove.pv = line;
                if (j < 40 && hooks.bestLine != nullptr) hooks.bestLine(t, j + 1, rootMove);
                best = v;
            } else {
                // Every other move: a null window first, wider ones only when it
                // beats the best.
                bool haveSaved = false;
                int savedScore = 0;
                line.length = 0;
                int v = SearchRootMove(t, best, best + 1, j, true, u, m, line);
                line.length = 0;
                if (v > best) v = SearchRootMove(t, best, best + 500, j, false, u, m, line);
                if (StopRequested()) {
                    UnmakeMove(p, m, u);
                    break;
                }
                if (v >= best + 500) {
                    savedScore = v;
                    saved = line;
                    haveSaved = true;
                    line.length = 0;
                    v = SearchRootMove(t, best, Infinity, j, false, u, m, line);
                }
                UnmakeMove(p, m, u);
                if (StopRequested()) {
                    if (!haveSaved) break;
                    v = savedScore;
                    line = saved;
                }
                if (v > best) {
                    rootMove.score = v;
                    rootMove.pv = line;
                    best = v;
                    MoveToFront(t, k);
                    if (j < 40 && hooks.bestLine != nullptr) hooks.bestLine(t, j + 1, t.rootMoves[0]);
                }
                if (StopRequested()) break;
            }
        }

        ++j;
        if (StopRequested()) break;
        const bool waitingForPonderHit = Control.pondering && !Control.ponderHit;
        if (j > 40 && waitingForPonderHit) --j;
        if (j > 2 && Elapsed() > Control.softLimit) {
            if (!waitingForPonderHit) break;
            // Once "ponderhit" comes, the search ends at the soft limit.
            Control.hardLimit = Control.softLimit;
        }
        // An infinite search, or a ponder search before "ponderhit", never
        // ends by itself: where it would, it waits for "stop" and reads the
        // input as the search does.
        bool finished =
            ((legal <= 1) && !waitingForPonderHit && j > 3) || j >= 50 || (depthLimit > 0 && j >= depthLimit);
        if (legal == 0 && MustWaitForStop()) finished = true;
        if (finished) {
            if (!MustWaitForStop()) break;
            WaitUntilSearchMayEnd(t);
            if (StopRequested() || legal <= 1 || j >= 50 || (depthLimit > 0 && j >= depthLimit)) break;
        }
    }

    // A search that reached its node cap ends as one that finished by depth:
    // an infinite search, or a ponder search before "ponderhit", keeps its
    // result and waits for the command that lets it end.
    if (Control.nodeLimitReached && MustWaitForStop()) {
        Control.nodeLimit = 0;
        Control.stop = false;
        WaitUntilSearchMayEnd(t);
    }

    // A stop during the very first move can leave an illegal move in front.
    Move bestMove = t.rootMoveCount > 0 ? t.rootMoves[0].move : 0;
    if (bestMove != 0 && !IsLegalMove(p, bestMove)) bestMove = FirstLegalRootMove(t);
    return bestMove;
}

}  // namespace

Move RunSearch(SearchThread& t, const Position& root, const GameHistoryRecord& history, const GoLimits& limits,
               std::uint32_t start, const InterfaceHooks& hooks) {
    BeginSearchControl(limits, start);
    t.hooks = hooks;
    AdvanceTransTableAge();
    t.position = root;
    t.history = history;
    t.nodes = 0;
    ResetOrderingTables(t.ordering);
    return RootSearch(t, limits.depth);
}

std::string RootLineText(const Position& p, const RootMove& rootMove) {
    PrincipalVariation line;
    line.moves[0] = rootMove.move;
    for (int i = 0; i < rootMove.pv.length; ++i) line.moves[i + 1] = rootMove.pv.moves[i];
    line.length = rootMove.pv.length + 1;
    return LineText(p, line);
}

std::string VariationText(const Position& p, const RootMove& rootMove) {
    Position after = p;
    UndoInfo u;
    MakeMove(after, rootMove.move, u);
    return LineText(after, rootMove.pv);
}
