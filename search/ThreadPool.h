// SPDX-License-Identifier: GPL-3.0-or-later
// The threads of a search service (Lazy SMP): the main thread's record and
// the helper threads, each searching on a record of its own and sharing only
// the service's table and control record. The helpers live from search to
// search, asleep between them.
#pragma once

#include <cstdint>
#include <memory>

#include "board/Board.h"
#include "board/GameHistory.h"
#include "search/Limits.h"
#include "search/SearchShared.h"
#include "search/SearchThread.h"

struct PlatformGate;
struct PlatformThread;

class ThreadPool {
public:
    // A pool of the main thread alone, whose records point to shared and
    // whose main record has the role manager.
    ThreadPool(SearchShared& shared, SearchManager& manager);
    // Ends every helper.
    ~ThreadPool();
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    // Sets the number of search threads, the main one included, clamped to
    // 1..MaxSearchThreads: helper threads are started or ended. Not during a
    // search. Returns the number there is now, fewer than asked when the
    // system gives no more threads or memory (a build without threads keeps
    // 1).
    int SetCount(int count);

    // The number of search threads, the main one included.
    int Count() const { return helperCount_ + 1; }

    // The main thread's record: the thread that calls the search runs on it.
    SearchThread& Main() { return *main_; }
    const SearchThread& Main() const { return *main_; }

    // Wakes every helper to search root, reached through the game of
    // history, beside the main thread until the stop flag rises, over the
    // root moves the limits name; their counts start at 0 before this
    // returns. None is woken when the limits ask for the main thread alone.
    // The shared list of searching records is set either way.
    void StartHelpers(const Position& root, const GameHistoryRecord& history, const GoLimits& limits);

    // Raises the stop flag, if helpers search, and waits until every one has
    // ended its search.
    void StopHelpers();

private:
    struct Helper {
        ThreadPool* pool;
        std::unique_ptr<SearchThread> record;
        PlatformThread* thread;
        std::uint32_t generation;  // the last search it was woken for
    };

    Helper& HelperAt(int i) { return helpers_[static_cast<std::size_t>(i)]; }

    // A helper's life: asleep until a search or its end is asked for.
    static void RunHelper(void* argument);
    // Ends the helpers from index count + 1 on and frees their records.
    void EndHelpersAbove(int count);

    SearchShared& shared_;
    std::unique_ptr<SearchThread> main_;
    std::unique_ptr<Helper[]> helpers_;
    int helperCount_ = 0;

    // What follows is read and written with the gate locked.
    PlatformGate* gate_ = nullptr;
    std::uint32_t generation_ = 0;  // counts the searches the helpers are woken for
    int wanted_ = 0;                // helpers with a higher index end
    int running_ = 0;               // helpers still searching

    // The root the helpers search, written only while they sleep.
    std::unique_ptr<Position> root_;
    std::unique_ptr<GameHistoryRecord> rootHistory_;
    std::unique_ptr<GoLimits> rootLimits_;
};
