// SPDX-License-Identifier: GPL-3.0-or-later
#include "search/Limits.h"

#include "platform/ReadWrite.h"
#include "search/SearchThread.h"
#include "search/ThreadPool.h"

SearchControl Control;

void BeginSearchControl(const GoLimits& limits, std::uint32_t start) {
    Control.ponderHit = false;
    Control.pondering = limits.ponder;
    Control.searchStart = start;
    Control.lastReportTick = start >> 9;
    Control.stop = false;
    Control.hardLimit = limits.hardLimit;
    Control.softLimit = limits.softLimit;
    Control.infinite = limits.infinite;
    Control.nodeLimit = limits.nodes;
    Control.nodeLimitReached = false;
}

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
        if (limits.depth == 0 && limits.nodes == 0) limits.depth = MateDepthLimit(limits.mate);
    }
    limits.softLimit = t;
    limits.hardLimit = hard;
    return limits;
}

int MateDepthLimit(int mate) { return mate >= 23 ? 50 : 2 * mate + 4; }

void ResetPonderFlags() {
    Control.pondering = false;
    Control.ponderHit = false;
}

void SetQuietSearch(bool quiet) { Control.quiet = quiet; }

void RequestStop() { Control.stop = true; }

void RequestQuit() {
    Control.quitRequested = true;
    Control.stop = true;
}

void RequestPonderHit() { Control.ponderHit = true; }

void ClearQuitRequest() { Control.quitRequested = false; }

std::uint32_t Elapsed() { return Clock() - Control.searchStart; }

std::uint64_t NodeRate(std::uint64_t nodes) { return nodes / (static_cast<std::uint64_t>(Elapsed()) + 1) * 1000; }

bool CheckLimits(const SearchThread& t) {
    // The main thread alone keeps the clock and reads the input; a helper
    // only ends the search once the threads together reach the node limit.
    if (t.index != 0) {
        if (Control.nodeLimit == 0 || TotalNodes(t) < Control.nodeLimit) return false;
        ReachNodeLimit();
        return true;
    }
    std::uint32_t now = Clock();
    if (now - Control.searchStart > Control.hardLimit && (!Control.pondering || Control.ponderHit)) {
        RequestStop();
        return true;
    }
    if (Control.nodeLimit != 0 && TotalNodes(t) >= Control.nodeLimit) {
        ReachNodeLimit();
        return true;
    }
    if (Control.quiet) return false;
    if (now / 512 > Control.lastReportTick) {
        Control.lastReportTick = now / 512;
        if (t.hooks.progress != nullptr) t.hooks.progress(t);
    }
    // A look at the input costs a system call, so there is one per
    // millisecond tick; lines behind a "stop" or "quit" belong to the
    // command loop.
    if (now == Control.lastInputTick || StopRequested()) return false;
    Control.lastInputTick = now;
    return t.hooks.readInput != nullptr && t.hooks.readInput();
}
