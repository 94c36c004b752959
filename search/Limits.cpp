#include "search/Limits.h"

#include "platform/ReadWrite.h"
#include "search/SearchThread.h"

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
    // A depth or a node count alone sets no time limit.
    if ((limits.depth > 0 || limits.nodes > 0) && !request.clock && !request.moveTime && !request.infinite) {
        hard = NoTimeLimit;
        t = NoTimeLimit;
    }
    limits.softLimit = t;
    limits.hardLimit = hard;
    return limits;
}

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
    std::uint32_t now = Clock();
    if (now - Control.searchStart > Control.hardLimit && (!Control.pondering || Control.ponderHit)) {
        RequestStop();
        return true;
    }
    if (Control.nodeLimit != 0 && t.nodes >= Control.nodeLimit) {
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
