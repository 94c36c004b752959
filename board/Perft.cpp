// SPDX-License-Identifier: GPL-3.0-or-later
#include "board/Perft.h"

#include <bit>

#include "board/Attacks.h"
#include "board/MakeMove.h"
#include "board/MoveGen.h"
#include "board/Occupancy.h"
#include "board/Rays.h"

namespace {

// Marks the own piece that stands alone between the king (on bit king) and
// an enemy slider of the given kind (or a queen) along ray direction r.
void MarkPin(const Position& p, std::uint64_t occupied, int king, int r, int side, int enemySlider,
             std::uint64_t& pinned) {
    const int own = FirstOnRay(occupied, r, king);
    if (own < 0 || p.board[SquareOfBit(own)] * side <= 0) return;
    const int beyond = FirstOnRay(occupied, r, own);
    if (beyond < 0) return;
    const int enemy = p.board[SquareOfBit(beyond)];
    if (enemy == enemySlider || enemy == -WhiteQueen * side) pinned |= 1ull << own;
}

// Own pieces that may not leave their line to the king. The piece counts gate
// the lines as they gate the attack tests, so that both agree on every board.
std::uint64_t PinnedPieces(const Position& p, int king, int side) {
    std::uint64_t pinned = 0;
    const bool white = side > 0;
    const int straight = white ? p.blackRooks + p.blackQueens : p.whiteRooks + p.whiteQueens;
    const int diagonal = white ? p.blackBishops + p.blackQueens : p.whiteBishops + p.whiteQueens;
    if (straight == 0 && diagonal == 0) return 0;
    const std::uint64_t occupied = OccupiedSquares(p);
    const int bit = BitOfSquare(king);
    // Ray directions 0..3 step along ranks and files, 4..7 along diagonals.
    if (straight != 0)
        for (int r = 0; r < 4; ++r) MarkPin(p, occupied, bit, r, side, -WhiteRook * side, pinned);
    if (diagonal != 0)
        for (int r = 4; r < 8; ++r) MarkPin(p, occupied, bit, r, side, -WhiteBishop * side, pinned);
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
        if (from != king && (pinned >> BitOfSquare(from) & 1) == 0 && !enPassant) {
            ++count;
            continue;
        }
        UndoInfo u;
        if (!MakeMove(p, m, u)) ++count;
        UnmakeMove(p, m, u);
    }
    return count;
}

namespace {

// True when MakeMove accepts from-to; p is restored.
bool IsLegal(Position& p, int from, int to) {
    UndoInfo u;
    const Move m = MakeMoveWord(from, to);
    const bool illegal = MakeMove(p, m, u);
    UnmakeMove(p, m, u);
    return !illegal;
}

// Squares a slider on bit i reaches along rays first..last: the empty ones
// and the first piece met on each.
std::uint64_t SliderTargets(std::uint64_t occupied, int i, int first, int last) {
    std::uint64_t targets = 0;
    for (int r = first; r <= last; ++r) {
        std::uint64_t ray = RayTables.mask[r][i];
        const int b = FirstOnRay(occupied, r, i);
        if (b >= 0) ray &= ~RayTables.mask[r][b];
        targets |= ray;
    }
    return targets;
}

// Legal moves of a side that is not in check and has no pinned piece: the
// pieces other than the king cannot expose it (en passant aside), so only
// king moves, castling and en passant are made and tested.
template <int Side>
int CountUnpinned(Position& p) {
    const std::uint64_t occupied = OccupiedSquares(p), own = SideSquares(p, Side);
    const std::uint64_t enemy = occupied & ~own;
    const int king = Side > 0 ? p.whiteKing : p.blackKing;
    int count = 0;
    std::uint64_t pawns = 0;
    for (std::uint64_t set = own; set != 0; set &= set - 1) {
        const int i = std::countr_zero(set);
        const int s = SquareOfBit(i);
        switch (p.board[s] * Side) {
            case WhitePawn: pawns |= 1ull << i; break;
            case WhiteKnight: count += CountSquares(LeaperTargets.knight[i] & ~own); break;
            case WhiteBishop: count += CountSquares(SliderTargets(occupied, i, 4, 7) & ~own); break;
            case WhiteRook: count += CountSquares(SliderTargets(occupied, i, 0, 3) & ~own); break;
            case WhiteQueen: count += CountSquares(SliderTargets(occupied, i, 0, 7) & ~own); break;
            case WhiteKing:
                // Only the king the record names is tested; a second one, which
                // only a made-up placement has, cannot expose it.
                for (const int d : KingSteps) {
                    const int t = (s + d) & 0xFF;
                    if (OnBoard(t) && p.board[t] * Side <= 0 && (s != king || IsLegal(p, s, t))) ++count;
                }
                break;
            default: break;
        }
    }

    // Pawns as whole sets: a pawn on its own last rank has no moves, the
    // double step starts from the second rank.
    if (Side > 0) {
        pawns &= ~(0xFFull << 56);
        const std::uint64_t single = (pawns << 8) & ~occupied;
        count += CountSquares(single) + CountSquares(((single & (0xFFull << 16)) << 8) & ~occupied);
        count += CountSquares(((pawns & ~FileA) << 7) & enemy) + CountSquares(((pawns & ~FileH) << 9) & enemy);
    } else {
        pawns &= ~0xFFull;
        const std::uint64_t single = (pawns >> 8) & ~occupied;
        count += CountSquares(single) + CountSquares(((single & (0xFFull << 40)) >> 8) & ~occupied);
        count += CountSquares(((pawns & ~FileA) >> 9) & enemy) + CountSquares(((pawns & ~FileH) >> 7) & enemy);
    }

    if (p.epSquare != 0) {
        for (int d : {17, 15}) {
            const int from = (p.epSquare - d * Side) & 0xFF;
            if (OnBoard(from) && p.board[from] == Side && IsLegal(p, from, p.epSquare)) ++count;
        }
    }

    // Castling as the generator offers it, then tested as every king move
    // (a Chess960 position is counted from its list).
    const int home = Side > 0 ? 4 : 116;
    if (CastlingOffered(p, Side > 0 ? WhiteQueenSide : BlackQueenSide) && IsLegal(p, home, home - 2)) ++count;
    if (CastlingOffered(p, Side > 0 ? WhiteKingSide : BlackKingSide) && IsLegal(p, home, home + 2)) ++count;
    return count;
}

}  // namespace

int CountLeafMoves(Position& p) {
    const int side = p.sideToMove;
    const int king = side > 0 ? p.whiteKing : p.blackKing;
    if (!InCheck(p) && PinnedPieces(p, king, side) == 0 && (p.castling & Chess960Castling) == 0) {
        const int count = side > 0 ? CountUnpinned<1>(p) : CountUnpinned<-1>(p);
        // The list holds at most 255 moves; only a made-up placement comes
        // near, and it is counted from the list itself.
        if (count < 200) return count;
    }
    MoveList list;
    GenerateMoves(p, list);
    return CountLegalMoves(p, list);
}

std::uint64_t Perft(Position& p, int depth) {
    if (depth <= 0) return 1;
    if (depth == 1) return static_cast<std::uint64_t>(CountLeafMoves(p));
    MoveList list;
    GenerateMoves(p, list);
    std::uint64_t total = 0;
    for (int i = 1; i <= list.count; ++i) {
        UndoInfo u;
        Move m = list.moves[i];
        if (!MakeMove(p, m, u)) total += Perft(p, depth - 1);
        UnmakeMove(p, m, u);
    }
    return total;
}
