// SPDX-License-Identifier: GPL-3.0-or-later
// Searches with several threads through the real binary: the limits, the
// protocol around a running search and the Threads and Hash options between
// searches behave as with one thread; one thread searches as it always has.
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "tests/uci/EngineProcess.h"

namespace {

// Every line a search writes has one of the report forms, and the search
// ends with a legal best move of position.
void ExpectSearchLines(EngineProcess& e, const std::string& position, const std::vector<std::string>& lines) {
    static const std::regex forms[] = {
        std::regex("^info nodes \\d+ nps \\d+$"),
        std::regex("^info nodes \\d+ currmove [a-h][1-8][a-h][1-8]q? nps \\d+ depth \\d+ currmovenumber \\d+$"),
        std::regex("^info score (cp -?\\d+|mate -?\\d+) depth \\d+ nodes \\d+ nps \\d+ time \\d+ pv( "
                   "[a-h][1-8][a-h][1-8]q?)+$"),
        std::regex("^bestmove [a-h][1-8][a-h][1-8]q?( ponder [a-h][1-8][a-h][1-8]q?)?$"),
        std::regex("^readyok$"),
    };
    ASSERT_FALSE(lines.empty());
    for (const std::string& line : lines) {
        bool matched = false;
        for (const std::regex& form : forms) matched = matched || std::regex_match(line, form);
        EXPECT_TRUE(matched) << line;
    }
    const std::vector<std::string> legal = LegalMoves(e, position);
    const std::string best = BestMoveOf(lines.back());
    EXPECT_NE(std::find(legal.begin(), legal.end(), best), legal.end()) << lines.back();
}

// The node count of the line before bestmove.
unsigned long long FinalNodes(const std::vector<std::string>& lines) {
    std::smatch m;
    static const std::regex form("^info nodes (\\d+) nps \\d+$");
    if (lines.size() < 2 || !std::regex_match(lines[lines.size() - 2], m, form)) return 0;
    return std::stoull(m[1].str());
}

// The helper threads of the engine's process, as Linux lists them by name.
int HelpersOf(const EngineProcess& e) {
    const std::string tasks = "/proc/" + std::to_string(e.pid) + "/task/";
    DIR* dir = opendir(tasks.c_str());
    if (dir == nullptr) return -1;
    int count = 0;
    while (const dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        std::ifstream comm(tasks + entry->d_name + "/comm");
        std::string name;
        std::getline(comm, name);
        if (name == "tavrilo-helper") ++count;
    }
    closedir(dir);
    return count;
}

void SetThreads(EngineProcess& e, int threads) {
    Send(e, "setoption name Threads value " + std::to_string(threads));
    Send(e, "isready");
    ASSERT_EQ(Last(ReadUntil(e, "readyok", 10000)), "readyok");
}

const std::string Middlegame = "position fen r1bq1rk1/pppnn1bp/3p2p1/3Pp3/2P1Pp2/2N2P2/PP2BBPP/R2QNRK1 w - - 0 13";

class ThreadsSession : public testing::TestWithParam<int> {};

TEST_P(ThreadsSession, DepthNodesAndClockLimits) {
    EngineProcess e = StartEngineProcess();
    SetThreads(e, GetParam());

    Send(e, Middlegame);
    Send(e, "go depth 9");
    std::vector<std::string> lines = ReadUntil(e, "bestmove", 60000);
    ExpectSearchLines(e, Middlegame, lines);
    int deepest = 0;
    std::smatch m;
    for (const std::string& line : lines)
        if (std::regex_search(line, m, std::regex("^info score \\S+ -?\\d+ depth (\\d+) ")))
            deepest = std::max(deepest, std::stoi(m[1].str()));
    EXPECT_EQ(deepest, 9);

    // The threads together search the node count, and stop soon after it.
    Send(e, "position startpos moves d2d4 g8f6 c2c4");
    Send(e, "go nodes 200000");
    lines = ReadUntil(e, "bestmove", 60000);
    ExpectSearchLines(e, "position startpos moves d2d4 g8f6 c2c4", lines);
    EXPECT_GE(FinalNodes(lines), 200000u);
    EXPECT_LT(FinalNodes(lines), 300000u);

    struct Timed {
        const char* go;
        long long atMostMs;
    };
    // Black's 2 s leave a hard limit of 428 ms.
    for (const Timed& t : {Timed{"go movetime 700", 700 + 512 + 300}, Timed{"go wtime 2000 btime 2000", 2000}}) {
        SCOPED_TRACE(t.go);
        Send(e, Middlegame + " moves a2a3");
        Send(e, "isready");
        ReadUntil(e, "readyok");
        const long long start = NowMs();
        Send(e, t.go);
        lines = ReadUntil(e, "bestmove", 10000);
        EXPECT_LE(NowMs() - start, t.atMostMs);
        ExpectSearchLines(e, Middlegame + " moves a2a3", lines);
    }
    Send(e, "quit");
    EXPECT_EQ(WaitExit(e), 0);
}

TEST_P(ThreadsSession, StopIsreadyPonderhitDuringASearch) {
    EngineProcess e = StartEngineProcess();
    SetThreads(e, GetParam());
    for (const char* go : {"go infinite", "go ponder wtime 1000 btime 1000"}) {
        SCOPED_TRACE(go);
        Send(e, Middlegame);
        Send(e, go);
        ASSERT_FALSE(ReadUntil(e, "info nodes", 5000).empty());
        long long start = NowMs();
        Send(e, "isready");
        std::vector<std::string> lines = ReadUntil(e, "readyok", 3000);
        EXPECT_EQ(Last(lines), "readyok");
        EXPECT_LE(NowMs() - start, 512 + 400);
        for (const std::string& line : lines) EXPECT_EQ(line.rfind("bestmove", 0), std::string::npos) << line;
        start = NowMs();
        Send(e, "stop");
        lines = ReadUntil(e, "bestmove", 3000);
        EXPECT_LE(NowMs() - start, 512 + 400);
        ExpectSearchLines(e, Middlegame, lines);
    }
    // The clock of the ponder search starts at ponderhit: White's 3 s give a
    // hard limit of 35 ms, long past by then.
    Send(e, Middlegame);
    Send(e, "go ponder wtime 3000 btime 3000");
    EXPECT_TRUE(ReadUntil(e, "bestmove", 1500).empty());
    Send(e, "ponderhit");
    std::vector<std::string> lines = ReadUntil(e, "bestmove", 3000);
    ExpectSearchLines(e, Middlegame, lines);
    Send(e, "quit");
    EXPECT_EQ(WaitExit(e), 0);
}

TEST_P(ThreadsSession, QuitAndEndOfInputDuringASearch) {
    for (const bool quit : {true, false}) {
        SCOPED_TRACE(quit ? "quit" : "end of input");
        EngineProcess e = StartEngineProcess();
        SetThreads(e, GetParam());
        Send(e, Middlegame);
        Send(e, "go infinite");
        ASSERT_FALSE(ReadUntil(e, "info nodes", 5000).empty());
        if (quit)
            Send(e, "quit");
        else
            CloseInput(e);
        EXPECT_FALSE(BestMoveOf(Last(ReadUntil(e, "bestmove", 3000))).empty());
        EXPECT_EQ(WaitExit(e, 3000), 0);
    }
    // Right after go, before the helpers have started searching.
    SessionResult r = RunSession("setoption name Threads value " + std::to_string(GetParam()) +
                                 "\nposition startpos\ngo infinite\nstop\nisready\n");
    std::size_t bestmoves = 0;
    for (std::size_t at = r.output.find("bestmove "); at != std::string::npos; at = r.output.find("bestmove ", at + 1))
        ++bestmoves;
    EXPECT_EQ(bestmoves, 1u);
    EXPECT_NE(r.output.find("readyok\r\n"), std::string::npos);
    EXPECT_EQ(r.status, 0);
}

// Threads and Hash lines between searches start and end threads and change
// the table; one that comes during a search counts once it has ended.
TEST_P(ThreadsSession, ThreadsAndHashBetweenSearches) {
    EngineProcess e = StartEngineProcess();
    EXPECT_EQ(HelpersOf(e), 0);
    struct Step {
        const char* line;
        int threads;  // search threads afterwards
    };
    const int n = GetParam();
    const std::string threads = "setoption name Threads value " + std::to_string(n);
    const std::string twice = "setoption name Threads value " + std::to_string(2 * n);
    const Step steps[] = {
        {threads.c_str(), n},
        {"setoption name Hash value 64", n},
        {twice.c_str(), 2 * n},
        {"setoption name Threads value x", 2 * n},
        {"setoption name Threads value", 2 * n},
        {threads.c_str(), n},
        {"setoption name Hash value 32", n},
        {"setoption name Threads value 0", 1},
        {threads.c_str(), n},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.line);
        Send(e, s.line);
        Send(e, "isready");
        ASSERT_EQ(Last(ReadUntil(e, "readyok", 10000)), "readyok");
        EXPECT_EQ(HelpersOf(e), s.threads - 1);
        Send(e, Middlegame);
        Send(e, "go depth 7");
        ExpectSearchLines(e, Middlegame, ReadUntil(e, "bestmove", 60000));
    }
    Send(e, Middlegame);
    Send(e, "go infinite");
    ASSERT_FALSE(ReadUntil(e, "info nodes", 5000).empty());
    Send(e, "setoption name Threads value 1");
    Send(e, "stop");
    ReadUntil(e, "bestmove", 3000);
    Send(e, "isready");
    ReadUntil(e, "readyok");
    // The Threads line that came during the search counts from its end.
    EXPECT_EQ(HelpersOf(e), 0);
    Send(e, "quit");
    EXPECT_EQ(WaitExit(e), 0);
}

