/*
 * Tests whether one side attacks a square by looking outward from that square for an attacker.
 * Both public tests run from cheap to costly, king table, pawns, knights, then rays, and return at
 * the first hit. The piece counts decide which steps run, so they must match the board: a count
 * wrongly at zero hides an attacker. ReadFEN leaves those counts untouched.
 */
#include "board/CheckUnit.h"

namespace {

// True when the first piece met from bit i along direction r is one of the
// two given codes.
inline bool SliderOnRay(const Position& p, std::uint64_t occupied, int i, int r, int piece1, int piece2) {
    const int b = FirstOnRay(occupied, r, i);
    // A negative bit means the ray holds no piece.
    if (b < 0) return false;
    const int q = p.board[SquareOfBit(b)];
    return q == piece1 || q == piece2;
}

inline bool PieceOn(const Position& p, int s, int piece) {
    // Steps below square 0 go negative; the mask turns -17 into 239, and OnBoard is asked before
    // the board is read.
    int t = s & 0xFF;
    return OnBoard(t) && p.board[t] == piece;
}

}  // namespace

bool AttackedByBlack(const Position& p, Square s) {
    // The 128 keeps the index positive, as the difference can be negative.
    if (KingStepTable[s - p.blackKing + 128]) return true;
    // Black pawns capture downward, so attackers of 36 stand on 53 or 51.
    if (p.blackPawns && (PieceOn(p, s + 17, BlackPawn) || PieceOn(p, s + 15, BlackPawn))) return true;
    if (p.blackKnights) {
        for (int d : {33, -33, 31, -31, 14, -14, 18, -18})
            if (PieceOn(p, s + d, BlackKnight)) return true;
    }
    const bool diagonal = p.blackBishops + p.blackQueens != 0;
    const bool straight = p.blackRooks + p.blackQueens != 0;
    if (!diagonal && !straight) return false;
    // One bit scan per ray finds the first piece on it.
    const std::uint64_t occupied = OccupiedSquares(p);
    const int i = BitOfSquare(s);
    if (diagonal) {
        for (int r = 4; r < 8; ++r)
            if (SliderOnRay(p, occupied, i, r, BlackBishop, BlackQueen)) return true;
    }
    if (straight) {
        for (int r = 0; r < 4; ++r)
            if (SliderOnRay(p, occupied, i, r, BlackRook, BlackQueen)) return true;
    }
    return false;
}

bool AttackedByWhite(const Position& p, Square s) {
    if (KingStepTable[s - p.whiteKing + 128]) return true;
    // Mirrored for White: attackers of 36 stand on 19 or 21.
    if (p.whitePawns && (PieceOn(p, s - 17, WhitePawn) || PieceOn(p, s - 15, WhitePawn))) return true;
    if (p.whiteKnights) {
        for (int d : {33, -33, 31, -31, 14, -14, 18, -18})
            if (PieceOn(p, s + d, WhiteKnight)) return true;
    }
    // Queens count for both ray groups.
    const bool diagonal = p.whiteBishops + p.whiteQueens != 0;
    const bool straight = p.whiteRooks + p.whiteQueens != 0;
    if (!diagonal && !straight) return false;
    // One bit scan per ray finds the first piece on it.
    const std::uint64_t occupied = OccupiedSquares(p);
    const int i = BitOfSquare(s);
    if (diagonal) {
        for (int r = 4; r < 8; ++r)
            if (SliderOnRay(p, occupied, i, r, WhiteBishop, WhiteQueen)) return true;
    }
    if (straight) {
        for (int r = 0; r < 4; ++r)
            if (SliderOnRay(p, occupied, i, r, WhiteRook, WhiteQueen)) return true;
    }
    return false;
}
