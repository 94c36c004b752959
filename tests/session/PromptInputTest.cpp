// SPDX-License-Identifier: GPL-3.0-or-later
// Commands sent during a search take effect within milliseconds: interfaces
// charge the wait for "bestmove" and "readyok" to the engine's clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/uci/EngineProcess.h"

namespace {

bool IsBestMove(const std::string& line) { return line.rfind("bestmove ", 0) == 0 && line != "bestmove (none)"; }

void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

std::string Percentiles(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    char text[160];
    std::snprintf(text, sizeof text, "median %.1f ms, 99th percentile %.1f ms, worst %.1f ms", times[times.size() / 2],
                  times[std::min(times.size() - 1, (times.size() * 99 + 99) / 100 - 1)], times.back());
    return text;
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
    std::vector<double> seen, own;
    EngineProcess e = StartEngineProcess();
    // Start-up first, as interfaces wait for it.
    Send(e, "isready");
    ASSERT_EQ(Last(ReadUntil(e, "readyok")), "readyok");
    for (int i = 0; i < 40; ++i) {
        Send(e, "position startpos moves e2e4");
        Send(e, c.go);
        Pause(static_cast<int>(random() % 300) + (i == 0 ? 0 : 3));
        const AnswerTime t = TimeAnswer(e, std::string(c.line) + "\n", c.answer);
        ASSERT_GE(t.seen, 0) << "no " << c.answer << " after " << c.line;
        ExpectPrompt(t, "try " + std::to_string(i));
        seen.push_back(t.seen);
        own.push_back(t.own);
        if (!c.endsSearch) {
            ASSERT_GE(TimeAnswer(e, "stop\n", "bestmove").seen, 0);
        }
    }
    std::printf("%s, %zu tries: as seen %s; the engine's own %s\n", c.name, seen.size(), Percentiles(seen).c_str(),
                Percentiles(own).c_str());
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
                      Case{"PonderhitPastTheTimeLimit", "go ponder wtime 100 btime 100", "ponderhit", "bestmove",
                           true}),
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
        ExpectPrompt(TimeAnswer(e, "quit\n", "bestmove"), "quit");
        EXPECT_EQ(WaitExit(e, 2000), 0);
    }
}

// Lines that arrive in pieces are taken whole once their LF comes; lines
// that come together are each acted on; the bytes behind a "stop" stay for
// the command loop; any other line waits for the search's end.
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
    ExpectPrompt(TimeAnswer(e, "p\r\nisr", "bestmove"), "the end of a stop line");
    Pause(20);
    SendBytes(e, "eady\n");
    EXPECT_EQ(ReadUntil(e, "readyok", 5000), std::vector<std::string>{"readyok"});

    // Together, in one write: each takes effect, in order.
    Send(e, "go ponder wtime 100 btime 100");
    Pause(100);
    std::vector<std::string> lines;
    ExpectPrompt(TimeAnswer(e, "isready\nponderhit\n", "bestmove", &lines), "isready and ponderhit");
    ASSERT_GE(lines.size(), 2u);
    EXPECT_TRUE(IsBestMove(lines.back()));
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "readyok"), 1);

    // A command other than the four waits for the search's end and is
    // then acted on before what comes after it.
    Send(e, "go infinite");
    Pause(50);
    Send(e, "eval");
    Pause(20);
    Send(e, "stop");
    EXPECT_TRUE(IsBestMove(Last(ReadUntil(e, "bestmove", 5000))));
    Send(e, "isready");
    const std::vector<std::string> after = ReadUntil(e, "readyok", 5000);
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(after[0].rfind("info string eval ", 0), 0u) << after[0];
    Send(e, "quit");
    EXPECT_EQ(WaitExit(e), 0);
}

}  // namespace
