#include "board/CheckUnit.h"

namespace {

// Walks from s along step while squares are empty; true when the first piece
// met is one of the two given codes.
inline bool SliderOnRay(const Position& p, int s, int step, int piece1, int piece2) {
    int t = (s + step) & 0xFF;
    while (OnBoard(t)) {
        int q = p.board[t];
        if (q != 0) return q == piece1 || q == piece2;
        t = (t + step) & 0xFF;
    }
    return false;
}

inline bool PieceOn(const Position& p, int s, int piece) {
    int t = s & 0xFF;
    return OnBoard(t) && p.board[t] == piece;
}

}  // namespace

bool AttackedByBlack(const Position& p, Square s) {
    if (KingStepTable[s - p.blackKing + 128]) return true;
    if (p.blackPawns && (PieceOn(p, s + 17, BlackPawn) || PieceOn(p, s + 15, BlackPawn))) return true;
    if (p.blackKnights) {
        for (int d : {33, -33, 31, -31, 14, -14, 18, -18})
            if (PieceOn(p, s + d, BlackKnight)) return true;
    }
    if (p.blackBishops + p.blackQueens) {
        for (int d : {-17, 17, -15, 15})
            if (SliderOnRay(p, s, d, BlackBishop, BlackQueen)) return true;
    }
    if (p.blackRooks + p.blackQueens) {
        for (int d : {-16, 16, -1, 1})
            if (SliderOnRay(p, s, d, BlackRook, BlackQueen)) return true;
    }
    return false;
}

bool AttackedByWhite(const Position& p, Square s) {
    if (KingStepTable[s - p.whiteKing + 128]) return true;
    if (p.whitePawns && (PieceOn(p, s - 17, WhitePawn) || PieceOn(p, s - 15, WhitePawn))) return true;
    if (p.whiteKnights) {
        for (int d : {33, -33, 31, -31, 14, -14, 18, -18})
            if (PieceOn(p, s + d, WhiteKnight)) return true;
    }
    if (p.whiteBishops + p.whiteQueens) {
        for (int d : {-17, 17, -15, 15})
            if (SliderOnRay(p, s, d, WhiteBishop, WhiteQueen)) return true;
    }
    if (p.whiteRooks + p.whiteQueens) {
        for (int d : {-16, 16, -1, 1})
            if (SliderOnRay(p, s, d, WhiteRook, WhiteQueen)) return true;
    }
    return false;
}
