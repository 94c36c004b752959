// SPDX-License-Identifier: GPL-3.0-or-later
// The control record of a search and the clock check with input polling.
#pragma once

#include <atomic>
#include <cstdint>

#include "search/SearchThread.h"
#include "search/TimeAllocation.h"

// What a go line asks for, before the clock is read.
struct GoLimits {
    std::uint32_t softLimit;  // no new iteration after this many ms
    std::uint32_t hardLimit;  // the search stops after this many ms
    bool ponder;
    bool infinite;
    int depth;            // "depth N": stop after the iteration of depth N; 0 for none
    std::uint64_t nodes;  // "nodes N": stop once N nodes are searched; 0 for none
    int mate;             // "mate N": stop once a line mates in N moves or fewer; 0 for none
    int multiPV;          // the root lines to find (the MultiPV option); 0 counts as 1
    bool oneThread;       // the main thread searches alone, whatever Threads says
    // "searchmoves": the root moves to search, in any order; none for all.
    int searchMoveCount;
    Move searchMoves[256];
};

// The values of a go line that the limits depend on, as the command loop
// reads them.
struct GoRequest {
    bool clock;                   // the side to move's time was given
    std::uint32_t time;           // that time in ms
    std::uint32_t increment;      // the side to move's increment in ms, 0 for none
    std::uint32_t movesToGo;      // 0 for none
    bool moveTime;                // "movetime" was given
    std::uint32_t moveTimeValue;  // its value in ms
    bool infinite;
    bool ponder;
    int depth;            // 0 for none
    std::uint64_t nodes;  // 0 for none
    int mate;             // 0 for none
};

// No limit is ever this many milliseconds away.
constexpr std::uint32_t NoTimeLimit = 1000000000;

// The soft and the hard limit of a request, in ms: a share of the remaining
// time and increment for the moves to go (at most 60), a move time less a
// hundredth (at most a second), none for an infinite search or for a depth,
// node count or mate without a clock or move time. A mate alone stops at a
// depth of its own (MateDepthLimit). Times are unsigned 32-bit values.
// The user's time options (Move Overhead, Slow Mover) adjust the clock's
// limits and the move time; the defaults leave them as described.
GoLimits ComputeGoLimits(const GoRequest& request, const TimeOptions& options = DefaultTimeOptions);

// The depth a "go mate N" search without any other limit stops at: a mate in
// N moves is 2N - 1 plies deep, and the reductions of the search may need a
// few plies more to see it.
int MateDepthLimit(int mate);

// Besides the transposition table, the only state the search threads share.
// Read it freely; it is written only through the procedures below.
// It has a cache line of its own, since every thread reads it at every node.
struct alignas(64) SearchControl {
    std::atomic<bool> stop;           // the search must return at once
    std::atomic<bool> ponderHit;      // "ponderhit" has come
    std::atomic<bool> quitRequested;  // "quit" or the end of input came during a search
    bool pondering;                   // started by "go ponder"
    bool infinite;                    // "go infinite": only "stop" ends it
    bool quiet;                       // no reports and no input polls: the bench's searches
    std::uint32_t searchStart;
    std::uint32_t softLimit;
    std::atomic<std::uint32_t> hardLimit;
    std::uint32_t lastReportTick;  // the 512 ms slot of the latest progress line
    std::uint32_t lastInputTick;   // the clock value of the latest look at the input
    std::uint64_t nodeLimit;       // 0 for none
    std::atomic<bool> nodeLimitReached;  // the node limit, not a command, raised the stop flag
};
extern SearchControl Control;

// Sets the control record for a search that starts at the given clock time.
void BeginSearchControl(const GoLimits& limits, std::uint32_t start);

// Clears the ponder flags, as at start-up.
void ResetPonderFlags();

// Turns reports and input polls off (the bench's searches) or on.
void SetQuietSearch(bool quiet);

// The search must return at once; quit also asks the engine to end after it.
void RequestStop();
void RequestQuit();

// "ponderhit" has come: a ponder search becomes a timed search.
void RequestPonderHit();

// The quit request is taken back, for a caller that goes on after it.
void ClearQuitRequest();

inline bool StopRequested() { return Control.stop.load(std::memory_order_relaxed); }
inline bool QuitRequested() { return Control.quitRequested.load(std::memory_order_relaxed); }

// The node limit is reached: the search must return, and it is marked as
// the cause unless a stop was already asked for.
inline void ReachNodeLimit() {
    if (!StopRequested()) Control.nodeLimitReached = true;
    Control.stop.store(true, std::memory_order_relaxed);
}

// The clock check of a node with depth > 0 on the main thread: raises the
// stop flag past the hard limit or once the threads together have searched
// the node limit; once per 512 ms slot has t's interface write its progress
// line, and once per millisecond tick has it act on the input lines that
// have come. True when the node must return. On a helper's record it checks
// the node limit alone.
bool CheckLimits(const SearchThread& t);

// The check as search nodes make it: the node limit at every call (a
// thread's own nodes alone reaching it suffice), the clock and the input at
// every 16th, since a clock read costs as much as a small node and 16 nodes
// take a few microseconds.
inline bool PollLimits(SearchThread& t) {
    if (Control.nodeLimit != 0 && t.nodes >= Control.nodeLimit) {
        ReachNodeLimit();
        return true;
    }
    return (++t.limitPolls & 15) == 0 && CheckLimits(t);
}

// True while the search may not end by itself: an infinite search, or a
// ponder search before "ponderhit".
inline bool MustWaitForStop() {
    return Control.infinite || (Control.pondering && !Control.ponderHit.load(std::memory_order_relaxed));
}

// Milliseconds since the search started.
std::uint32_t Elapsed();

// Nodes per second as the reports give it: nodes div (elapsed + 1), times 1000.
std::uint64_t NodeRate(std::uint64_t nodes);