INSTANTIATE_TEST_SUITE_P(TwoAndFour, ThreadsSession, testing::Values(2, 4));

// Back at one thread, after searches with four and a cleared table, the
// engine searches exactly as a fresh one with the same keys.
TEST(ThreadsSessionOne, OneThreadAfterSeveralSearchesAsAFreshEngine) {
    const std::string position = "position startpos moves e2e4 c7c5 g1f3 d7d6";
    EngineProcess fresh = StartEngineProcess({"--seed", "4242"});
    Send(fresh, position);
    Send(fresh, "go depth 9");
    const std::vector<std::string> expected = ReadUntil(fresh, "bestmove", 60000);
    Send(fresh, "quit");
    EXPECT_EQ(WaitExit(fresh), 0);
    ASSERT_FALSE(expected.empty());

    EngineProcess e = StartEngineProcess({"--seed", "4242"});
    SetThreads(e, 4);
    Send(e, Middlegame);
    Send(e, "go depth 9");
    ReadUntil(e, "bestmove", 60000);
    SetThreads(e, 1);
    Send(e, "setoption name Hash value 32");
    Send(e, position);
    Send(e, "go depth 9");
    EXPECT_EQ(WithoutClock(ReadUntil(e, "bestmove", 60000)), WithoutClock(expected));
    Send(e, "quit");
    EXPECT_EQ(WaitExit(e), 0);
}

