#include "uci/RootSearch.h"

#include "board/GenMove.h"
#include "eval/Evaluation.h"
#include "search/Limits.h"
#include "search/Ordering.h"
#include "search/Quiesce.h"
#include "search/Search.h"
#include "search/TransTable.h"
#include "uci/Engine.h"
#include "uci/ReadWrite.h"

MoveList RootMoves;

namespace {

SearchThread MainThreadRecord;

constexpr std::uint32_t NoTimeLimit = 1000000000;
constexpr int Infinity = 1000000;

// Looks for word from the first character behind "go " on and reads the
// decimal number behind it (spaces skipped, digits until any other byte).
bool ReadWord(std::string_view line, std::string_view word, std::uint32_t& value) {
    const std::size_t n = word.size();
    for (std::size_t i = 3; i + n < line.size(); ++i) {
        if (line.compare(i, n, word) != 0) continue;
        std::size_t pos = i + n;
        while (pos < line.size() && line[pos] == ' ') ++pos;
        std::uint32_t v = 0;
        while (pos < line.size() && line[pos] >= '0' && line[pos] <= '9') v = v * 10 + static_cast<std::uint32_t>(line[pos++] - '0');
        value = v;
        return true;
    }
    return false;
}

void Report(const std::string& line) {
    if (!Control.quiet) WriteLine(line);
}

std::string Number(std::uint64_t n) { return std::to_string(n); }

// The text of the variation below the root move m of p.
std::string VariationText(const Position& p, Move m, const PrincipalVariation& variation) {
    Position after = p;
    UndoInfo u;
    MakeMove(after, m, u);
    return LineText(after, variation);
}

void WriteScoreLine(const SearchThread& t, int score, int depth, const PrincipalVariation& variation) {
    if (Control.quiet) return;
    const Move m = RootMoves.moves[1];
    Report("info score " + ScoreText(score) + " depth " + std::to_string(depth) + " nodes " + Number(t.nodes) +
           " nps " + Number(NodeRate(t.nodes)) + " time " + Number(Elapsed()) + " pv " + MoveToText(t.position, m) +
           VariationText(t.position, m, variation));
}

// Moves the root move at number k to the front; those before it move back.
void MoveToFront(int k) {
    Move m = RootMoves.moves[k];
    for (int i = k; i > 1; --i) RootMoves.moves[i] = RootMoves.moves[i - 1];
    RootMoves.moves[1] = m;
}

// Searches the position behind a made root move with the root window
// (lower, upper) and returns its score for the root.
int SearchRootMove(SearchThread& t, int lower, int upper, int depth, bool zeroWindow, UndoInfo u, Move m,
                   PrincipalVariation& variation) {
    return -Search(t, 0, -upper, -lower, depth, zeroWindow, u, ToSquare(m), &variation);
}

// Polls the input as the search does until the search may end: "stop",
// "quit", the end of input, or "ponderhit" for a ponder search.
void WaitUntilSearchMayEnd(const SearchThread& t) {
    while (!StopRequested() && MustWaitForStop()) {
        SleepMilliseconds(1);
        CheckLimits(t);
    }
}

// The first legal move of the root list, 0 if there is none.
Move FirstLegalRootMove(Position& p) {
    for (int i = 1; i <= RootMoves.count; ++i) {
        UndoInfo u;
        bool illegal = MakeMove(p, RootMoves.moves[i], u);
        UnmakeMove(p, RootMoves.moves[i], u);
        if (!illegal) return RootMoves.moves[i];
    }
    return 0;
}

}  // namespace

SearchThread& MainThread() { return MainThreadRecord; }

