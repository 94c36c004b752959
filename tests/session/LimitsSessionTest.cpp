// SPDX-License-Identifier: GPL-3.0-or-later
// Limits that users hit: memory, long games, commands at awkward moments.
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

TEST(LimitsSession, LargestHashIsTaken) {
    EngineProcess e = StartEngineProcess();
    Send(e, "setoption name Hash value 512");
    Send(e, "isready");
    EXPECT_EQ(ReadUntil(e, "readyok"), std::vector<std::string>{"readyok"});
    Send(e, "position startpos moves e2e4");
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

// "ponderhit" long after the clock of the go line ran out stops the search
// at once; so does "stop" sent right behind "go".
TEST(LimitsSession, PonderhitAtTheLastMomentAndEarlyStop) {
    EngineProcess e = StartEngineProcess();
    Send(e, "position startpos moves d2d4");
    Send(e, "go ponder wtime 1000 btime 1000");
    EXPECT_TRUE(ReadUntil(e, "bestmove", 1500).empty());
    long long start = NowMs();
    Send(e, "ponderhit");
    EXPECT_TRUE(IsBestMove(Last(ReadUntil(e, "bestmove", 3000))));
    EXPECT_LE(NowMs() - start, 512 + 400);

    Send(e, "position startpos");
    SendBytes(e, "go infinite\nstop\n");
    EXPECT_TRUE(IsBestMove(Last(ReadUntil(e, "bestmove", 3000))));
    Send(e, "isready");
    EXPECT_EQ(Last(ReadUntil(e, "readyok")), "readyok");
    Send(e, "quit");
    EXPECT_EQ(WaitExit(e), 0);
}

// A FEN that the reader fills with dozens of pieces and no kings (found by
// the fuzzer) grows capture trees that run for seconds; the clock and
// "stop" still hold.
TEST(LimitsSession, HugeCaptureTreesKeepTheClock) {
    const std::string position =
        "position fen bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPq - odes 0 1 moves erponder/p1ppqpb1/bn2pnp1/3PN3/"
        "1p2P3/2N2Q1p/PPPBBPPq -0gposition st,rtpo";
    EngineProcess e = StartEngineProcess();
    Send(e, position);
    Send(e, "isready");
    ReadUntil(e, "readyok");
    long long start = NowMs();
    Send(e, "go movetime 500");
    EXPECT_FALSE(Last(ReadUntil(e, "bestmove", 20000)).empty());
    EXPECT_LE(NowMs() - start, 500 + 512 + 400);

    Send(e, "go infinite");
    ReadUntil(e, "info nodes", 3000);
    start = NowMs();
    Send(e, "stop");
    EXPECT_FALSE(Last(ReadUntil(e, "bestmove", 20000)).empty());
    EXPECT_LE(NowMs() - start, 512 + 400);
    Send(e, "quit");
    EXPECT_EQ(WaitExit(e), 0);
}

}  // namespace
