#include "uci/RootSearch.h"

#include "board/GenMove.h"
#include "eval/Evaluation.h"
#include "search/Limits.h"
#include "search/Ordering.h"
#include "search/Quiesce.h"
#include "search/Search.h"
#include "search/TransTable.h"
#include "uci/ReadWrite.h"

MoveList RootMoves;
std::string PonderText;
TimeOptions TimeSettings = DefaultTimeOptions;

namespace {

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
    if (!QuietSearch) WriteLine(line);
}

std::string Number(std::uint64_t n) { return std::to_string(n); }

void WriteScoreLine(int score, int depth, const std::string& variation) {
    Report("info score " + ScoreText(score) + " depth " + std::to_string(depth) + " nodes " + Number(NodeCount) +
           " nps " + Number(NodeRate()) + " time " + Number(Elapsed()) + " pv " +
           MoveToText(CurrentPosition, RootMoves.moves[1]) + variation);
}

// Moves the root move at number k to the front; those before it move back.
void MoveToFront(int k) {
    Move m = RootMoves.moves[k];
    for (int i = k; i > 1; --i) RootMoves.moves[i] = RootMoves.moves[i - 1];
    RootMoves.moves[1] = m;
}

// Searches the position behind a made root move with the root window
// (lower, upper) and returns its score for the root.
int SearchRootMove(int lower, int upper, int depth, bool zeroWindow, UndoInfo u, Move m, std::string& variation) {
    int report = 0;
    return -Search(CurrentPosition, -upper, -lower, depth, 0, zeroWindow, u, variation, 0, report, 0, ToSquare(m));
}

// Polls the input as the search does until the search may end: "stop",
// "quit", the end of input, or "ponderhit" for a ponder search.
void WaitUntilSearchMayEnd() {
    while (!StopFlag && MustWaitForStop()) {
        SleepMilliseconds(1);
        CheckLimits();
    }
}

// The first legal move of the root list, 0 if there is none.
Move FirstLegalRootMove() {
    for (int i = 1; i <= RootMoves.count; ++i) {
        UndoInfo u;
        bool illegal = MakeMove(CurrentPosition, RootMoves.moves[i], u);
        UnmakeMove(CurrentPosition, RootMoves.moves[i], u);
        if (!illegal) return RootMoves.moves[i];
    }
    return 0;
}

}  // namespace

