// SPDX-License-Identifier: GPL-3.0-or-later
#include "uci/GoCommand.h"

#include "board/MakeMove.h"
#include "board/MoveGen.h"
#include "board/MoveText.h"
#include "platform/Clock.h"
#include "platform/ReadWrite.h"
#include "search/RootSearch.h"
#include "search/Search.h"
#include "search/SearchShared.h"
#include "search/StrengthLimit.h"
#include "uci/Engine.h"

namespace {

// Looks for word from the first character behind "go " on and reads the
// decimal number behind it (spaces skipped, digits until any other byte).
bool ReadWord(std::string_view line, std::string_view word, std::uint32_t& value) {
    const std::size_t n = word.size();
    for (std::size_t i = 3; i + n < line.size(); ++i) {
        if (line.compare(i, n, word) != 0) continue;
        std::size_t pos = i + n;
        while (pos < line.size() && line[pos] == ' ') ++pos;
        std::uint32_t v = 0;
        while (pos < line.size() && line[pos] >= '0' && line[pos] <= '9')
            v = v * 10 + static_cast<std::uint32_t>(line[pos++] - '0');
        value = v;
        return true;
    }
    return false;
}

std::string Number(std::uint64_t n) { return std::to_string(n); }

// " tbhits N" for a search whose endgame-table probes found N results; ""
// for one without any.
std::string TablebaseHitsText(const SearchThread& t) {
    const std::uint64_t hits = t.shared->TotalTablebaseHits();
    return hits > 0 ? " tbhits " + Number(hits) : std::string();
}

// The words that begin a go parameter; one ends the moves of "searchmoves".
bool IsGoKeyword(std::string_view word) {
    for (std::string_view keyword : {"wtime", "btime", "winc", "binc", "movestogo", "depth", "nodes", "mate",
                                     "movetime", "infinite", "ponder", "searchmoves"})
        if (word == keyword) return true;
    return false;
}

// The next word of line from pos on, pos moved behind it; "" at the end.
std::string_view NextWord(std::string_view line, std::size_t& pos) {
    if (pos > line.size()) pos = line.size();
    while (pos < line.size() && line[pos] == ' ') ++pos;
    const std::size_t start = pos;
    while (pos < line.size() && line[pos] != ' ') ++pos;
    return line.substr(start, pos - start);
}

// Interfaces put "infinite" behind the moves of "searchmoves" too; there it
// counts as a word of its own wherever it stands.
bool InfiniteAfterSearchMoves(std::string_view line) {
    bool afterSearchMoves = false;
    std::size_t pos = 2;
    for (std::string_view word = NextWord(line, pos); !word.empty(); word = NextWord(line, pos)) {
        if (word == "searchmoves") afterSearchMoves = true;
        if (word == "infinite" && afterSearchMoves) return true;
    }
    return false;
}

// A move text as the engine writes it: the promotion letter may come in
// either case, as in a position command.
bool SameMoveText(std::string_view token, const std::string& text) {
    if (token.size() != text.size()) return false;
    for (std::size_t i = 0; i < token.size(); ++i) {
        const char c =
            i == 4 && token[i] >= 'A' && token[i] <= 'Z' ? static_cast<char>(token[i] - 'A' + 'a') : token[i];
        if (c != text[i]) return false;
    }
    return true;
}

}  // namespace

std::string CurrentMoveLine(const SearchThread& t, int depth, Move move, int number) {
    const std::uint64_t nodes = t.shared->TotalNodes();
    return "info nodes " + Number(nodes) + " currmove " + MoveToText(t.position, move) + " nps " +
           Number(t.shared->control.NodeRate(nodes)) + " depth " + std::to_string(depth) + " currmovenumber " +
           std::to_string(number);
}

