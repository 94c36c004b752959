// SPDX-License-Identifier: GPL-3.0-or-later
#include "board/Fen.h"

#include <cstring>

namespace {

bool IsSpace(char c) { return c == ' '; }

// Returns the next space-delimited word of text at or after pos and moves
// pos behind it; an empty view at the end of the text.
std::string_view NextField(std::string_view text, std::size_t& pos) {
    while (pos < text.size() && IsSpace(text[pos])) ++pos;
    std::size_t start = pos;
    while (pos < text.size() && !IsSpace(text[pos])) ++pos;
    return text.substr(start, pos - start);
}

int PieceOfLetter(char c) {
    switch (c) {
        case 'P': return WhitePawn;
        case 'N': return WhiteKnight;
        case 'B': return WhiteBishop;
        case 'R': return WhiteRook;
        case 'Q': return WhiteQueen;
        case 'K': return WhiteKing;
        case 'p': return BlackPawn;
        case 'n': return BlackKnight;
        case 'b': return BlackBishop;
        case 'r': return BlackRook;
        case 'q': return BlackQueen;
        case 'k': return BlackKing;
        default: return 0;
    }
}

int RightsFromField(std::string_view field) {
    int rights = 0;
    for (char c : field) {
        if (c == 'K') rights |= WhiteKingSide;
        if (c == 'Q') rights |= WhiteQueenSide;
        if (c == 'k') rights |= BlackKingSide;
        if (c == 'q') rights |= BlackQueenSide;
    }
    return rights;
}

// The en-passant square named by field, when the side to move can take
// there: the pawn that double-stepped stands in front of it and a pawn of the
// side to move stands beside that pawn. Otherwise 0, as after MakeMove.
int EpSquareFromField(const Position& p, std::string_view field) {
    if (field.size() != 2 || field[0] < 'a' || field[0] > 'h') return 0;
    int file = field[0] - 'a';
    int side = p.sideToMove;
    if (field[1] != (side == 1 ? '6' : '3')) return 0;
    int ep = MakeSquare(file, side == 1 ? 5 : 2);
    int pawnSquare = side == 1 ? ep - 16 : ep + 16;
    if (p.board[ep] != 0 || p.board[pawnSquare] != -side) return 0;
    for (int beside : {pawnSquare - 1, pawnSquare + 1}) {
        if (OnBoard(beside) && p.board[beside] == side) return ep;
    }
    return 0;
}

}  // namespace

void ReadFEN(Position& p, std::string_view fen) {
    std::memset(p.board, 0, sizeof p.board);
    p.castling = 15;
    p.epSquare = 0;
    p.sideToMove = 1;
    p.whiteKing = 0;
    p.blackKing = 0;

    // Placement: ranks from 8 down, files from 1; the eighth file of rank 1
    // ends it, and so does the end of the text. A letter beyond the eighth
    // file writes nothing.
    int rank = 8, file = 1;
    std::size_t pos = 0;
    while (rank > 0 && !(rank == 1 && file >= 9) && pos < fen.size()) {
        char c = fen[pos++];
        if (c >= '0' && c <= '9') {
            if (file < 100) file += c - '0';
        } else if (c == '/') {
            --rank;
            file = 1;
        } else if (int piece = PieceOfLetter(c); piece != 0) {
            if (file <= 8) {
                Square s = MakeSquare(file - 1, rank - 1);
                p.board[s] = static_cast<std::int8_t>(piece);
                if (piece == WhiteKing) p.whiteKing = s;
                if (piece == BlackKing) p.blackKing = s;
            }
            if (file < 100) ++file;
        }
    }

    // Side to move: skip the character behind the placement, then spaces.
    if (pos < fen.size()) ++pos;
    while (pos < fen.size() && fen[pos] == ' ') ++pos;
    std::string_view sideField = NextField(fen, pos);
    if (!sideField.empty() && (sideField[0] == 'b' || sideField[0] == 'B')) p.sideToMove = -1;

    // A castling field grants only what it names and what the placement
    // allows; without one (or with the move list right behind the side),
    // the placement alone decides.
    int rights = RightsFromPlacement(p);
    std::size_t fieldPos = pos;
    std::string_view castlingField = NextField(fen, fieldPos);
    if (!castlingField.empty() && castlingField != "moves") {
        rights &= RightsFromField(castlingField);
        p.epSquare = static_cast<std::uint8_t>(EpSquareFromField(p, NextField(fen, fieldPos)));
    }
    p.castling = static_cast<std::uint8_t>(rights);
}

int ReadHalfmoveClock(std::string_view fen) {
    std::size_t pos = 0;
    std::string_view field;
    for (int i = 0; i < 5; ++i) field = NextField(fen, pos);
    if (field.empty() || field.size() > 4) return 0;
    int clock = 0;
    for (const char c : field) {
        if (c < '0' || c > '9') return 0;
        clock = clock * 10 + (c - '0');
    }
    return clock;
}
