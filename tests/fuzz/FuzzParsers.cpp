// The Hash option and go-line parsers on arbitrary lines.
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

    for (int side : {1, -1}) {
        const std::string go = "go " + line;
        const GoLimits limits = ParseGoLine(go, side);
        Require(limits.depth >= 0 && limits.depth <= 1000);
        if (limits.infinite) Require(go.substr(0, 11) == "go infinite");
        if (go.find("ponder") == std::string::npos) Require(!limits.ponder);
        ParseGoLine(line, side);
    }
    return 0;
}