GoLimits ParseGoLine(std::string_view line, int sideToMove) {
    GoLimits limits{};
    // "ponder" anywhere from the second character on.
    for (std::size_t i = 1; i + 6 <= line.size(); ++i)
        if (line.compare(i, 6, "ponder") == 0) limits.ponder = true;

    std::uint32_t v = 0;
    std::uint32_t t = 0, m = 60, inc = 0;
    bool clock = false;
    if (ReadWord(line, sideToMove == 1 ? "wtime" : "btime", v)) {
        clock = true;
        if (v > 0) t = v;
    }
    if (ReadWord(line, "movestogo", v) && v > 0) m = v;
    if (m > 60) m = 60;
    if (ReadWord(line, sideToMove == 1 ? "winc" : "binc", v) && v > 0) inc = v;

    t = t > 4000 ? t - 2000 : t / 2;
    std::uint32_t hard = ((inc * m + t - inc) * 3) / (m + 2);
    if (hard > t) hard = t;
    std::uint32_t x = ((inc * m + t - inc) * 2) / (m * 3);
    t = x < t / 2 ? x : t / 2;
    t = t > 200 ? t - 100 : t / 2;
    hard = hard > 800 ? hard - 400 : hard / 2;
    hard -= hard / 20;
    if (line.substr(0, 11) == "go infinite") {
        limits.infinite = true;
        hard = NoTimeLimit;
        t = NoTimeLimit;
    }
    bool moveTime = ReadWord(line, "movetime", v);
    if (moveTime) {
        std::uint32_t cut = v / 100 < 1000 ? v / 100 : 1000;
        hard = v - cut;
        t = hard;
    }

    // "depth" and "nodes" alone set no time limit.
    std::uint32_t n = 0;
    if (ReadWord(line, "depth", n)) limits.depth = static_cast<int>(n > 1000 ? 1000 : n);
    if (ReadWord(line, "nodes", n)) limits.nodes = n;
    if ((limits.depth > 0 || limits.nodes > 0) && !clock && !moveTime && !limits.infinite) {
        hard = NoTimeLimit;
        t = NoTimeLimit;
    }
    limits.softLimit = t;
    limits.hardLimit = hard;
    return limits;
}

std::string ScoreText(int score) {
    if (score > MateBound) return "mate " + std::to_string((MateScore - score) / 2 + 1);
    if (score < -MateBound) return "mate " + std::to_string((-MateScore - score) / 2 - 1);
    return "cp " + std::to_string(score / 10);
}

std::string PonderTextOf(std::string_view variation) {
    if (variation.size() <= 1) return {};
    std::string_view move = variation.substr(1, 5);
    while (!move.empty() && move.front() == ' ') move.remove_prefix(1);
    while (!move.empty() && move.back() == ' ') move.remove_suffix(1);
    return " ponder " + std::string(move);
}

Move GoCommand(std::string_view line) {
    GoLimits limits = ParseGoLine(line, CurrentPosition.sideToMove);
    if (limits.ponder) --GameHistory.rootIndex;
    BeginSearchControl(limits, Clock());
    AdvanceTransTableAge();
    SearchThread& t = MainThread();
    t.position = CurrentPosition;
    t.history = GameHistory;
    t.nodes = 0;
    ResetOrderingTables(t.ordering);
    const Move best = RootSearch(t, limits.depth);
    // A set-up with two kings of a colour can come back with a king square
    // elsewhere; the game goes on from the position as the search left it.
    CurrentPosition = t.position;
    return best;
}