GoLimits ParseGoLine(std::string_view line, int sideToMove, const TimeOptions& options) {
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

    const TimeLimits clockLimits = ClockLimits(t, inc, m, options);
    t = clockLimits.softLimit;
    std::uint32_t hard = clockLimits.hardLimit;
    if (line.substr(0, 11) == "go infinite") {
        limits.infinite = true;
        hard = NoTimeLimit;
        t = NoTimeLimit;
    }
    bool moveTime = ReadWord(line, "movetime", v);
    if (moveTime) {
        const TimeLimits moveTimeLimits = MoveTimeLimits(v, options);
        hard = moveTimeLimits.hardLimit;
        t = moveTimeLimits.softLimit;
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
    PonderHit = false;
    Pondering = false;
    PonderText.clear();
    GoLimits limits = ParseGoLine(line, CurrentPosition.sideToMove, TimeSettings);
    if (limits.ponder) {
        Pondering = true;
        --GameHistory.rootIndex;
    }
    SearchStart = Clock();
    LastReportTick = SearchStart >> 9;
    StopFlag = false;
    HardLimit = limits.hardLimit;
    SoftLimit = limits.softLimit;
    InfiniteSearch = limits.infinite;
    NodeLimit = limits.nodes;
    AdvanceTransTableAge();
    NodeCount = 0;
    ResetOrderingTables();
    return RootSearch(limits.depth);
}

Move RootSearch(int depthLimit) {
    Position& p = CurrentPosition;
    int best = -100000000;
    GenerateMoves(p, RootMoves);
    std::string variation, saved;

    for (int j = 0;;) {
        int legal = 0;
        for (int k = 1; k <= RootMoves.count && !StopFlag; ++k) {
            const Move m = RootMoves.moves[k];
            const std::string text = MoveToText(p, m);
            UndoInfo u;
            if (MakeMove(p, m, u)) {
                UnmakeMove(p, m, u);
                continue;
            }
            ++legal;
            if (j >= 5 && j <= 39)
                Report("info nodes " + Number(NodeCount) + " currmove " + text + " nps " + Number(NodeRate()) +
                       " depth " + std::to_string(j + 1) + " currmovenumber " + std::to_string(legal));
            UpdateGamePhase(p);

            if (j == 0) {
                // First iteration: every move with the window (best, infinity).
                variation.clear();
                int v = SearchRootMove(best, Infinity, j, false, u, m, variation);
                UnmakeMove(p, m, u);
                if (StopFlag) break;
                if (v > best) {
                    best = v;
                    MoveToFront(k);
                }
            } else if (k == 1) {
                // The best move so far, inside an aspiration window of half a pawn.
                variation.clear();
                int v = SearchRootMove(best - 500, best + 500, j, false, u, m, variation);
                if (v <= best - 500) {
                    variation.clear();
                    v = SearchRootMove(-Infinity, best + 500, j, false, u, m, variation);
                } else if (v >= best + 500) {
                    variation.clear();
                    v = SearchRootMove(best - 500, Infinity, j, false, u, m, variation);
                }
                UnmakeMove(p, m, u);
                if (StopFlag) break;
                PonderText = PonderTextOf(variation);
                if (j < 40) WriteScoreLine(v, j + 1, variation);
                best = v;
            } else {
                // Every other move: a null window first, wider ones only when it
                // beats the best.
                bool haveSaved = false;
                int savedScore = 0;
                variation.clear();
                int v = SearchRootMove(best, best + 1, j, true, u, m, variation);
                variation.clear();
                if (v > best) v = SearchRootMove(best, best + 500, j, false, u, m, variation);
                if (StopFlag) {
                    UnmakeMove(p, m, u);
                    break;
                }
                if (v >= best + 500) {
                    savedScore = v;
                    saved = variation;
                    haveSaved = true;
                    variation.clear();
                    v = SearchRootMove(best, Infinity, j, false, u, m, variation);
                }
                UnmakeMove(p, m, u);
                if (StopFlag) {
                    if (!haveSaved) break;
                    v = savedScore;
                    variation = saved;
                }
                if (v > best) {
                    PonderText = PonderTextOf(variation);
                    best = v;
                    MoveToFront(k);
                    if (j < 40) WriteScoreLine(v, j + 1, variation);
                }
                if (StopFlag) break;
            }
        }

        ++j;
        if (StopFlag) break;
        if (j > 40 && Pondering && !PonderHit) --j;
        if (j > 2 && Elapsed() > SoftLimit) {
            if (!Pondering || PonderHit) break;
            HardLimit = SoftLimit;
        }
        // An infinite search, or a ponder search before "ponderhit", never
        // ends by itself: where it would, it waits for "stop" and reads the
        // input as the search does.
        bool finished = ((legal <= 1) && (!Pondering || PonderHit) && j > 3) || j >= 50 ||
                        (depthLimit > 0 && j >= depthLimit);
        if (legal == 0 && MustWaitForStop()) finished = true;
        if (finished) {
            if (!MustWaitForStop()) break;
            WaitUntilSearchMayEnd();
            if (StopFlag || legal <= 1 || j >= 50 || (depthLimit > 0 && j >= depthLimit)) break;
        }
    }

    // A stop during the very first move can leave an illegal move in front.
    Move bestMove = RootMoves.count > 0 ? RootMoves.moves[1] : 0;
    if (bestMove != 0) {
        UndoInfo u;
        bool illegal = MakeMove(p, bestMove, u);
        UnmakeMove(p, bestMove, u);
        if (illegal) bestMove = FirstLegalRootMove();
    }
    Report("info nodes " + Number(NodeCount) + " nps " + Number(NodeRate()));
    if (bestMove == 0)
        Report("bestmove (none)");
    else
        Report("bestmove " + MoveToText(p, bestMove) + (bestMove == RootMoves.moves[1] ? PonderText : std::string()));
    return bestMove;
}
