// SPDX-License-Identifier: GPL-3.0-or-later
// Searches through the real binary whose checks need code of their own: a
// position made from the engine's own move, node counts within bounds. The
// other searches and the protocol around a running search are cases of
// cases.txt.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "tests/uci/EngineProcess.h"

namespace {

struct SearchResult {
    std::vector<std::string> lines;
    std::string best;
};

SearchResult SearchPosition(EngineProcess& e, const std::string& position, const std::string& go,
                            int timeoutMs = 60000) {
    Send(e, position);
    Send(e, go);
    SearchResult r;
    r.lines = ReadUntil(e, "bestmove", timeoutMs);
    r.best = BestMoveOf(Last(r.lines));
    return r;
}

std::string LastScoreLine(const std::vector<std::string>& lines) {
    for (auto it = lines.rbegin(); it != lines.rend(); ++it)
        if (it->rfind("info score", 0) == 0) return *it;
    return {};
}

TEST(SearchSession, DrawsScoreZero) {
    EngineProcess e = StartEngineProcess();
    // The only move takes the queen and leaves a bare king each.
    SearchResult r = SearchPosition(e, "position fen 7k/8/8/8/8/8/6q1/7K w - - 0 1", "go wtime 100000 btime 100000");
    EXPECT_EQ(r.best, "h1g2");
    EXPECT_NE(LastScoreLine(r.lines).find("score cp 0 depth 4 "), std::string::npos) << LastScoreLine(r.lines);

    // Two queens down, White can only repeat the position of four plies
    // ago: the repetition scores 0, every other move loses. The earlier
    // occurrence is one ply after the last irreversible move (here the
    // position set up), or that very position. Each has an engine of its
    // own, so that no table entry from the other can decide it.
    for (const char* game : {"position fen 7k/2qq2p1/8/8/8/8/8/Q6K w - - 0 1 moves a1b1 h8g8 b1a1 g8h8",
                             "position fen 7k/2qq2p1/8/8/8/8/8/1Q5K b - - 0 1 moves h8g8 b1a1 g8h8"}) {
        SCOPED_TRACE(game);
        EngineProcess fresh = StartEngineProcess();
        r = SearchPosition(fresh, game, "go depth 6");
        EXPECT_EQ(r.best, "a1b1");
        EXPECT_NE(LastScoreLine(r.lines).find("score cp 0 depth 6 "), std::string::npos) << LastScoreLine(r.lines);
        Send(fresh, "quit");
        EXPECT_EQ(WaitExit(fresh), 0);
    }
    r = SearchPosition(e, "position fen 7k/2qq2p1/8/8/8/8/8/Q6K w - - 0 1", "go depth 6");
    EXPECT_EQ(LastScoreLine(r.lines).find("score cp 0 "), std::string::npos) << LastScoreLine(r.lines);

    // Several queen moves stalemate the lone king: a stalemate scores 0, so
    // the engine, a queen up, plays none of them.
    const std::string fen = "position fen 8/8/8/8/8/2q5/8/K6k b - - 0 1";
    r = SearchPosition(e, fen, "go depth 5");
    EXPECT_FALSE(LegalMoves(e, fen + " moves " + r.best).empty()) << r.best;
    EXPECT_TRUE(LegalMoves(e, fen + " moves c3b3").empty());
    Send(e, "quit");
    EXPECT_EQ(WaitExit(e), 0);
}

TEST(SearchSession, DepthAndNodeLimits) {
    EngineProcess e = StartEngineProcess();
    SearchResult r = SearchPosition(e, "position startpos", "go depth 6");
    std::string score = LastScoreLine(r.lines);
    EXPECT_NE(score.find(" depth 6 "), std::string::npos) << score;
    r = SearchPosition(e, "position startpos", "go nodes 20000");
    ASSERT_GE(r.lines.size(), 2u);
    std::smatch m;
    std::string nodesLine = r.lines[r.lines.size() - 2];
    ASSERT_TRUE(std::regex_match(nodesLine, m, std::regex("^info nodes (\\d+) nps \\d+$"))) << nodesLine;
    EXPECT_GE(std::stoull(m[1].str()), 20000u);
    EXPECT_LT(std::stoull(m[1].str()), 2000000u);
    Send(e, "quit");
    EXPECT_EQ(WaitExit(e), 0);
}

}  // namespace