Move RootSearch(SearchThread& t, int depthLimit) {
    Position& p = t.position;
    int best = -100000000;
    GenerateMoves(p, RootMoves);
    // The variation of the latest reported line, which names the expected
    // reply; the lines are large, so they live in static storage.
    static PrincipalVariation variation, saved, ponderLine;
    ponderLine.length = 0;

    for (int j = 0;;) {
        int legal = 0;
        for (int k = 1; k <= RootMoves.count && !StopRequested(); ++k) {
            const Move m = RootMoves.moves[k];
            const std::string text = MoveToText(p, m);
            UndoInfo u;
            if (MakeMove(p, m, u)) {
                UnmakeMove(p, m, u);
                continue;
            }
            ++legal;
            if (j >= 5 && j <= 39)
                Report("info nodes " + Number(t.nodes) + " currmove " + text + " nps " + Number(NodeRate(t.nodes)) +
                       " depth " + std::to_string(j + 1) + " currmovenumber " + std::to_string(legal));
            t.endgame = IsEndgame(p);

            if (j == 0) {
                // First iteration: every move with the window (best, infinity).
                variation.length = 0;
                int v = SearchRootMove(t, best, Infinity, j, false, u, m, variation);
                UnmakeMove(p, m, u);
                if (StopRequested()) break;
                if (v > best) {
                    best = v;
                    MoveToFront(k);
                }
            } else if (k == 1) {
                // The best move so far, inside an aspiration window of half a pawn.
                variation.length = 0;
                int v = SearchRootMove(t, best - 500, best + 500, j, false, u, m, variation);
                if (v <= best - 500) {
                    variation.length = 0;
                    v = SearchRootMove(t, -Infinity, best + 500, j, false, u, m, variation);
                } else if (v >= best + 500) {
                    variation.length = 0;
                    v = SearchRootMove(t, best - 500, Infinity, j, false, u, m, variation);
                }
                UnmakeMove(p, m, u);
                if (StopRequested()) break;
                ponderLine = variation;
                if (j < 40) WriteScoreLine(t, v, j + 1, variation);
                best = v;
            } else {
                // Every other move: a null window first, wider ones only when it
                // beats the best.
                bool haveSaved = false;
                int savedScore = 0;
                variation.length = 0;
                int v = SearchRootMove(t, best, best + 1, j, true, u, m, variation);
                variation.length = 0;
                if (v > best) v = SearchRootMove(t, best, best + 500, j, false, u, m, variation);
                if (StopRequested()) {
                    UnmakeMove(p, m, u);
                    break;
                }
                if (v >= best + 500) {
                    savedScore = v;
                    saved = variation;
                    haveSaved = true;
                    variation.length = 0;
                    v = SearchRootMove(t, best, Infinity, j, false, u, m, variation);
                }
                UnmakeMove(p, m, u);
                if (StopRequested()) {
                    if (!haveSaved) break;
                    v = savedScore;
                    variation = saved;
                }
                if (v > best) {
                    ponderLine = variation;
                    best = v;
                    MoveToFront(k);
                    if (j < 40) WriteScoreLine(t, v, j + 1, variation);
                }
                if (StopRequested()) break;
            }
        }

        ++j;
        if (StopRequested()) break;
        if (j > 40 && Control.pondering && !Control.ponderHit) --j;
        if (j > 2 && Elapsed() > Control.softLimit) {
            if (!Control.pondering || Control.ponderHit) break;
            Control.hardLimit = Control.softLimit;
        }
        // An infinite search, or a ponder search before "ponderhit", never
        // ends by itself: where it would, it waits for "stop" and reads the
        // input as the search does.
        bool finished = ((legal <= 1) && (!Control.pondering || Control.ponderHit) && j > 3) || j >= 50 ||
                        (depthLimit > 0 && j >= depthLimit);
        if (legal == 0 && MustWaitForStop()) finished = true;
        if (finished) {
            if (!MustWaitForStop()) break;
            WaitUntilSearchMayEnd(t);
            if (StopRequested() || legal <= 1 || j >= 50 || (depthLimit > 0 && j >= depthLimit)) break;
        }
    }

    // A stop during the very first move can leave an illegal move in front.
    Move bestMove = RootMoves.count > 0 ? RootMoves.moves[1] : 0;
    if (bestMove != 0) {
        UndoInfo u;
        bool illegal = MakeMove(p, bestMove, u);
        UnmakeMove(p, bestMove, u);
        if (illegal) bestMove = FirstLegalRootMove(p);
    }
    Report("info nodes " + Number(t.nodes) + " nps " + Number(NodeRate(t.nodes)));
    if (bestMove == 0)
        Report("bestmove (none)");
    else if (!Control.quiet)
        Report("bestmove " + MoveToText(p, bestMove) +
               (bestMove == RootMoves.moves[1] ? PonderTextOf(VariationText(p, bestMove, ponderLine)) : std::string()));
    return bestMove;
}
