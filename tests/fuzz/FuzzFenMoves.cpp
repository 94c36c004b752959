// SPDX-License-Identifier: GPL-3.0-or-later
// A FEN text, then move texts: the readers stay inside the board, and after
// every move each generated move is made and taken back exactly.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "board/Board.h"
#include "board/Fen.h"
#include "board/GameHistory.h"
#include "board/Perft.h"
#include "eval/Evaluation.h"
#include "tests/fuzz/FuzzChecks.h"
#include "uci/Engine.h"
#include "uci/GoCommand.h"

namespace {

// Set for each input from the FEN alone, before its moves are applied. With a second king of one
// colour it is false, and the byte comparisons after taking moves back are skipped.
bool KingsTrusted = true;

// The session every input runs in.
Engine* Session = nullptr;

void CheckMoves(Position& p) {
    RequireConsistent(p, KingsTrusted);
    const Position before = p;
    Perft(p, 2);
    Require(!KingsTrusted || std::memcmp(&before, &p, sizeof p) == 0);
    Evaluate(p, IsEndgame(p), Session->Search().MainThread().eval);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static bool started = false;
    if (!started) {
        Session = new Engine(1);
        started = true;
    }
    std::string text(reinterpret_cast<const char*>(data), size);
    std::size_t end = text.find('\n');
    // The first line is a FEN; its own move list, if it has one, is not read.
    std::string fen = text.substr(0, end);
    fen = fen.substr(0, fen.find("moves"));
    Session->PositionCommand("position fen " + fen);
    Position p = Session->CurrentPosition();
    KingsTrusted = AtMostOneKingEach(p);
    CheckMoves(p);
    if (end == std::string::npos) return 0;
    std::size_t pos = end + 1;
    while (pos < text.size()) {
        std::size_t next = text.find(' ', pos);
        if (next == std::string::npos) next = text.size();
        Session->ApplyMoveText(std::string_view(text).substr(pos, next - pos));
        p = Session->CurrentPosition();
        CheckMoves(p);
        Require(Session->History().ply < HistorySize);
        pos = next + 1;
    }
    return 0;
}
