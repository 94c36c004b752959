// SPDX-License-Identifier: GPL-3.0-or-later
// Lines that come during a search are acted on once it has ended, in their
// order, as if they had come then; a strength level plays the same whatever
// Threads says.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "tests/uci/EngineProcess.h"

namespace {

std::vector<std::string> Lines(const std::string& output) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end = output.find("\r\n"); end != std::string::npos; end = output.find("\r\n", start)) {
        lines.push_back(output.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

std::vector<std::string> BestMoves(const std::vector<std::string>& lines) {
    std::vector<std::string> moves;
    for (const std::string& line : lines)
        if (line.rfind("bestmove ", 0) == 0) moves.push_back(BestMoveOf(line));
    return moves;
}

// A command file piped in: every line behind a go counts, the next go
// searches after the one before it, and the options and positions it sets
// count for the searches behind them.
TEST(InputQueueSession, APipedCommandFileLosesNoLine) {
    struct Case {
        const char* input;
        std::vector<std::string> moves;  // "" for any legal move
        const char* after;               // a line that must follow the last bestmove, or ""
    };
    const Case cases[] = {
        {"position startpos\ngo depth 8\nposition startpos moves e2e4\ngo depth 5\n", {"", ""}, ""},
        // "isready" is answered at once, even while lines wait.
        {"position startpos\ngo depth 6\nposition fen 7k/6pp/8/8/8/8/8/R6K w - - 0 1\ngo depth 4\n"
         "position fen 7k/5Q2/6K1/8/8/8/8/8 b - - 0 1\ngo depth 3\nisready\n",
         {"", "a1a8", "(none)"},
         "bestmove (none)"},
        {"position startpos\ngo depth 6\nsetoption name MultiPV value 2\ngo depth 3\neval\n",
         {"", ""},
         "info string eval 0 middlegame"},
        {"position startpos\ngo infinite\nposition startpos moves d2d4\nstop\ngo depth 3\n", {"", ""}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        const SessionResult r = RunSession(c.input);
        EXPECT_EQ(r.status, 0);
        const std::vector<std::string> lines = Lines(r.output);
        const std::vector<std::string> moves = BestMoves(lines);
        ASSERT_EQ(moves.size(), c.moves.size()) << r.output;
        for (std::size_t i = 0; i < moves.size(); ++i) {
            if (!c.moves[i].empty()) {
                EXPECT_EQ(moves[i], c.moves[i]);
            }
        }
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "readyok"),
                  std::string(c.input).find("isready") != std::string::npos ? 1 : 0);
        if (*c.after != 0) {
            ASSERT_FALSE(lines.empty());
            EXPECT_EQ(lines.back(), c.after) << r.output;
        }
    }
    // The MultiPV line held during the first search counts for the second.
    const SessionResult r = RunSession("position startpos\ngo depth 6\nsetoption name MultiPV value 2\ngo depth 3\n");
    EXPECT_NE(r.output.find("info depth 3 multipv 2 "), std::string::npos) << r.output;
}

// The second search of a piped file is the one it would be had its lines
// come after the first bestmove: under a seed, line for line.
TEST(InputQueueSession, HeldLinesActAsIfTheyCameAfterTheSearch) {
    const char* const first = "position startpos moves e2e4\ngo depth 7\n";
    const char* const rest = "position startpos moves e2e4 c7c5\ngo depth 7\n";
    EngineProcess e = StartEngineProcess({"--seed", "99"});
    SendBytes(e, first);
    ReadUntil(e, "bestmove", 60000);
    SendBytes(e, rest);
    const std::vector<std::string> apart = WithoutClock(ReadUntil(e, "bestmove", 60000));
    Send(e, "quit");
    EXPECT_EQ(WaitExit(e), 0);

    const SessionResult together = RunSession(std::string(first) + rest, {"--seed", "99"});
    const std::vector<std::string> lines = Lines(together.output);
    std::size_t firstBest = 0;
    while (firstBest < lines.size() && lines[firstBest].rfind("bestmove", 0) != 0) ++firstBest;
    ASSERT_LT(firstBest, lines.size());
    EXPECT_EQ(WithoutClock(std::vector<std::string>(lines.begin() + static_cast<long>(firstBest) + 1, lines.end())),
              apart);
}

// More than the bound of lines during a search: the engine says once that it
// drops them, stays prompt, and acts on those it kept.
TEST(InputQueueSession, AFloodOfLinesDuringASearchIsBounded) {
    EngineProcess e = StartEngineProcess();
    Send(e, "position startpos");
    Send(e, "go infinite");
    ASSERT_FALSE(ReadUntil(e, "info", 5000).empty());
    const std::string line = "position startpos moves e2e4 e7e5 g1f3 b8c6 f1b5 a7a6 b5a4 g8f6 e1g1 f8e7\n";
    std::string flood;
    while (flood.size() < (std::size_t{3} << 20)) flood += line;
    SendBytes(e, flood);
    Send(e, "isready");
    const std::vector<std::string> during = ReadUntil(e, "readyok", 20000);
    ASSERT_FALSE(during.empty());
    EXPECT_EQ(Last(during), "readyok");
    int notices = 0;
    for (const std::string& l : during)
        if (l.rfind("info string more than 1048576 bytes of commands came during the search", 0) == 0) ++notices;
    EXPECT_EQ(notices, 1);
    Send(e, "stop");
    const std::vector<std::string> end = ReadUntil(e, "bestmove", 5000);
    ASSERT_FALSE(end.empty());
    EXPECT_FALSE(BestMoveOf(Last(end)).empty());
    // The kept position lines run, then the engine answers as always: the
    // position is the one they set.
    Send(e, "go depth 1");
    const std::string best = BestMoveOf(Last(ReadUntil(e, "bestmove", 20000)));
    EXPECT_FALSE(best.empty());
    Send(e, "position startpos moves e2e4 e7e5 g1f3 b8c6 f1b5 a7a6 b5a4 g8f6 e1g1 f8e7");
    const std::vector<std::string> legal = CurrentLegalMoves(e);
    EXPECT_NE(std::find(legal.begin(), legal.end(), best), legal.end()) << best;
    Send(e, "quit");
    EXPECT_EQ(WaitExit(e), 0);
}

// With UCI_LimitStrength a search runs on one thread: with Threads 4 the
// lines and moves are those of Threads 1 under the same seed, with a notice
// once; and every limited search writes a scored line whose first move is
// the bestmove.
TEST(InputQueueSession, AStrengthLevelPlaysAsOnOneThread) {
    const std::vector<std::string> searches = {
        "position startpos moves e2e4 e7e5 g1f3 b8c6 f1c4",
        "go wtime 60000 btime 60000",
        "position startpos moves d2d4 d7d5 c2c4",
        "go wtime 60000 btime 60000 winc 1000 binc 1000",
        "position fen r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4",
        "go movetime 5000"};
    static const std::regex scored(
        "^info score (cp|mate) -?\\d+ depth \\d+ nodes \\d+ nps \\d+ time \\d+ pv (\\S+).*$");
    for (const int elo : {1000, 1200, 1600, 1850}) {
        SCOPED_TRACE(elo);
        std::vector<std::string> outputs[2];
        int notices[2] = {0, 0};
        for (const int threads : {1, 4}) {
            const int k = threads == 1 ? 0 : 1;
            EngineProcess e = StartEngineProcess({"--seed", "2024"});
            Send(e, "setoption name Threads value " + std::to_string(threads));
            Send(e, "setoption name UCI_LimitStrength value true");
            Send(e, "setoption name UCI_Elo value " + std::to_string(elo));
            for (std::size_t i = 0; i < searches.size(); i += 2) {
                Send(e, searches[i]);
                Send(e, searches[i + 1]);
                const std::vector<std::string> lines = ReadUntil(e, "bestmove", 20000);
                ASSERT_FALSE(lines.empty());
                std::string lastPv;
                for (const std::string& line : lines) {
                    std::smatch m;
                    if (std::regex_match(line, m, scored)) lastPv = m[2].str();
                    if (line.rfind("info string UCI_LimitStrength searches on one thread", 0) == 0) {
                        ++notices[k];
                        continue;
                    }
                    outputs[k].push_back(line);
                }
                EXPECT_FALSE(lastPv.empty()) << "no scored line";
                EXPECT_EQ(BestMoveOf(Last(lines)), lastPv);
            }
            Send(e, "quit");
            EXPECT_EQ(WaitExit(e), 0);
        }
        EXPECT_EQ(WithoutClock(outputs[1]), WithoutClock(outputs[0]));
        EXPECT_EQ(notices[0], 0);
        EXPECT_EQ(notices[1], 1);
    }
}

}  // namespace