std::string ScoreLine(const SearchThread& t, int depth, const RootMove& best) {
    const std::uint64_t nodes = t.shared->TotalNodes();
    return "info score " + ScoreText(best.score) + " depth " + std::to_string(depth) + " nodes " + Number(nodes) +
           " nps " + Number(t.shared->control.NodeRate(nodes)) + " time " + Number(t.shared->control.Elapsed()) +
           TablebaseHitsText(t) + " pv" + RootLineText(t.position, best);
}

std::string MultiPVLine(const SearchThread& t, int rank, const RootMove& r) {
    const std::uint64_t nodes = t.shared->TotalNodes();
    return "info depth " + std::to_string(r.depth) + " multipv " + std::to_string(rank) + " score " +
           ScoreText(r.score) + " nodes " + Number(nodes) + " nps " + Number(t.shared->control.NodeRate(nodes)) +
           " time " + Number(t.shared->control.Elapsed()) + TablebaseHitsText(t) + " pv" + RootLineText(t.position, r);
}

std::string NodesLine(const SearchThread& t) {
    const std::uint64_t nodes = t.shared->TotalNodes();
    return "info nodes " + Number(nodes) + " nps " + Number(t.shared->control.NodeRate(nodes)) + TablebaseHitsText(t);
}

std::string BestMoveLine(const SearchThread& t, Move best) {
    if (best == 0) return "bestmove (none)";
    const RootMove& front = t.rootMoves[0];
    return "bestmove " + MoveToText(t.position, best) +
           (best == front.move ? PonderTextOf(VariationText(t.position, front)) : std::string());
}

GoLimits ParseGoLine(std::string_view line, int sideToMove, const TimeOptions& options) {
    GoRequest request{};
    // "ponder" anywhere from the second character on.
    for (std::size_t i = 1; i + 6 <= line.size(); ++i)
        if (line.compare(i, 6, "ponder") == 0) request.ponder = true;

    std::uint32_t v = 0;
    if (ReadWord(line, sideToMove == 1 ? "wtime" : "btime", v)) {
        request.clock = true;
        request.time = v;
    }
    if (ReadWord(line, "movestogo", v)) request.movesToGo = v;
    if (ReadWord(line, sideToMove == 1 ? "winc" : "binc", v)) request.increment = v;
    request.infinite = line.substr(0, 11) == "go infinite" || InfiniteAfterSearchMoves(line);
    request.moveTime = ReadWord(line, "movetime", v);
    if (request.moveTime) request.moveTimeValue = v;
    std::uint32_t n = 0;
    if (ReadWord(line, "depth", n)) request.depth = static_cast<int>(n > 1000 ? 1000 : n);
    if (ReadWord(line, "nodes", n)) request.nodes = n;
    if (ReadWord(line, "mate", n)) request.mate = static_cast<int>(n > 1000 ? 1000 : n);
    return ComputeGoLimits(request, options);
}

