// SPDX-License-Identifier: GPL-3.0-or-later
// Go lines: time allocation, mate depths and searchmoves; score texts and
// the ponder move.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "board/MoveText.h"
#include "uci/Engine.h"
#include "uci/GoCommand.h"

namespace {

TEST(GoLine, TimeAllocation) {
    struct Case {
        const char* line;
        int side;
        std::uint32_t soft;
        std::uint32_t hard;
    };
    const Case cases[] = {
        {"go wtime 300000 btime 1", 1, 3211, 13319},
        {"go wtime 60000 btime 60000 winc 1000 binc 1000", -1, 1200, 4998},
        {"go btime 120000 binc 2000 movestogo 30 wtime 5", -1, 3811, 15295},
        {"go wtime 10000 movestogo 1", 1, 3900, 7220},
        {"go wtime 3000", 1, 8, 35},
        {"go", 1, 0, 0},
        {"go infinite", 1, 1000000000, 1000000000},
        {"go movetime 5000", 1, 4950, 4950},
        {"go movetime 200000", -1, 199000, 199000},
        {"go wtime 300000 movetime 500", 1, 495, 495},
        // Only the side to move's clock counts, and the first occurrence.
        {"go btime 300000", 1, 0, 0},
        {"go wtime 300000 wtime 3000", 1, 3211, 13319},
        // A sign ends the number; more than 60 moves to go count as 60.
        {"go wtime -5000", 1, 0, 0},
        {"go wtime 300000 movestogo 200", 1, 3211, 13319},
        // A depth or node count alone sets no time limit; with a clock the
        // clock still holds.
        {"go depth 8", 1, 1000000000, 1000000000},
        {"go nodes 50000", 1, 1000000000, 1000000000},
        {"go depth 8 wtime 300000", 1, 3211, 13319},
        {"go depth 8 movetime 500", 1, 495, 495},
        {"go mate 3", 1, 1000000000, 1000000000},
        {"go mate 3 movetime 500", 1, 495, 495},
        {"go mate 3 wtime 300000", 1, 3211, 13319},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        GoLimits limits = ParseGoLine(c.line, c.side);
        EXPECT_EQ(limits.softLimit, c.soft);
        EXPECT_EQ(limits.hardLimit, c.hard);
    }
}

// Move Overhead comes off the clock and the move time before anything else;
// Slow Mover scales what the clock gives, up to the clock's reserve (2 s
// less, or half below 4 s), and leaves move times and searches without a
// clock alone.
TEST(GoLine, TimeOptions) {
    struct Case {
        const char* line;
        TimeOptions options;
        std::uint32_t soft;
        std::uint32_t hard;
    };
    const Case cases[] = {
        {"go wtime 1000 btime 1000", {0, 100}, 2, 12},
        {"go wtime 1000 btime 1000", {200, 100}, 2, 9},
        {"go wtime 300000", {5000, 100}, 3155, 13089},
        {"go wtime 150 btime 150", {200, 100}, 0, 0},
        {"go movetime 5000", {200, 100}, 4752, 4752},
        {"go movetime 100", {200, 100}, 0, 0},
        {"go wtime 10000 btime 10000 winc 100 binc 100", {0, 100}, 77, 320},
        {"go wtime 10000 btime 10000 winc 100 binc 100", {0, 300}, 231, 960},
        {"go wtime 10000 btime 10000 winc 100 binc 100", {0, 1000}, 770, 3200},
        {"go wtime 10000 btime 10000 winc 100 binc 100", {0, 10}, 7, 32},
        {"go wtime 3000 movestogo 2", {0, 100}, 400, 689},
        {"go wtime 3000 movestogo 2", {0, 300}, 1200, 1500},
        {"go wtime 3000 movestogo 2", {0, 1000}, 1500, 1500},
        {"go wtime 3000 movestogo 2", {1000, 1000}, 1000, 1000},
        {"go movetime 5000", {0, 300}, 4950, 4950},
        {"go infinite", {200, 300}, 1000000000, 1000000000},
        {"go depth 8", {200, 300}, 1000000000, 1000000000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.line << " overhead " << c.options.moveOverhead << " slow mover "
                                        << c.options.slowMover);
        GoLimits limits = ParseGoLine(c.line, 1, c.options);
        EXPECT_EQ(limits.softLimit, c.soft);
        EXPECT_EQ(limits.hardLimit, c.hard);
    }
}

TEST(GoLine, PonderInfiniteDepthAndNodes) {
    EXPECT_TRUE(ParseGoLine("go ponder wtime 1000", 1).ponder);
    EXPECT_TRUE(ParseGoLine("go wtime 1000 ponder", 1).ponder);
    EXPECT_FALSE(ParseGoLine("go wtime 1000", 1).ponder);
    EXPECT_TRUE(ParseGoLine("go infinite", 1).infinite);
    EXPECT_FALSE(ParseGoLine("go  infinite", 1).infinite);
    // Behind the moves of "searchmoves" the word counts wherever it stands.
    EXPECT_TRUE(ParseGoLine("go searchmoves e2e4 d2d4 infinite", 1).infinite);
    EXPECT_TRUE(ParseGoLine("go depth 9 searchmoves e2e4 wtime 5 infinite", 1).infinite);
    EXPECT_FALSE(ParseGoLine("go searchmoves e2e4 infinitely", 1).infinite);
    EXPECT_FALSE(ParseGoLine("g", 1).infinite);
    EXPECT_EQ(ParseGoLine("go depth 12", 1).depth, 12);
    EXPECT_EQ(ParseGoLine("go nodes 4294967295", 1).nodes, 4294967295u);
    EXPECT_EQ(ParseGoLine("go wtime 100", 1).depth, 0);
}

// A mate alone stops at a depth of its own; any other limit takes over.
TEST(GoLine, MateDepth) {
    struct Case {
        const char* line;
        int mate;
        int depth;
    };
    const Case cases[] = {
        {"go mate 1", 1, 6},
        {"go mate 3", 3, 10},
        {"go mate 22", 22, 48},
        {"go mate 23", 23, 50},
        {"go mate 99999", 1000, 50},
        {"go mate 0", 0, 0},
        {"go mate 2 depth 3", 2, 3},
        {"go mate 2 nodes 5000", 2, 0},
        {"go mate 2 movetime 100", 2, 0},
        {"go infinite mate 2", 2, 0},
        {"go searchmoves e2e4 infinite mate 2", 2, 0},
        {"go mate x", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const GoLimits limits = ParseGoLine(c.line, 1);
        EXPECT_EQ(limits.mate, c.mate);
        EXPECT_EQ(limits.depth, c.depth);
    }
}

// The moves of "searchmoves" up to the next go keyword: legal ones once each
// (a promotion with its letter in either case), the others skipped.
TEST(GoLine, SearchMoves) {
    const auto engine = std::make_unique<Engine>(1);
    struct Case {
        const char* position;
        const char* line;
        std::vector<std::string> moves;  // as the generator orders them
    };
    const Case cases[] = {
        {"position startpos", "go searchmoves e2e4 d2d4", {"d2d4", "e2e4"}},
        {"position startpos", "go depth 5 searchmoves g1f3 zz e2e5 g1f3 e7e5 wtime 1000 b1c3", {"g1f3"}},
        {"position startpos", "go searchmoves a2a3 depth 4 searchmoves h2h3", {"a2a3", "h2h3"}},
        {"position startpos", "go searchmoves e2e4depth 4", {}},
        {"position startpos", "go searchmoves", {}},
        {"position startpos", "go wtime 1000 e2e4", {}},
        {"position startpos", "go searchmoves  e2e4   movetime 100", {"e2e4"}},
        {"position fen 4k3/P7/8/8/8/8/8/4K2R w K - 0 1",
         "go searchmoves a7a8Q e1g1 a7a8n e1e2",
         {"e1g1", "a7a8q", "e1e2"}},
        // A pinned piece's move is no legal move.
        {"position fen 4k3/4r3/8/8/8/8/4N3/4K3 w - - 0 1", "go searchmoves e2c3 e1d1", {"e1d1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        engine->PositionCommand(c.position);
        GoLimits limits = ParseGoLine(c.line, engine->CurrentPosition().sideToMove);
        ReadSearchMoves(c.line, engine->CurrentPosition(), limits);
        std::vector<std::string> moves;
        for (int i = 0; i < limits.searchMoveCount; ++i)
            moves.push_back(MoveToText(engine->CurrentPosition(), limits.searchMoves[i]));
        std::sort(moves.begin(), moves.end());
        std::vector<std::string> expected = c.moves;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(moves, expected);
    }
}

TEST(Reports, ScoreText) {
    struct Case {
        int score;
        const char* text;
    };
    const Case cases[] = {
        {100000, "mate 1"},   {99998, "mate 2"}, {99999, "mate 1"}, {-99999, "mate -1"}, {-99997, "mate -2"},
        {-100000, "mate -1"}, {250, "cp 25"},    {-15, "cp -1"},    {99000, "cp 9900"},  {0, "cp 0"},
    };
    for (const Case& c : cases) EXPECT_EQ(ScoreText(c.score), c.text) << c.score;
}

TEST(Reports, PonderMoveFromVariation) {
    EXPECT_EQ(PonderTextOf(" e7e5 g1f3"), " ponder e7e5");
    EXPECT_EQ(PonderTextOf(" e7e8q d2d1q"), " ponder e7e8q");
    EXPECT_EQ(PonderTextOf(" e7e5"), " ponder e7e5");
    EXPECT_EQ(PonderTextOf(" "), "");
    EXPECT_EQ(PonderTextOf(""), "");
}

}  // namespace
