// SPDX-License-Identifier: GPL-3.0-or-later
// Limits that users hit and that need code of their own: memory that runs
// out, a game of thousands of moves. The others are cases of cases.txt.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/uci/EngineProcess.h"

namespace {

bool IsBestMove(const std::string& line) { return line.rfind("bestmove ", 0) == 0 && line != "bestmove (none)"; }

// A Hash value the machine cannot give leaves a working engine with its
// previous table; a later value that fits is taken.
TEST(LimitsSession, HashAllocationFailureKeepsTheTable) {
#ifdef TAVRILO_SANITIZED
    GTEST_SKIP() << "the sanitizers need more address space than the limit allows";
#endif
    EngineProcess e = StartEngineProcess({}, true, 320L * 1024 * 1024);
    // Values beyond 512, however large, ask for 512 MB.
    for (const char* value : {"512", "2147483648", "99999999999"}) {
        SCOPED_TRACE(value);
        Send(e, std::string("setoption name Hash value ") + value);
        Send(e, "isready");
        EXPECT_EQ(ReadUntil(e, "readyok"),
                  (std::vector<std::string>{"info string Hash 512 MB not available, keeping 32 MB", "readyok"}));
    }
    Send(e, "position startpos");
    Send(e, "go depth 6");
    EXPECT_TRUE(IsBestMove(Last(ReadUntil(e, "bestmove"))));
    Send(e, "setoption name Hash value 64");
    Send(e, "isready");
    EXPECT_EQ(ReadUntil(e, "readyok"), std::vector<std::string>{"readyok"});
    Send(e, "go depth 6");
    EXPECT_TRUE(IsBestMove(Last(ReadUntil(e, "bestmove"))));
    Send(e, "quit");
    EXPECT_EQ(WaitExit(e), 0);
}

// Five thousand moves of shuffling knights, then a search.
TEST(LimitsSession, ThousandsOfMovesThenASearch) {
    std::string line = "position startpos moves e2e4 e7e5";
    for (int i = 0; i < 1250; ++i) line += " g1f3 g8f6 f3g1 f6g8";
    EngineProcess e = StartEngineProcess();
    Send(e, line);
    Send(e, "go depth 6");
    std::string best = Last(ReadUntil(e, "bestmove", 60000));
    EXPECT_TRUE(IsBestMove(best)) << best;
    Send(e, line + " g1f3");
    Send(e, "go wtime 2000 btime 2000");
    EXPECT_TRUE(IsBestMove(Last(ReadUntil(e, "bestmove", 60000))));
    Send(e, "quit");
    EXPECT_EQ(WaitExit(e), 0);
}

}  // namespace
