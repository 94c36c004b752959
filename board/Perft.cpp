#include "board/Perft.h"

#include "board/GenMove.h"

std::uint64_t Perft(Position& p, int depth) {
    if (depth <= 0) return 1;
    MoveList list;
    GenerateMoves(p, list);
    std::uint64_t total = 0;
    for (int i = 1; i <= list.count; ++i) {
        UndoInfo u;
        Move m = list.moves[i];
        if (!MakeMove(p, m, u)) total += depth == 1 ? 1 : Perft(p, depth - 1);
        UnmakeMove(p, m, u);
    }
    return total;
}
