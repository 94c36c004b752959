// The Hash and time option parsers and the go-line parser on arbitrary lines.
#include <cstddef>
#include <cstdint>
#include <string>

#include "search/TransTable.h"
#include "uci/Engine.h"
#include "uci/GoCommand.h"

namespace {

void Require(bool condition) {
    if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string line = std::string(TrimLine(std::string_view(reinterpret_cast<const char*>(data), size)));

    const int megabytes = HashOptionMegabytes("setoption name Hash value " + line);
    Require(megabytes >= 32 && megabytes <= 512);
    Require(TransTableSizeForMegabytes(megabytes) == megabytes * 65000 - 150000);

    // The time options stay in their ranges whatever their value text, and
    // the go line is read with what they became.
    TimeSettings = DefaultTimeOptions;
    SetTimeOption("setoption name Move Overhead value " + line);
    SetTimeOption("setoption name slow mover value " + line);
    Require(TimeSettings.moveOverhead <= 5000);
    Require(TimeSettings.slowMover >= 10 && TimeSettings.slowMover <= 1000);

    for (int side : {1, -1}) {
        const std::string go = "go " + line;
        const GoLimits limits = ParseGoLine(go, side, TimeSettings);
        Require(limits.depth >= 0 && limits.depth <= 1000);
        if (limits.infinite) Require(go.substr(0, 11) == "go infinite");
        if (go.find("ponder") == std::string::npos) Require(!limits.ponder);
        ParseGoLine(line, side);
    }
    return 0;
}
