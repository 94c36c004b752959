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

namespace {

// The clock value of the last look at the input: one look per millisecond
// tick, since each costs a system call.
std::uint32_t LastInputTick = 0;
// The line being read, kept so that its room is reused.
std::string InputLine;

// Acts on every complete line that waits, without waiting for more. True
// when the search must end.
bool ReadSearchInput() {
    while (TakeWaitingLine(InputLine)) {
        if (InputLine == "stop") {
            StopFlag = true;
            return true;
        }
        if (InputLine == "ponderhit") {
            PonderHit = true;
        } else if (InputLine == "isready") {
            // Interfaces wait for this answer during a search too.
            WriteLine("readyok");
        } else if (InputLine == "quit") {
            // The search ends with its bestmove and the engine after it.
            QuitRequested = true;
            StopFlag = true;
            return true;
        }
    }
    // A search that ends by itself runs on when the input ends; only one
    // that waits for "stop" is cut short, since no "stop" can come.
    if (InputEnded() && MustWaitForStop()) {
        QuitRequested = true;
        StopFlag = true;
        return true;
    }
    return false;
}

}  // namespace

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
    if (QuietSearch) return false;
    if (t / 512 > LastReportTick) {
        LastReportTick = t / 512;
        WriteLine("info nodes " + std::to_string(NodeCount) + " nps " + std::to_string(NodeRate()));
    }
    // Lines behind a "stop" or "quit" belong to the command loop.
    if (t == LastInputTick || StopFlag) return false;
    LastInputTick = t;
    return ReadSearchInput();
}
