// SPDX-License-Identifier: GPL-3.0-or-later
#include "board/Board.h"

#include <cstring>

namespace {

// The rights of a Chess960Castling position whose king and rook still stand
// where they started, the king on its first rank between the rooks.
int Chess960RightsFromPlacement(const Position& p) {
    int rights = 0;
    // The right bits run 1, 2, 4, 8, so the first two passes are White's and the last two Black's.
    for (int right = 1; right <= 8; right <<= 1) {
        const bool white = right <= WhiteKingSide;
        const int king = white ? p.whiteKing : p.blackKing, rook = p.castlingRooks[RightIndex(right)];
        const int base = white ? 0 : 112;
        // The on-board test comes first because a byte field can hold up to 255, past the 128
        // entries of the board.
        if (!OnBoard(king) || (king & 0x70) != base || p.board[king] != (white ? WhiteKing : BlackKing)) continue;
        if (!OnBoard(rook) || (rook & 0x70) != base || p.board[rook] != (white ? WhiteRook : BlackRook)) continue;
        // Both pieces are on the same rank here, so comparing squares compares files: a king on 5
        // (f1) with its rook on 7 (h1) keeps the king-side right.
        if (KingSideRight(right) ? rook > king : rook < king) rights |= right;
    }
    return rights;
}

}  // namespace

int RightsFromPlacement(const Position& p) {
    if ((p.castling & Chess960Castling) != 0) return Chess960RightsFromPlacement(p);
    // Starts from all four rights and strikes out those the board rules out; a king away from home
    // costs its side both.
    int rights = 15;
    if (p.board[4] != WhiteKing) rights &= ~(WhiteQueenSide | WhiteKingSide);
    if (p.board[116] != BlackKing) rights &= ~(BlackQueenSide | BlackKingSide);
    if (p.board[112] != BlackRook) rights &= ~BlackQueenSide;
    if (p.board[119] != BlackRook) rights &= ~BlackKingSide;
    if (p.board[0] != WhiteRook) rights &= ~WhiteQueenSide;
    if (p.board[7] != WhiteRook) rights &= ~WhiteKingSide;
    return rights;
}

bool PositionIsConsistent(const Position& p) {
    for (int s = 0; s < 128; ++s)
        if (!OnBoard(s) && p.board[s] != 0) return false;
    if (p.sideToMove != 1 && p.sideToMove != -1) return false;
    // 31 is the four right bits plus Chess960Castling; masking with 15 leaves the flag out of the
    // comparison with the placement.
    if (p.castling > 31 || (p.castling & 15 & ~RightsFromPlacement(p)) != 0) return false;
    // The flag is accepted only beside at least one right.
    if (p.castling == Chess960Castling) return false;
    if (p.kingTakesRook > 1) return false;
    // 0 means no en-passant square. With White to move it lies on rank index 5, as e6 does: 84 >>
    // 4 is 5.
    if (p.epSquare != 0 && (!OnBoard(p.epSquare) || (p.epSquare >> 4) != (p.sideToMove == 1 ? 5 : 2))) return false;
    // Must precede the lookups below, which index the board by these squares.
    if (!OnBoard(p.whiteKing) || !OnBoard(p.blackKing)) return false;
    int whiteKings = 0, blackKings = 0;
    for (int s = 0; s < 128; ++s) {
        whiteKings += p.board[s] == WhiteKing;
        blackKings += p.board[s] == BlackKing;
    }
    // Only a lone king is held to its recorded square, so set-ups with no king or several of a
    // colour pass.
    if (whiteKings == 1 && p.board[p.whiteKing] != WhiteKing) return false;
    if (blackKings == 1 && p.board[p.blackKing] != BlackKing) return false;
    return true;
}

Position StartPosition() {
    Position p;
    std::memset(p.board, 0, sizeof p.board);
    static constexpr std::int8_t BackRank[8] = {WhiteRook, WhiteKnight, WhiteBishop, WhiteQueen,
                                                WhiteKing, WhiteBishop, WhiteKnight, WhiteRook};
    for (int f = 0; f < 8; ++f) {
        p.board[f] = BackRank[f];
        p.board[16 + f] = WhitePawn;
        p.board[96 + f] = BlackPawn;
        // Negating a White code gives the same Black piece.
        p.board[112 + f] = static_cast<std::int8_t>(-BackRank[f]);
    }
    p.castling = 15;
    p.epSquare = 0;
    p.sideToMove = 1;
    p.whiteRooks = 2;
    p.blackRooks = 2;
    p.whiteBishops = 2;
    p.blackBishops = 2;
    p.whiteQueens = 1;
    p.blackQueens = 1;
    p.whiteKnights = 2;
    p.blackKnights = 2;
    p.whitePawns = 8;
    p.blackPawns = 8;
    p.whiteKing = 4;
    p.blackKing = 116;
    std::memcpy(p.castlingRooks, StandardCastlingRooks, sizeof p.castlingRooks);
    p.kingTakesRook = 0;
    return p;
}
