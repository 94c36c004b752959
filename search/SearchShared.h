// SPDX-License-Identifier: GPL-3.0-or-later
// What the threads of a search share: the table, the control record, and
// the records of the threads that take part.
#pragma once

#include <atomic>
#include <cstdint>

#include "search/SearchControl.h"
#include "search/SearchThread.h"
#include "search/Tablebases.h"
#include "search/TransTable.h"

// Owned by a search service; every record of its pool points to it.
struct SearchShared {
    TransTable table;
    SearchControl control;
    // The endgame tables, loaded between searches and read by every thread.
    Tablebases tablebases;
    // The records of the threads that take part in the current (or latest)
    // search, the main thread's first.
    int searching = 1;
    const SearchThread* threads[MaxSearchThreads] = {};

    // The nodes searched since the go command by every thread taking part.
    // Each count only grows during a search, so neither does the sum.
    std::uint64_t TotalNodes() const {
        std::uint64_t total = 0;
        for (int i = 0; i < searching; ++i) total += threads[i]->nodes.load(std::memory_order_relaxed);
        return total;
    }

    // The tablebase probes of the current (or latest) search, summed so.
    std::uint64_t TotalTablebaseHits() const {
        std::uint64_t total = 0;
        for (int i = 0; i < searching; ++i) total += threads[i]->tablebaseHits.load(std::memory_order_relaxed);
        return total;
    }
};

// Whether the search that t takes part in must return at once.
inline bool StopRequested(const SearchThread& t) { return t.shared->control.StopRequested(); }
