// Search flags and limits, and the clock check with input polling.
#pragma once

#include <cstdint>

#include "search/Quiesce.h"

extern bool StopFlag;         // the search must return at once
extern bool Pondering;        // started by "go ponder"
extern bool PonderHit;        // "ponderhit" has come
extern bool InfiniteSearch;   // "go infinite": only "stop" ends it
extern bool QuitRequested;    // "quit" or the end of input came during a search
extern std::uint32_t SearchStart;
extern std::uint32_t SoftLimit;
extern std::uint32_t HardLimit;
extern std::uint32_t LastReportTick;
extern std::uint64_t NodeLimit;  // "go nodes N"; 0 for none
extern bool QuietSearch;         // no reports and no input polls: the bench's searches

// The clock check of a node with depth > 0: raises StopFlag past the hard
// limit or the node limit; once per 512 ms slot writes the "info nodes"
// line; once per millisecond tick acts on the input lines that have come
// ("stop", "ponderhit", "isready", "quit"; others are dropped). True when
// the node must return.
bool CheckLimits();

// The check as search nodes make it: the node limit at every call, the clock
// and the input at every 16th, since a clock read costs as much as a
// small node and 16 nodes take a few microseconds.
extern std::uint32_t LimitPolls;
inline bool PollLimits() {
    if (NodeLimit != 0 && NodeCount >= NodeLimit) {
        StopFlag = true;
        return true;
    }
    return (++LimitPolls & 15) == 0 && CheckLimits();
}

// True while the search may not end by itself: an infinite search, or a
// ponder search before "ponderhit".
inline bool MustWaitForStop() { return InfiniteSearch || (Pondering && !PonderHit); }

// Milliseconds since SearchStart.
std::uint32_t Elapsed();

// Nodes per second as the reports give it: nodes div (elapsed + 1), times 1000.
std::uint64_t NodeRate();
