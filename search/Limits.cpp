#include "search/Limits.h"

#include <string>

#include "search/Quiesce.h"
#include "uci/ReadWrite.h"

bool StopFlag = false;
bool Pondering = false;
bool PonderHit = false;
bool InfiniteSearch = false;
bool QuitRequested = false;
std::uint32_t SearchStart = 0;
std::uint32_t SoftLimit = 0;
std::uint32_t HardLimit = 0;
std::uint32_t LastReportTick = 0;
std::uint64_t NodeLimit = 0;
bool QuietSearch = false;
std::uint32_t LimitPolls = 0;

std::uint32_t Elapsed() { return Clock() - SearchStart; }

std::uint64_t NodeRate() { return NodeCount / (static_cast<std::uint64_t>(Elapsed()) + 1) * 1000; }

bool CheckLimits() {
    std::uint32_t t = Clock();
    if (t - SearchStart > HardLimit && (!Pondering || PonderHit)) {
        StopFlag = true;
        return true;
    }
    if (NodeLimit != 0 && NodeCount >= NodeLimit) {
        StopFlag = true;
        return true;
    }
    if (t / 512 <= LastReportTick || QuietSearch) return false;

    LastReportTick = t / 512;
    WriteLine("info nodes " + std::to_string(NodeCount) + " nps " + std::to_string(NodeRate()));
    std::string line = ReadLine();
    if (line == "stop") {
        StopFlag = true;
        return true;
    }
    if (line == "ponderhit") {
        PonderHit = true;
    } else if (line == "isready") {
        // Interfaces wait for this answer during a search too.
        WriteLine("readyok");
    } else if (line == "quit" || (line.empty() && InputEnded() && MustWaitForStop())) {
        // The search ends with its bestmove and the engine after it. A search
        // that ends by itself runs on when the input ends; only one that
        // waits for "stop" is cut short, since no "stop" can come.
        QuitRequested = true;
        StopFlag = true;
        return true;
    }
    return false;
}
