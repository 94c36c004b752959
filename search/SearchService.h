// SPDX-License-Identifier: GPL-3.0-or-later
// The search as a service: the transposition table, the control record, the
// main thread's duties and the pool of search threads, owned together.
#pragma once

#include <cstdint>

#include "board/Board.h"
#include "board/GameHistory.h"
#include "search/Limits.h"
#include "search/SearchListener.h"
#include "search/SearchManager.h"
#include "search/SearchShared.h"
#include "search/ThreadPool.h"

class SearchService {
public:
    // A service with one search thread and no table memory yet: AllocateTable
    // gives it one.
    SearchService();
    SearchService(const SearchService&) = delete;
    SearchService& operator=(const SearchService&) = delete;

    // A new table of the given slot count, zeroed; false (the previous table
    // kept, cleared) when the memory cannot be had.
    bool AllocateTable(std::int32_t size) { return shared_.table.Allocate(size); }
    void ClearTable() { shared_.table.Clear(); }
    TransTable& Table() { return shared_.table; }

    // The endgame tables the searches probe; loaded between searches.
    Tablebases& EndgameTables() { return shared_.tablebases; }

    // Search threads, the main one included: see ThreadPool::SetCount.
    int SetThreads(int count) { return pool_.SetCount(count); }
    int Threads() const { return pool_.Count(); }

    // Searches root, reached through the game of history, within limits, for
    // a search that started at the clock time start, reporting to listener
    // (none for a search that reports nothing and reads no input): sets the
    // control record, advances the table's age, starts the main thread's
    // counters and ordering tables afresh and searches on it, with the
    // helpers of the pool beside it until it ends. Returns the best legal
    // root move, 0 when there is none; MainThread().rootMoves holds the
    // lines as MainSearch leaves them.
    Move Search(const Position& root, const GameHistoryRecord& history, const GoLimits& limits, std::uint32_t start,
                SearchListener* listener);

    SearchThread& MainThread() { return pool_.Main(); }
    const SearchThread& MainThread() const { return pool_.Main(); }
    SearchControl& Control() { return shared_.control; }
    const SearchControl& Control() const { return shared_.control; }

    // The nodes searched since the latest go by every thread taking part.
    std::uint64_t TotalNodes() const { return shared_.TotalNodes(); }

private:
    SearchShared shared_;
    SearchManager manager_;
    ThreadPool pool_;
};
