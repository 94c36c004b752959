// SPDX-License-Identifier: GPL-3.0-or-later
// UCI_LimitStrength and UCI_Elo through the real binary: the node cap of a
// level, node-capped searches that must wait for "ponderhit" or "stop", and
// a limited game that repeats under a seed.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "tests/uci/EngineProcess.h"

namespace {

bool IsBestMove(const std::string& line) { return line.rfind("bestmove ", 0) == 0 && line != "bestmove (none)"; }

// The node count of the line before bestmove ("info nodes N nps R").
long long FinalNodes(const std::vector<std::string>& lines) {
    if (lines.size() < 2 || lines[lines.size() - 2].rfind("info nodes ", 0) != 0) return -1;
    return std::stoll(lines[lines.size() - 2].substr(11));
}

const char* const Italian = "position fen r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4";

void LimitStrength(EngineProcess& e, int elo) {
    Send(e, "setoption name UCI_LimitStrength value true");
    Send(e, "setoption name UCI_Elo value " + std::to_string(elo));
}

// A search on a long clock stops near the level's cap, at most 1.33 times
// its nodes, plus what the quiescence searches below the
// last node add; a go line's smaller node count wins; "false" gives the
// clock's search back.
TEST(StrengthSession, LimitedSearchStaysNearTheLevelsCap) {
    struct Case {
        int elo;
        long long cap;
    };
    const Case cases[] = {{1000, 16}, {1300, 306}, {1500, 2217}, {1700, 8002}};
    constexpr long long Slack = 1000;
    EngineProcess e = StartEngineProcess();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.elo);
        LimitStrength(e, c.elo);
        for (int i = 0; i < 3; ++i) {
            Send(e, Italian);
            Send(e, "go wtime 60000 btime 60000 winc 1000 binc 1000");
            const std::vector<std::string> lines = ReadUntil(e, "bestmove");
            EXPECT_TRUE(IsBestMove(Last(lines))) << Last(lines);
            const long long nodes = FinalNodes(lines);
            EXPECT_GT(nodes, 0);
            EXPECT_LE(nodes, c.cap * 133 / 100 + Slack);
        }
    }
    Send(e, "go nodes 200 wtime 60000 btime 60000");
    std::vector<std::string> lines = ReadUntil(e, "bestmove");
    EXPECT_TRUE(IsBestMove(Last(lines)));
    EXPECT_LE(FinalNodes(lines), 200 + Slack);
    EXPECT_LT(FinalNodes(lines), 30000);

    Send(e, "setoption name UCI_LimitStrength value false");
    Send(e, "go wtime 60000 btime 60000 winc 1000 binc 1000");
    lines = ReadUntil(e, "bestmove");
    EXPECT_TRUE(IsBestMove(Last(lines)));
    EXPECT_GT(FinalNodes(lines), 8002 * 133 / 100 + Slack);
    Send(e, "quit");
    EXPECT_EQ(WaitExit(e), 0);
}

// A ponder search that reaches its node count keeps its result until
// "ponderhit" and then answers at once; "go infinite" with a node count, or
// at a limited strength, waits for "stop". isready is answered meanwhile.
TEST(StrengthSession, NodeCappedPonderAndInfiniteSearchesWait) {
    EngineProcess e = StartEngineProcess();
    Send(e, "position startpos moves e2e4 e7e5");
    Send(e, "go ponder wtime 10000 btime 10000 nodes 3000");
    EXPECT_TRUE(ReadUntil(e, "bestmove", 1200).empty());
    Send(e, "isready");
    EXPECT_EQ(Last(ReadUntil(e, "readyok", 3000)), "readyok");
    long long start = NowMs();
    Send(e, "ponderhit");
    std::vector<std::string> lines = ReadUntil(e, "bestmove", 3000);
    EXPECT_TRUE(IsBestMove(Last(lines))) << Last(lines);
    EXPECT_LE(NowMs() - start, 512 + 400);
    EXPECT_LE(FinalNodes(lines), 3000 + 1000);

    // ponderhit right behind go: the cap ends the search by itself.
    SendBytes(e, "go ponder wtime 10000 btime 10000 nodes 3000\nponderhit\n");
    lines = ReadUntil(e, "bestmove", 3000);
    EXPECT_TRUE(IsBestMove(Last(lines))) << Last(lines);
    EXPECT_LE(FinalNodes(lines), 3000 + 1000);

    for (const char* go : {"go infinite nodes 3000", "go infinite"}) {
        SCOPED_TRACE(go);
        if (std::string(go) == "go infinite") LimitStrength(e, 1200);
        Send(e, go);
        EXPECT_TRUE(ReadUntil(e, "bestmove", 1200).empty());
        Send(e, "isready");
        EXPECT_EQ(Last(ReadUntil(e, "readyok", 3000)), "readyok");
        start = NowMs();
        Send(e, "stop");
        lines = ReadUntil(e, "bestmove", 3000);
        EXPECT_TRUE(IsBestMove(Last(lines))) << Last(lines);
        EXPECT_LE(NowMs() - start, 512 + 400);
        EXPECT_LE(FinalNodes(lines), 3000 + 1000);
    }
    Send(e, "quit");
    EXPECT_EQ(WaitExit(e), 0);
}

// The highest level is full strength: the same search, line for line, as
// without UCI_LimitStrength.
std::string SeededDepthSearch(bool limitStrength) {
    EngineProcess e = StartEngineProcess({"--seed", "5"});
    if (limitStrength) LimitStrength(e, 1900);
    Send(e, "position startpos moves e2e4");
    Send(e, "go depth 9");
    std::string output;
    static const std::regex clockFields(" (nps|time) \\d+");
    static const std::regex progress("^info nodes \\d+$");
    for (const std::string& line : ReadUntil(e, "bestmove")) {
        const std::string kept = std::regex_replace(line, clockFields, "");
        if (!std::regex_match(kept, progress)) output += kept + "\n";
    }
    Send(e, "quit");
    EXPECT_EQ(WaitExit(e), 0);
    return output;
}

TEST(StrengthSession, HighestLevelSearchesAsFullStrength) {
    const std::string full = SeededDepthSearch(false);
    ASSERT_NE(full.find("depth 9"), std::string::npos);
    EXPECT_EQ(SeededDepthSearch(true), full);
}

// Thirty plies of a game at level 1200 on a clock, the engine playing both
// sides: the same seed plays the same moves.
std::vector<std::string> SeededLimitedGame(const std::string& seed) {
    EngineProcess e = StartEngineProcess({"--seed", seed});
    LimitStrength(e, 1200);
    std::string moves;
    std::vector<std::string> played;
    for (int ply = 0; ply < 30; ++ply) {
        Send(e, "position startpos" + (moves.empty() ? std::string() : " moves" + moves));
        Send(e, "go wtime 30000 btime 30000 winc 100 binc 100");
        const std::string best = Last(ReadUntil(e, "bestmove"));
        if (!IsBestMove(best)) break;
        const std::string move = best.substr(9, best.find(' ', 9) - 9);
        played.push_back(move);
        moves += " " + move;
    }
    Send(e, "quit");
    EXPECT_EQ(WaitExit(e), 0);
    return played;
}

TEST(StrengthSession, LimitedGameRepeatsUnderASeed) {
    const std::vector<std::string> first = SeededLimitedGame("11");
    EXPECT_GE(first.size(), 20u);
    EXPECT_EQ(SeededLimitedGame("11"), first);
}

}  // namespace
