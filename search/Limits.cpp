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
}

GoLimits ComputeGoLimits(const GoRequest& request) {
    GoLimits limits{};
    limits.ponder = request.ponder;
    limits.infinite = request.infinite;
    limits.depth = request.depth;
    limits.nodes = request.nodes;

    std::uint32_t t = request.time, m = request.movesToGo > 0 ? request.movesToGo : 60;
    const std::uint32_t inc = request.increment;
    if (m > 60) m = 60;
    t = t > 4000 ? t - 2000 : t / 2;
    std::uint32_t hard = ((inc * m + t - inc) * 3) / (m + 2);
    if (hard > t) hard = t;
    const std::uint32_t x = ((inc * m + t - inc) * 2) / (m * 3);
    t = x < t / 2 ? x : t / 2;
    t = t > 200 ? t - 100 : t / 2;
    hard = hard > 800 ? hard - 400 : hard / 2;
    hard -= hard / 20;
    if (request.infinite) {
        hard = NoTimeLimit;
        t = NoTimeLimit;
    }
    if (request.moveTime) {
        const std::uint32_t v = request.moveTimeValue;
        const std::uint32_t cut = v / 100 < 1000 ? v / 100 : 1000;
        hard = v - cut;
        t = hard;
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
    // The main thread alone keeps the clock and reads the input; a helper
    // only ends the search once the threads together reach the node limit.
    if (t.index != 0) {
        if (Control.nodeLimit == 0 || TotalNodes(t) < Control.nodeLimit) return false;
        RequestStop();
        return true;
    }
    std::uint32_t now = Clock();
    if (now - Control.searchStart > Control.hardLimit && (!Control.pondering || Control.ponderHit)) {
        RequestStop();
        return true;
    }
    if (Control.nodeLimit != 0 && TotalNodes(t) >= Control.nodeLimit) {
        RequestStop();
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
