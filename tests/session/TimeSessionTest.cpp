// SPDX-License-Identifier: GPL-3.0-or-later
// Move Overhead and Slow Mover through the real binary: how long a search
// on a given clock takes.
#include <gtest/gtest.h>

#include <string>

#include "tests/uci/EngineProcess.h"

namespace {

// The time from writing the go line to reading its bestmove line.
long long SearchMilliseconds(EngineProcess& e, const std::string& go) {
    const long long start = NowMs();
    Send(e, go);
    const std::string best = Last(ReadUntil(e, "bestmove", 10000));
    EXPECT_EQ(best.rfind("bestmove ", 0), 0u) << best;
    return NowMs() - start;
}

// A margin for the engine's start of search, its last clock check and the
// pipes on a loaded machine.
constexpr long long Slack = 250;

// With 200 ms of overhead a clock of 1000 ms leaves 800 ms; the answer comes
// well inside that, less a 512 ms report slot.
TEST(TimeSession, MoveOverheadAnswersInsideWhatTheClockLeaves) {
    EngineProcess e = StartEngineProcess();
    Send(e, "setoption name Move Overhead value 200");
    Send(e, "position startpos moves e2e4");
    EXPECT_LE(SearchMilliseconds(e, "go wtime 1000 btime 1000"), 800 - 512);
    Send(e, "quit");
    EXPECT_EQ(WaitExit(e), 0);
}

// "go wtime 3000 movestogo 2" gives 400 and 689 ms at Slow Mover 100; at 300
// the soft limit is 1200 ms, and the hard limit is held to the clock's
// reserve of 1500 ms, as it is at 1000.
TEST(TimeSession, SlowMoverUsesMoreTimeWithinTheHardLimit) {
    EngineProcess e = StartEngineProcess();
    Send(e, "position startpos");
    const long long normal = SearchMilliseconds(e, "go wtime 3000 btime 3000 movestogo 2");
    EXPECT_LE(normal, 689 + Slack);
    Send(e, "setoption name slow mover value 300");
    const long long slow = SearchMilliseconds(e, "go wtime 3000 btime 3000 movestogo 2");
    EXPECT_GE(slow, 1200);
    EXPECT_LE(slow, 1500 + Slack);
    EXPECT_GT(slow, normal);
    Send(e, "setoption name Slow Mover value 1000");
    const long long slowest = SearchMilliseconds(e, "go wtime 3000 btime 3000 movestogo 2");
    EXPECT_GE(slowest, 1500);
    EXPECT_LE(slowest, 1500 + Slack);
    Send(e, "quit");
    EXPECT_EQ(WaitExit(e), 0);
}

}  // namespace