void ReadSearchMoves(std::string_view line, const Position& p, GoLimits& limits) {
    Position root = p;
    MoveList list;
    GenerateMoves(root, list);
    limits.searchMoveCount = 0;
    bool inList = false;
    std::size_t pos = 2;
    for (std::string_view word = NextWord(line, pos); !word.empty(); word = NextWord(line, pos)) {
        if (IsGoKeyword(word)) {
            inList = word == "searchmoves";
            continue;
        }
        if (!inList) continue;
        for (int k = 1; k <= list.count; ++k) {
            const Move m = list.moves[k];
            if (!SameMoveText(word, MoveToText(root, m))) continue;
            UndoInfo u;
            const bool illegal = MakeMove(root, m, u);
            UnmakeMove(root, m, u);
            bool known = false;
            for (int i = 0; i < limits.searchMoveCount; ++i) known = known || limits.searchMoves[i] == m;
            if (!illegal && !known) limits.searchMoves[limits.searchMoveCount++] = m;
        }
    }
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

void Engine::CurrentMove(const SearchThread& t, int depth, Move move, int number) {
    WriteLine(CurrentMoveLine(t, depth, move, number));
}

void Engine::BestLine(const SearchThread& t, int depth, const RootMove& best) {
    WriteLine(ScoreLine(t, depth, best));
    linesWritten_ = true;
}

void Engine::Lines(const SearchThread& t, int count) {
    for (int k = 0; k < count; ++k) WriteLine(MultiPVLine(t, k + 1, t.rootMoves[t.lineOrder[k]]));
    linesWritten_ = linesWritten_ || count > 0;
}

void Engine::Progress(const SearchThread& t) { WriteLine(NodesLine(t)); }

// Acts on every complete line that waits, without waiting for more: "stop",
// "ponderhit", "isready" and "quit" at once; every other line is held for
// the command loop.
bool Engine::ReadInput() {
    SearchControl& control = search_.Control();
    while (TakeWaitingLine(inputLine_)) {
        const std::string_view line = TrimLine(inputLine_);
        if (line == "stop") {
            control.RequestStop();
            return true;
        }
        if (line == "ponderhit") {
            control.RequestPonderHit();
        } else if (line == "isready") {
            // Interfaces wait for this answer during a search too.
            WriteLine("readyok");
        } else if (line == "quit") {
            // The search ends with its bestmove and the engine after it.
            control.RequestQuit();
            return true;
        } else if (!line.empty() && !held_.Hold(line) && !dropNoticeWritten_) {
            // Past the bound a line is lost; the interface hears of it once.
            dropNoticeWritten_ = true;
            WriteLine("info string more than " + std::to_string(HeldLines::CapacityBytes) +
                      " bytes of commands came during the search: the lines from here to its bestmove are dropped");
        }
    }
    // A search that ends by itself runs on when the input ends; only one
    // that waits for "stop" is cut short, since no "stop" can come.
    if (InputEnded() && control.MustWaitForStop()) {
        control.RequestQuit();
        return true;
    }
    return false;
}

Move Engine::Go(std::string_view line) {
    const TimeOptions time{static_cast<std::uint32_t>(options_.moveOverhead),
                           static_cast<std::uint32_t>(options_.slowMover)};
    GoLimits limits = ParseGoLine(line, position_.sideToMove, time);
    ReadSearchMoves(line, position_, limits);
    limits.multiPV = options_.multiPV;
    ApplyStrengthLimit(limits, StrengthOptions{options_.limitStrength, options_.elo});
    // A level is a node budget for one search: on several threads the
    // helpers would spend it, so a limited search runs on the main thread
    // alone and plays as with one thread.
    limits.oneThread = options_.limitStrength;
    if (limits.oneThread && search_.Threads() > 1 && !oneThreadNoticeWritten_ && !quiet_) {
        oneThreadNoticeWritten_ = true;
        WriteLine("info string UCI_LimitStrength searches on one thread, not on the " +
                  std::to_string(search_.Threads()) + " that Threads sets");
    }
    // A ponder search starts from the move the engine expects: the position
    // before it counts as part of the search path.
    if (limits.ponder) --history_.rootIndex;
    held_.Reopen();
    dropNoticeWritten_ = false;
    linesWritten_ = false;
    const Move best = search_.Search(position_, history_, limits, Clock(), quiet_ ? nullptr : this);
    const SearchThread& t = search_.MainThread();
    // A set-up with two kings of a colour can come back with a king square
    // elsewhere; the game goes on from the position as the search left it.
    position_ = t.position;

    if (!quiet_) {
        // A level's node budget can end the search before its first report:
        // the best line of the deepest iteration is then written before the
        // move, so that every limited move comes with a score.
        const RootMove& front = t.rootMoves[0];
        if (limits.oneThread && !linesWritten_ && best != 0 && front.move == best && front.depth > 0)
            WriteLine(ScoreLine(t, front.depth, front));
        WriteLine(NodesLine(t));
        WriteLine(BestMoveLine(t, best));
    }
    return best;
}
