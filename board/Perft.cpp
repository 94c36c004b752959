#include "board/Perft.h"

#include "board/CheckUnit.h"
#include "board/GenMove.h"

namespace {

// Bit of a 0x88 square in a 64-square set.
std::uint64_t SquareBit(int s) { return 1ull << ((s & 7) | ((s >> 1) & 0x38)); }

int Step(int s, int d) { return (s + d) & 0xFF; }

// Marks the own piece that stands alone between the king and an enemy slider
// of the given kind (or a queen) along direction d.
void MarkPin(const Position& p, int king, int d, int side, int enemySlider, std::uint64_t& pinned) {
    int t = Step(king, d);
    while (OnBoard(t) && p.board[t] == 0) t = Step(t, d);
    if (!OnBoard(t) || p.board[t] * side <= 0) return;
    const int own = t;
    t = Step(t, d);
    while (OnBoard(t) && p.board[t] == 0) t = Step(t, d);
    if (!OnBoard(t)) return;
    const int enemy = p.board[t];
    if (enemy == enemySlider || enemy == -WhiteQueen * side) pinned |= SquareBit(own);
}

// Own pieces that may not leave their line to the king. The piece counts gate
// the lines as they gate the attack tests, so that both agree on every board.
std::uint64_t PinnedPieces(const Position& p, int king, int side) {
    std::uint64_t pinned = 0;
    const bool white = side > 0;
    const int straight = white ? p.blackRooks + p.blackQueens : p.whiteRooks + p.whiteQueens;
    const int diagonal = white ? p.blackBishops + p.blackQueens : p.whiteBishops + p.whiteQueens;
    if (straight != 0)
        for (int d : {16, -16, 1, -1}) MarkPin(p, king, d, side, -WhiteRook * side, pinned);
    if (diagonal != 0)
        for (int d : {17, -17, 15, -15}) MarkPin(p, king, d, side, -WhiteBishop * side, pinned);
    return pinned;
}

}  // namespace

int CountLegalMoves(Position& p, const MoveList& list) {
    int count = 0;
    const int side = p.sideToMove;
    const int king = side > 0 ? p.whiteKing : p.blackKing;
    // In check nearly every move may be illegal: each is tried.
    const std::uint64_t pinned = InCheck(p) ? ~0ull : PinnedPieces(p, king, side);
    for (int i = 1; i <= list.count; ++i) {
        const Move m = list.moves[i];
        const int from = FromSquare(m);
        // Moving neither the king nor a pinned piece, and taking no pawn en
        // passant (which empties a second square), cannot expose the king.
        const bool enPassant = p.epSquare != 0 && ToSquare(m) == p.epSquare && p.board[from] == side;
        if (from != king && (pinned & SquareBit(from)) == 0 && !enPassant) {
            ++count;
            continue;
        }
        UndoInfo u;
        if (!MakeMove(p, m, u)) ++count;
        UnmakeMove(p, m, u);
    }
    return count;
}

std::uint64_t Perft(Position& p, int depth) {
    if (depth <= 0) return 1;
    MoveList list;
    GenerateMoves(p, list);
    if (depth == 1) return static_cast<std::uint64_t>(CountLegalMoves(p, list));
    std::uint64_t total = 0;
    for (int i = 1; i <= list.count; ++i) {
        UndoInfo u;
        Move m = list.moves[i];
        if (!MakeMove(p, m, u)) total += Perft(p, depth - 1);
        UnmakeMove(p, m, u);
    }
    return total;
}
