// SPDX-License-Identifier: GPL-3.0-or-later
#include "board/MoveText.h"

std::string SquareToText(Square s) {
    std::string text(2, ' ');
    text[0] = static_cast<char>('a' + (s & 7));
    text[1] = static_cast<char>('1' + (s >> 4));
    return text;
}

std::string MoveToText(const Position& p, Move m) {
    if (m == 0) return {};
    const int from = FromSquare(m), to = ToSquare(m);
    std::string text = SquareToText(static_cast<Square>(from)) + SquareToText(static_cast<Square>(to));
    if (IsPromotion(p.board[from & 0x7F], to)) text += 'q';
    return text;
}
