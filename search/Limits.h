// SPDX-License-Identifier: GPL-3.0-or-later
// What a go line asks of a search, and the limits it sets.
#pragma once

#include <cstdint>

#include "board/Board.h"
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
