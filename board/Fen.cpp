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

// Reads the castling field into p.castling and p.castlingRooks, in any of
// its three forms: KQkq for the standard rights; Shredder-FEN, the file
// letters of the castling rooks (HAha), and X-FEN, K or Q for the outermost
// rook on that side of the king and a file letter for another. A right is
// kept only when the king stands on its first rank and a rook of its colour
// on the named file on that side of it. Rights of king and rooks on their
// standard squares make a standard position; any other makes it a
// Chess960Castling one.
void ReadCastlingField(Position& p, std::string_view field) {
    std::uint8_t rooks[4] = {StandardCastlingRooks[0], StandardCastlingRooks[1], StandardCastlingRooks[2],
                             StandardCastlingRooks[3]};
    int kings[4] = {4, 4, 116, 116};
    int rights = 0;
    for (const char c : field) {
        const bool white = c >= 'A' && c <= 'Z';
        if (!white && !(c >= 'a' && c <= 'z')) continue;
        const int base = white ? 0 : 112, king = white ? p.whiteKing : p.blackKing;
        const int kingPiece = white ? WhiteKing : BlackKing, rook = white ? WhiteRook : BlackRook;
        const char letter = static_cast<char>(white ? c : c - 'a' + 'A');
        int right = 0, square = -1;
        if (letter == 'K' || letter == 'Q') {
            right = letter == 'K' ? (white ? WhiteKingSide : BlackKingSide) : (white ? WhiteQueenSide : BlackQueenSide);
            const int corner = base + (letter == 'K' ? 7 : 0);
            if (p.board[base + 4] == kingPiece && p.board[corner] == rook) {
                // King and rook on their standard squares, as in every game
                // of standard chess.
                square = corner;
                kings[RightIndex(right)] = base + 4;
            } else if ((king & 0x70) == base && OnBoard(king) && p.board[king] == kingPiece) {
                const int step = letter == 'K' ? -1 : 1;
                for (int s = corner; s != king && square < 0; s += step)
                    if (p.board[s] == rook) square = s;
                kings[RightIndex(right)] = king;
            }
        } else if (letter >= 'A' && letter <= 'H') {
            const int s = base + (letter - 'A');
            if ((king & 0x70) == base && OnBoard(king) && p.board[king] == kingPiece && p.board[s] == rook &&
                s != king) {
                right = s > king ? (white ? WhiteKingSide : BlackKingSide) : (white ? WhiteQueenSide : BlackQueenSide);
                square = s;
                kings[RightIndex(right)] = king;
            }
        }
        if (square < 0) continue;
        rights |= right;
        rooks[RightIndex(right)] = static_cast<std::uint8_t>(square);
    }
    bool standard = true;
    for (int i = 0; i < 4; ++i)
        if ((rights >> i & 1) != 0 && (rooks[i] != StandardCastlingRooks[i] || kings[i] != (i < 2 ? 4 : 116)))
            standard = false;
    if (!standard) {
        // Every right castles with the king the record names.
        for (int i = 0; i < 4; ++i)
            if (kings[i] != (i < 2 ? p.whiteKing : p.blackKing)) rights &= ~(1 << i);
        if (rights != 0) rights |= Chess960Castling;
    } else {
        std::memcpy(rooks, StandardCastlingRooks, sizeof rooks);
    }
    p.castling = static_cast<std::uint8_t>(rights);
    std::memcpy(p.castlingRooks, rooks, sizeof rooks);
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
    std::memcpy(p.castlingRooks, StandardCastlingRooks, sizeof p.castlingRooks);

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
    p.castling = static_cast<std::uint8_t>(RightsFromPlacement(p));
    std::size_t fieldPos = pos;
    std::string_view castlingField = NextField(fen, fieldPos);
    if (!castlingField.empty() && castlingField != "moves") {
        ReadCastlingField(p, castlingField);
        p.epSquare = static_cast<std::uint8_t>(EpSquareFromField(p, NextField(fen, fieldPos)));
    }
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
