// SPDX-License-Identifier: GPL-3.0-or-later
// The Hash and time option parsers and the go-line parser on arbitrary lines.
#include <cstddef>
#include <cstdint>
#include <string>

#include "board/Board.h"
#include "search/TransTable.h"
#include "uci/Engine.h"
#include "uci/GoCommand.h"
#include "uci/OptionLine.h"

namespace {

void Require(bool condition) {
    if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The rule tables the move generator reads, once.
    static Engine* const session = new Engine(1);
    EngineOptions& options = session->Options();
    const std::string line = std::string(TrimLine(std::string_view(reinterpret_cast<const char*>(data), size)));

    std::int64_t megabytes = 0;
    if (ReadSpinValue(line, 32, 512, megabytes)) {
        Require(megabytes >= 32 && megabytes <= 512);
        const int mb = static_cast<int>(megabytes);
        Require(TransTableSizeForMegabytes(mb) == mb * 65000 - 150000);
    } else {
        Require(megabytes == 0);
    }
    OptionLine option;
    if (ReadOptionLine("setoption name " + line, option))
        Require(!option.hasValue || line.find("value") != std::string::npos);

    // The time options stay in their ranges whatever their value text, and
    // the go line is read with what they became.
    options.moveOverhead = 0;
    options.slowMover = 100;
    session->SetOption("setoption name Move Overhead value " + line);
    session->SetOption("setoption name slow mover value " + line);
    Require(options.moveOverhead >= 0 && options.moveOverhead <= 5000);
    Require(options.slowMover >= 10 && options.slowMover <= 1000);
    const TimeOptions time{static_cast<std::uint32_t>(options.moveOverhead),
                           static_cast<std::uint32_t>(options.slowMover)};

    // So does the level, and the node cap it gives a go line stays within
    // the jitter of the level's cap.
    options.limitStrength = true;
    options.elo = 1500;
    session->SetOption("setoption name UCI_Elo value " + line);
    session->SetOption("setoption name uci_limitstrength value " + line);
    Require(options.elo >= MinimumLevel && options.elo <= MaximumLevel);
    if (options.limitStrength && options.elo < MaximumLevel) {
        GoLimits capped = ParseGoLine("go " + line, 1, time);
        const std::uint64_t asked = capped.nodes;
        ApplyStrengthLimit(capped, StrengthOptions{options.limitStrength, options.elo});
        const double cap = static_cast<double>(LevelNodeCap(options.elo));
        Require(capped.nodes >= 1 && (capped.nodes == asked || static_cast<double>(capped.nodes) <= cap * 1.33 + 1));
    }
    options.limitStrength = false;
    options.elo = MaximumLevel;

    for (int side : {1, -1}) {
        const std::string go = "go " + line;
        GoLimits limits = ParseGoLine(go, side, time);
        ReadSearchMoves(go, StartPosition(), limits);
        Require(limits.searchMoveCount >= 0 && limits.searchMoveCount <= 20);
        Require(limits.mate >= 0 && limits.mate <= 1000);
        Require(limits.depth >= 0 && limits.depth <= 1000);
        if (limits.infinite) {
            const std::size_t list = go.find("searchmoves");
            Require(go.substr(0, 11) == "go infinite" ||
                    (list != std::string::npos && go.find("infinite", list) != std::string::npos));
        }
        if (go.find("ponder") == std::string::npos) Require(!limits.ponder);
        ParseGoLine(line, side);
    }
    return 0;
}
