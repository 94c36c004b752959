// SPDX-License-Identifier: GPL-3.0-or-later
#include "search/Limits.h"

// Limits come from the clock first; infinite, then move time, then an untimed depth, node count or
// mate overwrite them in that order. A move time therefore wins over infinite. Fields not taken
// from the request stay zero.
GoLimits ComputeGoLimits(const GoRequest& request, const TimeOptions& options) {
    GoLimits limits{};
    limits.ponder = request.ponder;
    limits.infinite = request.infinite;
    limits.depth = request.depth;
    limits.nodes = request.nodes;
    limits.mate = request.mate;

    std::uint32_t m = request.movesToGo > 0 ? request.movesToGo : 60;
    if (m > 60) m = 60;
    const TimeLimits clock = ClockLimits(request.time, request.increment, m, options);
    std::uint32_t t = clock.softLimit, hard = clock.hardLimit;
    if (request.infinite) {
        hard = NoTimeLimit;
        t = NoTimeLimit;
    }
    if (request.moveTime) {
        const TimeLimits moveTime = MoveTimeLimits(request.moveTimeValue, options);
        hard = moveTime.hardLimit;
        t = moveTime.softLimit;
    }
    // A depth, a node count or a mate alone sets no time limit.
    const bool timed = request.clock || request.moveTime || request.infinite;
    if ((limits.depth > 0 || limits.nodes > 0 || limits.mate > 0) && !timed) {
        hard = NoTimeLimit;
        t = NoTimeLimit;
        // Mate 3 alone gets depth 10; a given depth or node count already ends the search.
        if (limits.depth == 0 && limits.nodes == 0) limits.depth = MateDepthLimit(limits.mate);
    }
    limits.softLimit = t;
    limits.hardLimit = hard;
    return limits;
}

// At 23 the formula also gives 50, so the cap adds no jump and large values are never doubled.
int MateDepthLimit(int mate) { return mate >= 23 ? 50 : 2 * mate + 4; }
