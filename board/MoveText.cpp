// SPDX-License-Identifier: GPL-3.0-or-later
#include "board/MoveText.h"

std::string SquareToText(Square s) {
    std::string text(2, ' ');
    // The low three bits are the file and the bits from 4 up the rank, so 116 (0x74) gives "e8".
    text[0] = static_cast<char>('a' + (s & 7));
    text[1] = static_cast<char>('1' + (s >> 4));
    return text;
}

int CastlingRookSquare(const Position& p, Move m) {
    const int from = FromSquare(m), to = ToSquare(m);
    if (const int right = CastlingRightOfMove(m); right != 0) return p.castlingRooks[RightIndex(right)];
    const int piece = p.board[from & 0x7F];
    // Without a right in the move word, a king's two-square step identifies castling: from 4,
    // target 6 gives the rook on 7 (h1), target 2 the one on 0 (a1).
    if (((piece == WhiteKing && from == 4) || (piece == BlackKing && from == 116)) &&
        (to - from == 2 || from - to == 2))
        return to > from ? from + 3 : from - 4;
    return -1;
}

std::string MoveToText(const Position& p, Move m) {
    if (m == 0) return {};
    const int from = FromSquare(m);
    int to = ToSquare(m);
    // Square 0 (a1) is a valid rook square, so only the negative result leaves the king's target
    // in place.
    if (p.kingTakesRook != 0)
        if (const int rook = CastlingRookSquare(p, m); rook >= 0) to = rook;
    std::string text = SquareToText(static_cast<Square>(from)) + SquareToText(static_cast<Square>(to));
    if (IsPromotion(p.board[from & 0x7F], to)) text += 'q';
    return text;
}
