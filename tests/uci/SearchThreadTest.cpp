// SPDX-License-Identifier: GPL-3.0-or-later
// Engine sessions in one process: nothing one session leaves behind (its
// search-thread records, its table, its options) reaches the next, so two
// sessions one after the other search as two fresh processes do.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/uci/EngineProcess.h"
#include "uci/CommandLoop.h"
#include "uci/Engine.h"

namespace {

// The lines a fresh process writes for the commands, up to its bestmove.
std::vector<std::string> ProcessLines(const std::string& seed, const std::vector<std::string>& commands) {
    EngineProcess e = StartEngineProcess({"--seed", seed});
    for (const std::string& c : commands) Send(e, c);
    std::vector<std::string> lines = ReadUntil(e, "bestmove", 120000);
    Send(e, "quit");
    EXPECT_EQ(WaitExit(e), 0);
    return lines;
}

// The lines a session in this process writes for the commands, its input
// shut so that the searches read nothing of the test program's.
std::vector<std::string> SessionLines(Engine& engine, const std::vector<std::string>& commands) {
    const int savedInput = dup(STDIN_FILENO);
    const int nothing = open("/dev/null", O_RDONLY);
    dup2(nothing, STDIN_FILENO);
    close(nothing);
    testing::internal::CaptureStdout();
    for (const std::string& c : commands) ExecuteCommand(engine, c);
    std::istringstream output(testing::internal::GetCapturedStdout());
    dup2(savedInput, STDIN_FILENO);
    close(savedInput);
    std::vector<std::string> lines;
    for (std::string line; std::getline(output, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

TEST(EngineSessions, TwoSessionsInOneProcessSearchAsTwoProcesses) {
    const std::vector<std::string> endgame = {"setoption name MultiPV value 2",
                                              "position fen 8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", "go depth 10"};
    const std::vector<std::string> opening = {"position startpos moves e2e4 e7e5 g1f3 b8c6", "go depth 8"};
    const std::vector<std::string> first = ProcessLines("4242", endgame);
    const std::vector<std::string> second = ProcessLines("31337", opening);
    ASSERT_GT(first.size(), 10u);
    ASSERT_GT(second.size(), 10u);

    // The first session searches with other options, killers, history
    // counters, pawn structures and a fuller table; the second starts after
    // it has gone.
    auto session = std::make_unique<Engine>(4242);
    ASSERT_TRUE(session->Ready());
    EXPECT_EQ(WithoutClock(SessionLines(*session, endgame)), WithoutClock(first));
    session = std::make_unique<Engine>(31337);
    EXPECT_EQ(WithoutClock(SessionLines(*session, opening)), WithoutClock(second));
}

}  // namespace
