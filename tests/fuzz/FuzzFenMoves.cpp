// SPDX-License-Identifier: GPL-3.0-or-later
// A FEN text, then move texts: the readers stay inside the board, and after
// every move each generated move is made and taken back exactly.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "board/BoardUnit.h"
#include "board/Fen.h"
#include "board/GameHistory.h"
#include "board/GenMove.h"
#include "board/Perft.h"
#include "eval/Evaluation.h"
#include "tests/fuzz/FuzzChecks.h"
#include "uci/Engine.h"
#include "uci/GoCommand.h"

namespace {

// Set for each input from the FEN alone, before its moves are applied. With a second king of one
// colour it is false, and the byte comparisons after taking moves back are skipped.
bool KingsTrusted = true;

void CheckMoves(Position& p) {
    RequireConsistent(p, KingsTrusted);
    // Perft walks two plies on p itself, so the copy shows whether the nested makes and unmakes
    // also restore it.
    const Position before = p;
    Perft(p, 2);
    Require(!KingsTrusted || std::memcmp(&before, &p, sizeof p) == 0);
    Evaluate(p, IsEndgame(p), MainThread().eval);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static bool started = false;
    if (!started) {
        StartEngine(1);
        started = true;
    }
    std::string text(reinterpret_cast<const char*>(data), size);
    std::size_t end = text.find('\n');
    std::string fen = text.substr(0, end);
    ExecuteCommand("position startpos");
    ReadFEN(CurrentPosition, fen);
    RecordGamePosition(GameHistory, CurrentPosition, false);
    KingsTrusted = AtMostOneKingEach(CurrentPosition);
    CheckMoves(CurrentPosition);
    // Without a line break, end is npos: the substr above took the whole input as the FEN, and no
    // moves follow.
    if (end == std::string::npos) return 0;
    std::size_t pos = end + 1;
    while (pos < text.size()) {
        std::size_t next = text.find(' ', pos);
        if (next == std::string::npos) next = text.size();
        ApplyMoveText(std::string_view(text).substr(pos, next - pos));
        CheckMoves(CurrentPosition);
        Require(GameHistory.ply < HistorySize);
        // Steps over the one space found, so two spaces in a row hand ApplyMoveText an empty text.
        pos = next + 1;
    }
    return 0;
}
