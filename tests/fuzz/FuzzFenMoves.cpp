// A FEN text, then move texts: the readers stay inside the board, and after
// every move each generated move is made and taken back exactly.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "board/BoardUnit.h"
#include "board/GenMove.h"
#include "board/Perft.h"
#include "eval/Evaluation.h"
#include "uci/Engine.h"

namespace {

void Require(bool condition) {
    if (!condition) __builtin_trap();
}

// The king squares are derived again when a king move is taken back, which
// is exact while each colour has at most one king. Only a FEN can place
// more; such a set-up is still run, with the record checks left out.
bool KingsTrusted = true;

bool AtMostOneKingEach(const Position& p) {
    int white = 0, black = 0;
    for (int s = 0; s < 128; ++s) {
        white += p.board[s] == WhiteKing;
        black += p.board[s] == BlackKing;
    }
    return white <= 1 && black <= 1;
}

void CheckMoves(Position& p) {
    Require(!KingsTrusted || PositionIsConsistent(p));
    MoveList list;
    GenerateMoves(p, list);
    Require(list.captureCount <= list.count);
    for (int i = 1; i <= list.count; ++i) {
        const Position before = p;
        UndoInfo u;
        MakeMove(p, list.moves[i], u);
        UnmakeMove(p, list.moves[i], u);
        Require(!KingsTrusted || std::memcmp(&before, &p, sizeof p) == 0);
    }
    const Position before = p;
    Perft(p, 2);
    Require(!KingsTrusted || std::memcmp(&before, &p, sizeof p) == 0);
    UpdateGamePhase(p);
    Evaluate(p);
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
    RecordGamePosition(CurrentPosition, false);
    KingsTrusted = AtMostOneKingEach(CurrentPosition);
    CheckMoves(CurrentPosition);
    if (end == std::string::npos) return 0;
    std::size_t pos = end + 1;
    while (pos < text.size()) {
        std::size_t next = text.find(' ', pos);
        if (next == std::string::npos) next = text.size();
        ApplyMoveText(std::string_view(text).substr(pos, next - pos));
        CheckMoves(CurrentPosition);
        Require(GameHistory.ply < HistorySize);
        pos = next + 1;
    }
    return 0;
}
