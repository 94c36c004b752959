// SPDX-License-Identifier: GPL-3.0-or-later
// The control record of a search: whether to go on, and the limits.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/Clock.h"
#include "search/Limits.h"

// Besides the transposition table, the only state the threads of a search
// share; every thread reads it at every node, so it has a cache line of its
// own. It is written only through the procedures below.
struct alignas(64) SearchControl {
    std::atomic<bool> stop{false};           // the search must return at once
    std::atomic<bool> ponderHit{false};      // "ponderhit" has come
    std::atomic<bool> quitRequested{false};  // "quit" or the end of input came during a search
    bool pondering = false;                  // started by "go ponder"
    bool infinite = false;                   // "go infinite": only "stop" ends it
    std::uint32_t searchStart = 0;
    std::uint32_t softLimit = 0;
    std::atomic<std::uint32_t> hardLimit{0};
    std::uint64_t nodeLimit = 0;                // 0 for none
    std::atomic<bool> nodeLimitReached{false};  // the node limit, not a command, raised the stop flag

    // Sets the record for a search that starts at the given clock time.
    void Begin(const GoLimits& limits, std::uint32_t start) {
        ponderHit = false;
        pondering = limits.ponder;
        searchStart = start;
        stop = false;
        hardLimit = limits.hardLimit;
        softLimit = limits.softLimit;
        infinite = limits.infinite;
        nodeLimit = limits.nodes;
        nodeLimitReached = false;
    }

    // Clears the ponder flags, as in a new engine.
    void ResetPonderFlags() {
        pondering = false;
        ponderHit = false;
    }

    bool StopRequested() const { return stop.load(std::memory_order_relaxed); }
    bool QuitRequested() const { return quitRequested.load(std::memory_order_relaxed); }

    // The search must return at once; quit also asks the engine to end after it.
    void RequestStop() { stop = true; }
    void RequestQuit() {
        quitRequested = true;
        stop = true;
    }
    // "ponderhit" has come: a ponder search becomes a timed search.
    void RequestPonderHit() { ponderHit = true; }
    // The quit request is taken back, for a caller that goes on after it.
    void ClearQuitRequest() { quitRequested = false; }

    // The node limit is reached: the search must return, and it is marked as
    // the cause unless a stop was already asked for.
    void ReachNodeLimit() {
        if (!StopRequested()) nodeLimitReached = true;
        stop.store(true, std::memory_order_relaxed);
    }

    // True while the search may not end by itself: an infinite search, or a
    // ponder search before "ponderhit".
    bool MustWaitForStop() const {
        return infinite || (pondering && !ponderHit.load(std::memory_order_relaxed));
    }

    // Milliseconds since the search started.
    std::uint32_t Elapsed() const { return Clock() - searchStart; }

    // Nodes per second as the reports give it: nodes div (elapsed + 1), times 1000.
    std::uint64_t NodeRate(std::uint64_t nodes) const {
        return nodes / (static_cast<std::uint64_t>(Elapsed()) + 1) * 1000;
    }
};
