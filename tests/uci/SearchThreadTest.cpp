// SPDX-License-Identifier: GPL-3.0-or-later
// Search-thread records: nothing one search leaves in its record reaches a
// search on another.
#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "platform/ReadWrite.h"
#include "search/Limits.h"
#include "search/RootSearch.h"
#include "search/SearchThread.h"
#include "search/TransTable.h"
#include "tests/uci/EngineProcess.h"
#include "uci/Engine.h"
#include "uci/GoCommand.h"

namespace {

// The lines of an in-process search, made as the engine makes them.
std::vector<std::string> Collected;

void CollectCurrentMove(const SearchThread& t, int depth, Move move, int number) {
    Collected.push_back(CurrentMoveLine(t, depth, move, number));
}

void CollectBestLine(const SearchThread& t, int depth, const RootMove& best) {
    Collected.push_back(ScoreLine(t, depth, best));
}

// The searches neither write progress lines nor read input.
constexpr InterfaceHooks Collector{CollectCurrentMove, CollectBestLine, nullptr, nullptr, nullptr};

// Runs a position and a go line on the record t, as the go command does, and
// returns the lines the engine would write.
std::vector<std::string> SearchOnRecord(SearchThread& t, const char* position, const char* go) {
    PositionCommand(position);
    Collected.clear();
    const GoLimits limits = ParseGoLine(go, CurrentPosition.sideToMove);
    const Move best = RunSearch(t, CurrentPosition, GameHistory, limits, Clock(), Collector);
    Collected.push_back(NodesLine(t));
    Collected.push_back(BestMoveLine(t, best));
    return Collected;
}

TEST(SearchThreadRecord, AFreshRecordSearchesAsAFreshProcess) {
    const char* const position = "position startpos moves e2e4 e7e5 g1f3 b8c6";
    const char* const go = "go depth 8";

    // The first search of an engine process of its own.
    EngineProcess e = StartEngineProcess({"--seed", "31337"});
    Send(e, position);
    Send(e, go);
    const std::vector<std::string> process = ReadUntil(e, "bestmove", 120000);
    Send(e, "quit");
    EXPECT_EQ(WaitExit(e), 0);
    ASSERT_GT(process.size(), 10u);

    // Here the same keys; the searches neither read input nor write lines.
    StartEngine(31337);
    SetQuietSearch(true);
    // Another record searches an end game to a greater depth, with other
    // killers, history counters, pawn structures and phase; then the table
    // is cleared and a fresh record searches.
    auto other = std::make_unique<SearchThread>();
    const std::vector<std::string> first =
        SearchOnRecord(*other, "position fen 8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", "go depth 10");
    ASSERT_FALSE(first.empty());
    ClearTransTable();
    auto fresh = std::make_unique<SearchThread>();
    const std::vector<std::string> lines = SearchOnRecord(*fresh, position, go);
    SetQuietSearch(false);

    EXPECT_EQ(WithoutClock(lines), WithoutClock(process));
}

}  // namespace
