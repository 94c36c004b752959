// Time allocation from go lines, score texts and the ponder move.
#include <gtest/gtest.h>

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
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        GoLimits limits = ParseGoLine(c.line, c.side);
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
    EXPECT_EQ(ParseGoLine("go depth 12", 1).depth, 12);
    EXPECT_EQ(ParseGoLine("go nodes 4294967295", 1).nodes, 4294967295u);
    EXPECT_EQ(ParseGoLine("go wtime 100", 1).depth, 0);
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
