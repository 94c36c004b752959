// SPDX-License-Identifier: GPL-3.0-or-later
#include "search/ThreadPool.h"

#include <new>

#include "platform/Threads.h"
#include "search/RootSearch.h"

namespace {

// A helper's search can go as deep as the main thread's, whose stack is the
// system's default for a program (8 MB on Linux, less elsewhere).
constexpr std::size_t HelperStackBytes = std::size_t{16} << 20;

}  // namespace

ThreadPool::ThreadPool(SearchShared& shared, SearchManager& manager)
    : shared_(shared),
      main_(new SearchThread()),
      helpers_(new Helper[MaxSearchThreads - 1]),
      root_(new Position()),
      rootHistory_(new GameHistoryRecord()),
      rootLimits_(new GoLimits()) {
    main_->shared = &shared;
    main_->manager = &manager;
    main_->index = 0;
    // The main record takes slot 0 and index 0; the helper at array place i has index i + 1 and
    // goes into slot i + 1.
    shared_.threads[0] = main_.get();
    shared_.searching = 1;
}

ThreadPool::~ThreadPool() {
    // Every helper must be joined before the gate goes, since each one locks it on its way out.
    EndHelpersAbove(0);
    if (gate_ != nullptr) DestroyGate(gate_);
}

void ThreadPool::RunHelper(void* argument) {
    Helper& h = *static_cast<Helper*>(argument);
    ThreadPool& pool = *h.pool;
    SearchThread& t = *h.record;
    // The gate is held whenever the loop tests its conditions and is released only while waiting
    // or searching.
    LockGate(pool.gate_);
    for (;;) {
        while (h.generation == pool.generation_ && t.index <= pool.wanted_) WaitAtGate(pool.gate_);
        if (t.index > pool.wanted_) break;
        // Noting the number under the lock makes the helper search once per StartHelpers call,
        // then sleep again.
        h.generation = pool.generation_;
        UnlockGate(pool.gate_);
        HelperSearch(t, *pool.root_, *pool.rootHistory_, *pool.rootLimits_);
        LockGate(pool.gate_);
        // The last helper to finish wakes StopHelpers, which waits for running_ to reach 0.
        if (--pool.running_ == 0) WakeGate(pool.gate_);
    }
    UnlockGate(pool.gate_);
}

void ThreadPool::EndHelpersAbove(int count) {
    if (gate_ == nullptr) return;
    LockGate(gate_);
    wanted_ = count;
    WakeGate(gate_);
    UnlockGate(gate_);
    // With three helpers and count 1, places 1 and 2 (indices 2 and 3) exceed wanted_ and end.
    for (int i = count; i < helperCount_; ++i) {
        // The join comes before the reset because the thread uses its Helper and record until it
        // returns.
        JoinThread(HelperAt(i).thread);
        HelperAt(i) = Helper{};
    }
    if (count < helperCount_) helperCount_ = count;
}

int ThreadPool::SetCount(int count) {
    if (count < 1) count = 1;
    if (count > MaxSearchThreads) count = MaxSearchThreads;
    const int helpers = count - 1;
    if (helpers < helperCount_) EndHelpersAbove(helpers);
    if (helpers > helperCount_ && gate_ == nullptr) gate_ = CreateGate();
    if (gate_ == nullptr) return helperCount_ + 1;
    LockGate(gate_);
    // Raised before any thread starts: a new helper whose index exceeds wanted_ would leave its
    // loop at once.
    wanted_ = helpers;
    UnlockGate(gate_);
    while (helperCount_ < helpers) {
        Helper& h = HelperAt(helperCount_);
        h.pool = this;
        h.record.reset(new (std::nothrow) SearchThread());
        if (h.record == nullptr) break;
        h.record->index = helperCount_ + 1;
        h.record->shared = &shared_;
        h.record->manager = nullptr;
        // Starting from the current number puts the new helper to sleep instead of into a search
        // of an old root.
        h.generation = generation_;
        h.thread = StartThread(RunHelper, &h, HelperStackBytes, "tavrilo-helper");
        if (h.thread == nullptr) {
            h = Helper{};
            break;
        }
        ++helperCount_;
    }
    // Those that could not be had are not waited for.
    LockGate(gate_);
    wanted_ = helperCount_;
    UnlockGate(gate_);
    return helperCount_ + 1;
}

void ThreadPool::StartHelpers(const Position& root, const GameHistoryRecord& history, const GoLimits& limits) {
    const int searching = limits.oneThread ? 0 : helperCount_;
    shared_.searching = searching + 1;
    for (int i = 0; i < searching; ++i) shared_.threads[i + 1] = HelperAt(i).record.get();
    if (searching == 0) return;
    *root_ = root;
    *rootHistory_ = history;
    *rootLimits_ = limits;
    for (int i = 0; i < searching; ++i) {
        HelperAt(i).record->nodes.store(0, std::memory_order_relaxed);
        HelperAt(i).record->tablebaseHits.store(0, std::memory_order_relaxed);
    }
    LockGate(gate_);
    // Set under the same lock as the new generation, so no helper can count itself off before the
    // total stands.
    running_ = searching;
    ++generation_;
    WakeGate(gate_);
    UnlockGate(gate_);
}

void ThreadPool::StopHelpers() {
    // This also covers a pool without helpers, whose gate may still be null.
    if (shared_.searching <= 1) return;
    shared_.control.RequestStop();
    LockGate(gate_);
    while (running_ > 0) WaitAtGate(gate_);
    UnlockGate(gate_);
}
