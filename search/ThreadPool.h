// SPDX-License-Identifier: GPL-3.0-or-later
// The helper threads of a search (Lazy SMP): each runs the root search on a
// record of its own, sharing only the transposition table and the control
// record with the main thread, and writes nothing else another thread reads.
// They live from search to search, asleep between them.
#pragma once

#include <cstdint>

#include "board/BoardUnit.h"
#include "board/GameHistory.h"
#include "search/Limits.h"
#include "search/SearchThread.h"

constexpr int MaxSearchThreads = 256;

// Sets the number of search threads, the main one included, clamped to
// 1..MaxSearchThreads: helper threads are started or ended. Not during a
// search. Returns the number there is now, fewer than asked when the system
// gives no more threads or memory (a build without threads keeps 1).
int SetSearchThreads(int count);

// The number of search threads, the main one included.
int SearchThreadCount();

// Wakes every helper to search root, reached through the game of history,
// beside main until the stop flag rises, over the root moves the limits name;
// their counts start at 0 before this returns. None is woken when the limits
// ask for the main thread alone.
void StartHelpers(const SearchThread& main, const Position& root, const GameHistoryRecord& history,
                  const GoLimits& limits);

// Raises the stop flag, if helpers search, and waits until every one has
// ended its search.
void StopHelpers();

// The nodes searched since the go command by all the threads of the search
// that t takes part in: the main thread and every helper woken for it.
std::uint64_t TotalNodes(const SearchThread& t);