// Where the system gives fewer threads than asked (here the memory for
// their stacks runs out), the engine says how many search, and searches.
TEST(ThreadsSessionOne, FewerThreadsThanAskedAreSaid) {
#ifdef TAVRILO_SANITIZED
    GTEST_SKIP() << "the sanitizers need more address space than the limit allows";
#endif
    EngineProcess e = StartEngineProcess({}, true, 320L * 1024 * 1024);
    Send(e, "setoption name Threads value 256");
    Send(e, "isready");
    const std::vector<std::string> lines = ReadUntil(e, "readyok", 20000);
    ASSERT_EQ(lines.size(), 2u);
    std::smatch m;
    ASSERT_TRUE(std::regex_match(lines[0], m, std::regex("^info string Threads 256 not available, using (\\d+)$")))
        << lines[0];
    const int running = std::stoi(m[1].str());
    EXPECT_GE(running, 1);
    EXPECT_LT(running, 256);
    EXPECT_EQ(HelpersOf(e), running - 1);
    Send(e, Middlegame);
    Send(e, "go depth 7");
    ExpectSearchLines(e, Middlegame, ReadUntil(e, "bestmove", 60000));
    // Fewer threads are had again without a word.
    Send(e, "setoption name Threads value 2");
    Send(e, "isready");
    EXPECT_EQ(ReadUntil(e, "readyok"), std::vector<std::string>{"readyok"});
    EXPECT_EQ(HelpersOf(e), 1);
    Send(e, "quit");
    EXPECT_EQ(WaitExit(e), 0);
}

}  // namespace
