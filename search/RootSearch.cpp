// SPDX-License-Identifier: GPL-3.0-or-later
#include "search/RootSearch.h"

#include <algorithm>

#include "board/GameHistory.h"
#include "board/MakeMove.h"
#include "board/MoveGen.h"
#include "board/Occupancy.h"
#include "eval/Evaluation.h"
#include "platform/Clock.h"
#include "search/Ordering.h"
#include "search/Search.h"
#include "search/SearchManager.h"
#include "search/SearchShared.h"
#include "search/Tablebases.h"

namespace {

constexpr int Infinity = 1000000;

// The aspiration window around the last iteration's score, and the window
// a root move that beats the best is searched again with: half a pawn.
constexpr int AspirationWindow = 500;

// Moves the root move at k to place first; those from first on before it
// move back one place.
void MoveToFront(SearchThread& t, int first, int k) {
    std::rotate(t.rootMoves + first, t.rootMoves + k, t.rootMoves + k + 1);
}

// Searches the position behind a made root move with the root window
// (lower, upper) and returns its score for the root; the line below the
// move goes to line when the score lies inside the window.
int SearchRootMove(SearchThread& t, int lower, int upper, int depth, bool zeroWindow, UndoInfo u, Move m,
                   PrincipalVariation& line) {
    return -Search(t, 0, -upper, -lower, depth, zeroWindow, u, ToSquare(m), &line);
}

// Whether a helper skips the iteration of depth j + 1: the helpers spread
// over the depths in a pattern of their own each, so that together they
// fill the table a step ahead of the main thread.
bool HelperSkips(int index, int j) {
    constexpr int Size[] = {1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 4, 4, 4, 4, 4, 4, 4, 4};
    constexpr int Phase[] = {0, 1, 0, 1, 2, 3, 0, 1, 2, 3, 4, 5, 0, 1, 2, 3, 4, 5, 6, 7};
    const int k = (index - 1) % 20;
    return ((j + 1 + Phase[k]) / Size[k]) % 2 != 0;
}

// A helper whose search has ended by itself sleeps until the stop.
void WaitForStop(const SearchThread& t) {
    while (!StopRequested(t)) SleepMilliseconds(1);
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

// The listener of the main thread's search; none for a helper.
SearchListener* ListenerOf(const SearchThread& t) { return t.manager != nullptr ? t.manager->Listener() : nullptr; }

bool IsAmong(const Move* moves, int count, Move m) { return std::find(moves, moves + count, m) != moves + count; }

// Fills the root moves in the generator's order: those the go line's
// "searchmoves" names, or all when it names none of them. Returns whether
// the root is restricted so.
bool SetRootMoves(SearchThread& t, const GoLimits& limits) {
    MoveList list;
    GenerateMoves(t.position, list);
    int named = 0;
    for (int k = 1; k <= list.count; ++k)
        if (IsAmong(limits.searchMoves, limits.searchMoveCount, list.moves[k])) ++named;
    t.rootMoveCount = 0;
    for (int k = 1; k <= list.count; ++k) {
        if (named > 0 && !IsAmong(limits.searchMoves, limits.searchMoveCount, list.moves[k])) continue;
        RootMove& r = t.rootMoves[t.rootMoveCount++];
        r.move = list.moves[k];
        r.score = 0;
        r.depth = 0;
        r.pv.length = 0;
    }
    t.lineCount = 0;
    return named > 0;
}

// Where the line at place, found last, goes among the lines before it by
// its score; the earlier of equal scores stays first.
int PlaceByScore(const SearchThread& t, int place) {
    int to = place;
    while (to > 0 && t.rootMoves[to - 1].score < t.rootMoves[place].score) --to;
    return to;
}

// Tells the interface of a changed line in the iteration j (reported from
// the second iteration to the fortieth): the best line alone when one line
// is searched, all lines when several are. Then the line at place, which
// the pass searching for it has just found, is shown among the lines before
// it by its score, where the pass's end puts it (SortInLine).
void ReportLines(SearchThread& t, int j, int place, bool several) {
    SearchListener* listener = ListenerOf(t);
    if (j < 1 || j >= 40 || listener == nullptr) return;
    if (!several) {
        listener->BestLine(t, j + 1, t.rootMoves[place]);
        return;
    }
    const int to = PlaceByScore(t, place);
    for (int k = 0; k < t.lineCount; ++k) t.lineOrder[k] = k < to || k > place ? k : k == to ? place : k - 1;
    // Lines start at the second iteration: in it the lines behind place,
    // which only the first has found, are not shown.
    listener->Lines(t, j == 1 ? place + 1 : t.lineCount);
}

// The root move r has a line of iteration j.
void SetLine(RootMove& r, int j, int score, const PrincipalVariation* line) {
    r.score = score;
    r.depth = j + 1;
    if (line != nullptr) r.pv = *line;
}

// What one pass over the root moves tells the iteration: the legal moves it
// met, and whether the place it searched for has a line of the iteration.
struct PassResult {
    int legal;
    bool found;
};

// The pass that searches for place first has found its line.
void NoteLine(SearchThread& t, int first, PassResult& result) {
    if (t.lineCount <= first) t.lineCount = first + 1;
    result.found = true;
}

// One pass of iteration j over the root moves from place first on: the best
// of them goes to that place with its score and line. best is the score the
// pass starts from (that of the previous iteration's line at the place, or
// -100000000 in the first iteration) and becomes the best score of the pass.
// The windows: every move in the first iteration with (best, infinity);
// later, the move at first within half a pawn of best, then every other
// move with a null window, wider ones only when it beats the best.
PassResult SearchPass(SearchThread& t, int j, int first, int& best, bool several) {
    SearchListener* listener = ListenerOf(t);
    Position& p = t.position;
    PrincipalVariation& line = t.rootLine;
    PrincipalVariation& saved = t.savedLine;
    PassResult result{0, false};
    for (int k = first; k < t.rootMoveCount && !StopRequested(t); ++k) {
        const Move m = t.rootMoves[k].move;
        if (!IsLegalMove(p, m)) continue;
        ++result.legal;
        if (j >= 5 && j <= 39 && listener != nullptr) listener->CurrentMove(t, j + 1, m, first + result.legal);
        UndoInfo u;
        MakeMove(p, m, u);
        t.endgame = IsEndgame(p);

        if (j == 0) {
            line.length = 0;
            int v = SearchRootMove(t, best, Infinity, j, false, u, m, line);
            UnmakeMove(p, m, u);
            if (StopRequested(t)) break;
            if (v > best) {
                best = v;
                // The first iteration reports nothing; with several lines the
                // next one shows its lines until it has its own.
                SetLine(t.rootMoves[k], j, v, several ? &line : nullptr);
                MoveToFront(t, first, k);
                NoteLine(t, first, result);
            }
        } else if (k == first) {
            line.length = 0;
            int v = SearchRootMove(t, best - AspirationWindow, best + AspirationWindow, j, false, u, m, line);
            if (v <= best - AspirationWindow) {
                line.length = 0;
                v = SearchRootMove(t, -Infinity, best + AspirationWindow, j, false, u, m, line);
            } else if (v >= best + AspirationWindow) {
                line.length = 0;
                v = SearchRootMove(t, best - AspirationWindow, Infinity, j, false, u, m, line);
            }
            UnmakeMove(p, m, u);
            if (StopRequested(t)) break;
            SetLine(t.rootMoves[k], j, v, &line);
            NoteLine(t, first, result);
            ReportLines(t, j, first, several);
            best = v;
        } else {
            bool haveSaved = false;
            int savedScore = 0;
            line.length = 0;
            int v = SearchRootMove(t, best, best + 1, j, true, u, m, line);
            line.length = 0;
            if (v > best) v = SearchRootMove(t, best, best + AspirationWindow, j, false, u, m, line);
            if (StopRequested(t)) {
                UnmakeMove(p, m, u);
                break;
            }
            if (v >= best + AspirationWindow) {
                savedScore = v;
                saved = line;
                haveSaved = true;
                line.length = 0;
                v = SearchRootMove(t, best, Infinity, j, false, u, m, line);
            }
            UnmakeMove(p, m, u);
            if (StopRequested(t)) {
                if (!haveSaved) break;
                v = savedScore;
                line = saved;
            }
            if (v > best) {
                SetLine(t.rootMoves[k], j, v, &line);
                best = v;
                MoveToFront(t, first, k);
                NoteLine(t, first, result);
                ReportLines(t, j, first, several);
            }
            if (StopRequested(t)) break;
        }
    }
    return result;
}

// With several lines: the line at place, found last, moves up among the
// lines before it to its place by score.
void SortInLine(SearchThread& t, int place) {
    const int to = PlaceByScore(t, place);
    std::rotate(t.rootMoves + to, t.rootMoves + place, t.rootMoves + place + 1);
}

// What the tables make of a move of p for the side that plays it: a rank to
// maximise (a mate in fewer plies ranks higher, a draw is 0, being mated
// later ranks higher) and the plies to the mate; uncertain when the clock
// (the halfmove clock before the move) may forbid its win or loss.
enum class TablebaseVerdict { Unreadable, Uncertain, Ranked };

TablebaseVerdict RankTablebaseMove(const SearchThread& t, Position& p, Move m, int clock, int& rank, int& plies) {
    UndoInfo u;
    if (MakeMove(p, m, u)) {
        UnmakeMove(p, m, u);
        return TablebaseVerdict::Unreadable;
    }
    TablebaseResult result;
    const bool known = t.shared->tablebases.Probe(p, result);
    UnmakeMove(p, m, u);
    if (!known) return TablebaseVerdict::Unreadable;
    const int moved = UndoMoved(u);
    const int after = UndoCaptured(u) != 0 || moved == WhitePawn || moved == BlackPawn ? 0 : clock + 1;
    plies = result.plies + 1;
    rank = 0;
    if (result.outcome == TablebaseOutcome::Draw) return TablebaseVerdict::Ranked;
    if (after + result.plies > FiftyMovePlies) return TablebaseVerdict::Uncertain;
    rank = result.outcome == TablebaseOutcome::Loss ? 1000 - plies : plies - 1000;
    return TablebaseVerdict::Ranked;
}

// The line the tables give after the root move: each side's best move in
// turn while the result is a win or a loss, until the mate.
void TablebaseLine(SearchThread& t, Move rootMove, PrincipalVariation& line) {
    Position p = t.position;
    UndoInfo u;
    MakeMove(p, rootMove, u);
    line.length = 0;
    const int clock = 0;
    while (line.length < MaxSearchPly) {
        MoveList list;
        GenerateMoves(p, list);
        Move best = 0;
        int bestRank = -1000000, plies = 0;
        for (int k = 1; k <= list.count; ++k) {
            int rank = 0;
            const TablebaseVerdict verdict = RankTablebaseMove(t, p, list.moves[k], clock, rank, plies);
            if (verdict == TablebaseVerdict::Unreadable) continue;
            CountTablebaseHit(t);
            if (verdict == TablebaseVerdict::Uncertain) continue;
            if (rank > bestRank) {
                bestRank = rank;
                best = list.moves[k];
            }
        }
        if (best == 0 || bestRank == 0) break;
        line.moves[line.length++] = best;
        MakeMove(p, best, u);
    }
}

// Iterative deepening over the root moves of t.position within limits.
// Returns the best root move (0 for none).
Move RootSearch(SearchThread& t, const GoLimits& limits) {
    Position& p = t.position;
    t.tablebasePieces = t.shared->tablebases.Pieces();
    SearchControl& control = t.shared->control;
    // Legality is tested at every iteration: in a set-up with two kings of a
    // colour a search can leave a king square elsewhere.
    const bool restricted = SetRootMoves(t, limits);
    const int wanted = limits.multiPV > 1 ? limits.multiPV : 1;
    const bool several = wanted > 1;
    const int depthLimit = limits.depth;
    // A line that mates in this many moves or fewer ends a "go mate" search.
    const int mateScore = limits.mate > 0 ? MateScore - 2 * (limits.mate - 1) : Infinity;
    int best = -100000000;

    for (int j = 0;;) {
        int legal = 0;
        // Each pass finds the next line among the moves the earlier passes
        // left: one pass for a single line.
        for (int first = 0; first < wanted && first < t.rootMoveCount && !StopRequested(t); ++first) {
            if (several) best = j == 0 ? -100000000 : t.rootMoves[first].score;
            const PassResult pass = SearchPass(t, j, first, best, several);
            if (first == 0) legal = pass.legal;
            if (pass.legal == 0) break;
            if (several && pass.found) SortInLine(t, first);
        }

        ++j;
        if (StopRequested(t)) break;
        if (t.manager == nullptr) {
            // A helper neither keeps the clock nor ends the search.
            while (j < 50 && HelperSkips(t.index, j)) ++j;
            if (j < 50) continue;
            WaitForStop(t);
            break;
        }
        const bool waitingForPonderHit = control.pondering && !control.ponderHit;
        if (j > 40 && waitingForPonderHit) --j;
        if (j > 2 && control.Elapsed() > control.softLimit) {
            if (!waitingForPonderHit) break;
            // Once "ponderhit" comes, the search ends at the soft limit.
            control.hardLimit = control.softLimit;
        }
        // A root without a choice: no legal move, or one that the go line did
        // not pick out of several.
        const bool noChoice = legal == 0 || (legal == 1 && !restricted);
        // A mate counts once a reported iteration has found it.
        const int bestScore = t.rootMoves[0].score;
        const bool mated = j >= 2 && t.lineCount > 0 && bestScore > MateBound && bestScore >= mateScore;
        const bool deepEnough = j >= 50 || (depthLimit > 0 && j >= depthLimit) || mated;
        // An infinite search, or a ponder search before "ponderhit", never
        // ends by itself: where it would, it waits for "stop" and reads the
        // input as the search does.
        bool finished = (noChoice && !waitingForPonderHit && j > 3) || deepEnough;
        if (legal == 0 && control.MustWaitForStop()) finished = true;
        if (finished) {
            if (!control.MustWaitForStop()) break;
            WaitUntilSearchMayEnd(t);
            if (StopRequested(t) || noChoice || deepEnough) break;
        }
    }

    // A stop during the very first move can leave an illegal move in front.
    Move bestMove = t.rootMoveCount > 0 ? t.rootMoves[0].move : 0;
    if (bestMove != 0 && !IsLegalMove(p, bestMove)) bestMove = FirstLegalRootMove(t);
    return bestMove;
}

}  // namespace

Move TablebaseRootMove(SearchThread& t, const GoLimits& limits) {
    Position& p = t.position;
    t.tablebasePieces = t.shared->tablebases.Pieces();
    if (t.tablebasePieces == 0 || limits.multiPV > 1 || p.castling != 0 ||
        CountSquares(OccupiedSquares(p)) > t.tablebasePieces)
        return 0;
    SetRootMoves(t, limits);
    const int clock = HalfmoveClock(t.history);
    int best = -1, bestRank = -1000000, bestPlies = 0;
    bool uncertain = false;
    for (int k = 0; k < t.rootMoveCount; ++k) {
        const Move m = t.rootMoves[k].move;
        if (!IsLegalMove(p, m)) continue;
        int rank = 0, plies = 0;
        const TablebaseVerdict verdict = RankTablebaseMove(t, p, m, clock, rank, plies);
        if (verdict == TablebaseVerdict::Unreadable) return 0;
        CountTablebaseHit(t);
        if (verdict == TablebaseVerdict::Uncertain) {
            uncertain = true;
            continue;
        }
        if (rank > bestRank) {
            bestRank = rank;
            best = k;
            bestPlies = plies;
        }
    }
    // Without a sure win, a move whose result the clock may change could be
    // better than the draw or the loss: the search decides.
    if (best < 0 || (uncertain && bestRank <= 0)) return 0;
    MoveToFront(t, 0, best);
    RootMove& r = t.rootMoves[0];
    // A mate n plies from the root scores MateScore - (n - 1), being mated
    // there (n - 1) - MateScore, as in the search.
    r.score = bestRank > 0 ? MateScore - (bestPlies - 1) : bestRank < 0 ? (bestPlies - 1) - MateScore : 0;
    r.depth = 1;
    TablebaseLine(t, r.move, r.pv);
    t.lineCount = 1;
    return r.move;
}

void ReportTablebaseMove(SearchThread& t) {
    if (SearchListener* listener = ListenerOf(t); listener != nullptr) listener->BestLine(t, 1, t.rootMoves[0]);
}

void WaitUntilSearchMayEnd(const SearchThread& t) {
    while (!StopRequested(t) && t.shared->control.MustWaitForStop()) {
        SleepMilliseconds(1);
        CheckLimits(t);
    }
}

Move MainSearch(SearchThread& t, const GoLimits& limits) { return RootSearch(t, limits); }

void HelperSearch(SearchThread& t, const Position& root, const GameHistoryRecord& history, const GoLimits& limits) {
    t.position = root;
    t.history = history;
    ResetOrderingTables(t.ordering);
    // A helper searches the same root moves for one line, to no depth of
    // its own: the main thread ends the search.
    GoLimits own = limits;
    own.depth = 0;
    own.mate = 0;
    own.multiPV = 1;
    RootSearch(t, own);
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
