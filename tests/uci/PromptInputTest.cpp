// Commands sent during a search take effect within milliseconds: interfaces
// charge the wait for "bestmove" and "readyok" to the engine's clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <ostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/uci/EngineProcess.h"

namespace {

// Far above the engine's millisecond poll, so that a loaded machine that
// parks a process for a while does not fail the test; far below the half
// second the engine once took.
constexpr long long PromptMs = 50;

bool IsBestMove(const std::string& line) { return line.rfind("bestmove ", 0) == 0 && line != "bestmove (none)"; }

void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Milliseconds from sending line until the first output line that starts
// with answer (-1 when it did not come within 5 s).
long long AnswerTime(EngineProcess& e, const std::string& line, const std::string& answer) {
    const long long start = NowMs();
    Send(e, line);
    std::vector<std::string> lines = ReadUntil(e, answer, 5000);
    if (lines.empty()) return -1;
    if (answer == "bestmove") {
        EXPECT_TRUE(IsBestMove(lines.back())) << lines.back();
    }
    return NowMs() - start;
}

void PrintTimes(const std::string& what, std::vector<long long> times) {
    std::sort(times.begin(), times.end());
    const long long median = times[times.size() / 2];
    const long long p99 = times[std::min(times.size() - 1, (times.size() * 99 + 99) / 100 - 1)];
    std::printf("%s: %zu tries, median %lld ms, 99th percentile %lld ms, worst %lld ms\n", what.c_str(), times.size(),
                median, p99, times.back());
}

struct Case {
    const char* name;
    const char* go;      // the search, on the position after 1. e4
    const char* line;    // sent at a random moment of it
    const char* answer;  // awaited prefix
    bool endsSearch;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class PromptInput : public ::testing::TestWithParam<Case> {};

// Each case many times, at moments from right after "go" to well into the
// search, and on the first search of a process too.
TEST_P(PromptInput, AtRandomMomentsOfALongSearch) {
    const Case& c = GetParam();
    std::mt19937 random(15);
    std::vector<long long> times;
    EngineProcess e = StartEngineProcess();
    // Start-up first, as interfaces wait for it.
    Send(e, "isready");
    ASSERT_EQ(Last(ReadUntil(e, "readyok")), "readyok");
    for (int i = 0; i < 40; ++i) {
        Send(e, "position startpos moves e2e4");
        Send(e, c.go);
        Pause(static_cast<int>(random() % 300) + (i == 0 ? 0 : 3));
        const long long t = AnswerTime(e, c.line, c.answer);
        ASSERT_GE(t, 0) << "no " << c.answer << " after " << c.line;
        EXPECT_LE(t, PromptMs) << "try " << i;
        times.push_back(t);
        if (!c.endsSearch) {
            ASSERT_GE(AnswerTime(e, "stop", "bestmove"), 0);
        }
    }
    PrintTimes(c.name, times);
    Send(e, "quit");
    EXPECT_EQ(WaitExit(e), 0);
}

INSTANTIATE_TEST_SUITE_P(
    DuringASearch, PromptInput,
    ::testing::Values(Case{"StopDuringGoInfinite", "go infinite", "stop", "bestmove", true},
                      Case{"StopDuringGoPonder", "go ponder wtime 60000 btime 60000", "stop", "bestmove", true},
                      Case{"IsreadyDuringGoInfinite", "go infinite", "isready", "readyok", false},
                      Case{"IsreadyDuringGoPonder", "go ponder wtime 60000 btime 60000", "isready", "readyok", false},
                      // Black's 100 ms give a hard limit that has passed by the ponderhit.
                      Case{"PonderhitPastTheTimeLimit", "go ponder wtime 100 btime 100", "ponderhit", "bestmove", true}),
    [](const ::testing::TestParamInfo<Case>& tried) { return std::string(tried.param.name); });

// "quit" during a search: the bestmove and the end of the process follow at once.
TEST(PromptInputSession, QuitDuringASearchEndsTheEngineAtOnce) {
    std::mt19937 random(16);
    for (int i = 0; i < 5; ++i) {
        EngineProcess e = StartEngineProcess();
        Send(e, "isready");
        ASSERT_EQ(Last(ReadUntil(e, "readyok")), "readyok");
        Send(e, "position startpos");
        Send(e, i % 2 == 0 ? "go infinite" : "go ponder wtime 60000 btime 60000");
        Pause(static_cast<int>(random() % 300));
        const long long t = AnswerTime(e, "quit", "bestmove");
        EXPECT_GE(t, 0);
        EXPECT_LE(t, PromptMs);
        EXPECT_EQ(WaitExit(e, 2000), 0);
    }
}

// Lines that arrive in pieces are taken whole once their LF comes; lines
// that come together are each acted on; the bytes behind a "stop" stay for
// the command loop; any other line is dropped.
TEST(PromptInputSession, LinesInPiecesAndTogether) {
    EngineProcess e = StartEngineProcess();
    Send(e, "position startpos");
    Send(e, "go infinite");
    Pause(100);
    SendBytes(e, "st");
    Pause(60);
    SendBytes(e, "o");
    Pause(60);
    EXPECT_TRUE(ReadUntil(e, "bestmove", 100).empty()) << "stopped on a part of a line";
    long long start = NowMs();
    SendBytes(e, "p\r\nisr");
    EXPECT_TRUE(IsBestMove(Last(ReadUntil(e, "bestmove", 5000))));
    EXPECT_LE(NowMs() - start, PromptMs);
    Pause(20);
    SendBytes(e, "eady\n");
    EXPECT_EQ(ReadUntil(e, "readyok", 5000), std::vector<std::string>{"readyok"});

    // Together, in one write: each takes effect, in order.
    Send(e, "go ponder wtime 100 btime 100");
    Pause(100);
    start = NowMs();
    SendBytes(e, "isready\nponderhit\n");
    std::vector<std::string> lines = ReadUntil(e, "bestmove", 5000);
    EXPECT_LE(NowMs() - start, PromptMs);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_TRUE(IsBestMove(lines.back()));
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "readyok"), 1);

    // A command other than the four is dropped during a search.
    Send(e, "go infinite");
    Pause(50);
    Send(e, "eval");
    Pause(20);
    Send(e, "stop");
    EXPECT_TRUE(IsBestMove(Last(ReadUntil(e, "bestmove", 5000))));
    Send(e, "isready");
    EXPECT_EQ(ReadUntil(e, "readyok", 5000), std::vector<std::string>{"readyok"});
    Send(e, "quit");
    EXPECT_EQ(WaitExit(e), 0);
}

}  // namespace
