// SPDX-License-Identifier: GPL-3.0-or-later
#include "search/ThreadPool.h"

#include <new>

#include "platform/Threads.h"
#include "search/Limits.h"
#include "search/RootSearch.h"

namespace {

// A helper's search can go as deep as the main thread's, whose stack is the
// system's default for a program (8 MB on Linux, less elsewhere).
constexpr std::size_t HelperStackBytes = std::size_t{16} << 20;

struct Helper {
    SearchThread* record;
    PlatformThread* thread;
    std::uint32_t generation;  // the last search it was woken for
};

Helper Helpers[MaxSearchThreads - 1];
int HelperCount = 0;

// What follows is read and written with the gate locked.
PlatformGate* Gate = nullptr;
std::uint32_t Generation = 0;  // counts the searches the helpers are woken for
int Wanted = 0;                // helpers with a higher index end
int Running = 0;               // helpers still searching

// The helpers that take part in the current (or latest) search: all of
// them, or none for a search on the main thread alone.
int Searching = 0;

// The main thread's record and the root the helpers search, written only
// while they sleep.
const SearchThread* Main = nullptr;
Position Root;
GameHistoryRecord RootHistory;
GoLimits RootLimits;

// A helper's life: asleep until a search or its end is asked for.
void RunHelper(void* argument) {
    Helper& h = *static_cast<Helper*>(argument);
    SearchThread& t = *h.record;
    LockGate(Gate);
    for (;;) {
        while (h.generation == Generation && t.index <= Wanted) WaitAtGate(Gate);
        if (t.index > Wanted) break;
        h.generation = Generation;
        UnlockGate(Gate);
        HelperSearch(t, Root, RootHistory, RootLimits);
        LockGate(Gate);
        if (--Running == 0) WakeGate(Gate);
    }
    UnlockGate(Gate);
}

// Ends the helpers from index count + 1 on and frees their records.
void EndHelpersAbove(int count) {
    LockGate(Gate);
    Wanted = count;
    WakeGate(Gate);
    UnlockGate(Gate);
    for (int i = count; i < HelperCount; ++i) {
        JoinThread(Helpers[i].thread);
        delete Helpers[i].record;
        Helpers[i] = Helper{};
    }
    if (count < HelperCount) HelperCount = count;
}

}  // namespace

int SetSearchThreads(int count) {
    if (count < 1) count = 1;
    if (count > MaxSearchThreads) count = MaxSearchThreads;
    const int helpers = count - 1;
    if (helpers < HelperCount) EndHelpersAbove(helpers);
    if (helpers > HelperCount && Gate == nullptr) Gate = CreateGate();
    if (Gate == nullptr) return HelperCount + 1;
    LockGate(Gate);
    Wanted = helpers;
    UnlockGate(Gate);
    while (HelperCount < helpers) {
        Helper& h = Helpers[HelperCount];
        h.record = new (std::nothrow) SearchThread();
        if (h.record == nullptr) break;
        h.record->index = HelperCount + 1;
        h.generation = Generation;
        h.thread = StartThread(RunHelper, &h, HelperStackBytes, "tavrilo-helper");
        if (h.thread == nullptr) {
            delete h.record;
            h = Helper{};
            break;
        }
        ++HelperCount;
    }
    // Those that could not be had are not waited for.
    LockGate(Gate);
    Wanted = HelperCount;
    UnlockGate(Gate);
    return HelperCount + 1;
}

int SearchThreadCount() { return HelperCount + 1; }

void StartHelpers(const SearchThread& main, const Position& root, const GameHistoryRecord& history,
                  const GoLimits& limits) {
    Searching = limits.oneThread ? 0 : HelperCount;
    if (Searching == 0) return;
    Main = &main;
    Root = root;
    RootHistory = history;
    RootLimits = limits;
    for (int i = 0; i < HelperCount; ++i) Helpers[i].record->nodes.store(0, std::memory_order_relaxed);
    LockGate(Gate);
    Running = HelperCount;
    ++Generation;
    WakeGate(Gate);
    UnlockGate(Gate);
}

void StopHelpers() {
    if (Searching == 0) return;
    RequestStop();
    LockGate(Gate);
    while (Running > 0) WaitAtGate(Gate);
    UnlockGate(Gate);
}

std::uint64_t TotalNodes(const SearchThread& t) {
    const SearchThread& main = t.index == 0 ? t : *Main;
    std::uint64_t total = main.nodes.load(std::memory_order_relaxed);
    for (int i = 0; i < Searching; ++i) total += Helpers[i].record->nodes.load(std::memory_order_relaxed);
    return total;
}
