// SPDX-License-Identifier: GPL-3.0-or-later
// The board vocabulary: squares, pieces, moves and their undo words, the
// Position and MoveList records, the steps of the leapers and the king
// distances, what a move changes on the board, and the start position.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// A square is a 0x88 index, rank * 16 + file; it is on the board when
// s & 0x88 is 0. Square arithmetic wraps at 8 bits.
using Square = std::uint8_t;

// 0 empty, 1..6 pawn, knight, bishop, rook, queen, king for White, the
// negatives for Black. Tables indexed by piece use PieceCode + 7.
using PieceCode = std::int8_t;

// From-square in bits 8..15, to-square in bits 0..7; promotion is always to a
// queen and carries no flag. Castling in a Chess960 position names the king's
// square and the square it lands on, with the right it uses in bits 16..19
// (the king may land on its own square or on its rook's). 0 is never a real
// move.
using Move = std::uint32_t;

// Old castling rights in bits 24..31, old en-passant square in 16..23, the
// moving piece in 8..15 and the captured piece in 0..7.
using UndoInfo = std::uint32_t;

constexpr int WhitePawn = 1, WhiteKnight = 2, WhiteBishop = 3, WhiteRook = 4, WhiteQueen = 5, WhiteKing = 6;
constexpr int BlackPawn = -1, BlackKnight = -2, BlackBishop = -3, BlackRook = -4, BlackQueen = -5, BlackKing = -6;

// Castling right bits.
constexpr int WhiteQueenSide = 1, WhiteKingSide = 2, BlackQueenSide = 4, BlackKingSide = 8;

// Set beside the right bits when the rights castle with the rooks that
// Position::castlingRooks names, the king from the square it stands on
// (Chess960). Without it a right needs king and rook on their standard
// squares, e1 and h1 for White's king side.
constexpr int Chess960Castling = 16;

constexpr bool OnBoard(int s) { return (s & 0x88) == 0; }
constexpr Square MakeSquare(int file, int rank) { return static_cast<Square>(rank * 16 + file); }
constexpr int FromSquare(Move m) { return static_cast<int>((m >> 8) & 0xFF); }
constexpr int ToSquare(Move m) { return static_cast<int>(m & 0xFF); }
constexpr Move MakeMoveWord(int from, int to) { return static_cast<Move>(((from & 0xFF) << 8) | (to & 0xFF)); }
constexpr int UndoMoved(UndoInfo u) { return static_cast<std::int8_t>((u >> 8) & 0xFF); }
constexpr int UndoCaptured(UndoInfo u) { return static_cast<std::int8_t>(u & 0xFF); }

// The right a Chess960 castling move uses; 0 for every other move.
constexpr int CastlingRightOfMove(Move m) { return static_cast<int>(m >> 16); }
// The index 0..3 of a right bit, as castlingRooks counts them.
constexpr int RightIndex(int right) { return right == 1 ? 0 : right == 2 ? 1 : right == 4 ? 2 : 3; }
constexpr bool KingSideRight(int right) { return (right & (WhiteKingSide | BlackKingSide)) != 0; }
// Where king and rook land when castling with right: g1 and f1, c1 and d1,
// g8 and f8, c8 and d8.
constexpr int CastlingKingTarget(int right) {
    return ((right & (WhiteQueenSide | WhiteKingSide)) != 0 ? 0 : 112) + (KingSideRight(right) ? 6 : 2);
}
constexpr int CastlingRookTarget(int right) {
    return ((right & (WhiteQueenSide | WhiteKingSide)) != 0 ? 0 : 112) + (KingSideRight(right) ? 5 : 3);
}
// The Chess960 castling move of the king on square king with right.
constexpr Move Chess960CastlingMove(int king, int right) {
    return static_cast<Move>(right) << 16 | MakeMoveWord(king, CastlingKingTarget(right));
}

// A square is on the last rank of the side with the given sign (+1 White,
// -1 Black): rank 8 for White, rank 1 for Black.
constexpr bool OnLastRank(int square, int side) { return (square & 0x70) == (side > 0 ? 0x70 : 0); }

// A pawn that reaches its last rank there becomes a queen.
constexpr bool IsPromotion(int piece, int to) {
    return (piece == WhitePawn || piece == BlackPawn) && OnLastRank(to, piece);
}

// The steps of a knight and of a king, in the order the generators try them.
constexpr int KnightSteps[8] = {14, -14, 18, -18, 31, -31, 33, -33};
constexpr int KingSteps[8] = {15, -15, 16, -16, 17, -17, 1, -1};

// King steps between two squares, by their difference + 128: on the 0x88
// board a difference names the file and the rank distance at once.
inline constexpr std::array<std::uint8_t, 256> KingDistances = [] {
    std::array<std::uint8_t, 256> t{};
    for (int a = 0; a < 128; ++a)
        for (int b = 0; b < 128; ++b)
            if (OnBoard(a) && OnBoard(b)) {
                const int files = (a & 7) > (b & 7) ? (a & 7) - (b & 7) : (b & 7) - (a & 7);
                const int ranks = (a >> 4) > (b >> 4) ? (a >> 4) - (b >> 4) : (b >> 4) - (a >> 4);
                t[static_cast<std::size_t>(a - b + 128)] = static_cast<std::uint8_t>(files > ranks ? files : ranks);
            }
    return t;
}();
static_assert(KingDistances[0x77 + 128] == 7 && KingDistances[128 - 0x11] == 1 &&
              KingDistances[0x70 - 0x07 + 128] == 7);

constexpr int KingDistance(int a, int b) { return KingDistances[static_cast<std::size_t>(a - b + 128)]; }

// Entry d + 128 is 1 when d is one of the eight king steps.
inline constexpr std::array<std::uint8_t, 256> KingStepTable = [] {
    std::array<std::uint8_t, 256> t{};
    for (const int d : KingSteps) t[static_cast<std::size_t>(d + 128)] = 1;
    return t;
}();

// Whether d, a difference of two squares, is a king step.
constexpr bool IsKingStep(int d) { return KingStepTable[static_cast<std::size_t>(d + 128)] != 0; }

// One chess position. Byte fields in a fixed order; the ten counts are never
// changed by MakeMove or ReadFEN and only gate the attack tests.
struct Position {
    std::uint8_t castling;
    std::int8_t board[128];
    std::uint8_t epSquare;
    std::int8_t sideToMove;
    std::uint8_t whiteRooks, blackRooks, whiteBishops, blackBishops, whiteQueens, blackQueens, whiteKnights,
        blackKnights, whitePawns, blackPawns;
    std::uint8_t whiteKing;
    std::uint8_t blackKing;
    // The square of the rook each right castles with, by RightIndex, when
    // the castling field has Chess960Castling (a1, h1, a8 and h8 otherwise,
    // unless rights of a Chess960 game have all been lost).
    std::uint8_t castlingRooks[4];
    // 1 when castling is written as the king taking its own rook (e1h1), as
    // the protocol has it with UCI_Chess960 on; 0 for the king's step (e1g1).
    std::uint8_t kingTakesRook;
};
static_assert(sizeof(Position) == 148, "Position is a record of byte fields");

// The rooks of the standard rights, by RightIndex.
inline constexpr std::uint8_t StandardCastlingRooks[4] = {0, 7, 112, 119};

// Moves 1..count; the first captureCount entries are captures, en-passant
// captures and pawn pushes to the last rank. Entry 0 is unused.
struct MoveList {
    std::uint8_t count;
    std::uint8_t captureCount;
    Move moves[256];
};

// What MakeMove(p, m, u) changed on the board, p being the position after
// it, as piece-and-square indices (PieceCode + 7) * 128 + square. Taken off:
// the mover from its square, the piece that stood on the target, the pawn
// taken en passant or a castling rook from its corner. Put on: the piece the
// mover landed as (a queen after a promotion), a castling rook on the square
// the king crossed. For moves the generator offers.
struct PieceChanges {
    int removed[3];
    int added[2];
    int removedCount;
    int addedCount;
};

// The index of a piece on a square in the tables kept by piece and square.
constexpr int PieceSquareIndex(int piece, int square) { return (piece + 7) * 128 + square; }

// What MakeMove(p, m, u) did beyond moving one piece, read from m and u: a
// pawn moving onto the old en-passant square took the pawn beside it (on
// the square EnPassantVictim names), and a king stepping two squares from
// its home square castled, as did a king move that names its right.
constexpr bool TookEnPassant(Move m, UndoInfo u) {
    const int moved = UndoMoved(u), oldEp = static_cast<int>((u >> 16) & 0xFF);
    return oldEp != 0 && ToSquare(m) == oldEp && (moved == WhitePawn || moved == BlackPawn);
}
constexpr int EnPassantVictim(Move m, UndoInfo u) {
    return UndoMoved(u) == WhitePawn ? ToSquare(m) - 16 : ToSquare(m) + 16;
}
constexpr bool Castled(Move m, UndoInfo u) {
    const int moved = UndoMoved(u), from = FromSquare(m), to = ToSquare(m);
    return (moved == WhiteKing || moved == BlackKing) &&
           (CastlingRightOfMove(m) != 0 ||
            (from == (moved == WhiteKing ? 4 : 116) && (to - from == 2 || from - to == 2)));
}

// Calls removed(i) for each piece-and-square index that MakeMove(p, m, u)
// took off and added(i) for each it put on, the changes PieceChanges lists,
// in straight code: the key and the sums after a move are worked out this
// way at every node, where a loop over a list would cost more than the
// few changes of an ordinary move.
template <typename Removed, typename Added>
[[gnu::always_inline]] inline void VisitChangesOfMove(const Position& p, Move m, UndoInfo u, Removed&& removed,
                                                      Added&& added) {
    const int from = FromSquare(m), to = ToSquare(m);
    const int moved = UndoMoved(u);
    removed(PieceSquareIndex(moved, from));
    added(PieceSquareIndex(p.board[to], to));
    if (UndoCaptured(u) != 0) removed(PieceSquareIndex(UndoCaptured(u), to));
    if (TookEnPassant(m, u)) {
        removed(PieceSquareIndex(-moved, EnPassantVictim(m, u)));
    } else if (Castled(m, u)) [[unlikely]] {
        const int rook = moved == WhiteKing ? WhiteRook : BlackRook;
        if (const int right = CastlingRightOfMove(m); right != 0) {
            removed(PieceSquareIndex(rook, p.castlingRooks[RightIndex(right)]));
            added(PieceSquareIndex(rook, CastlingRookTarget(right)));
        } else {
            removed(PieceSquareIndex(rook, to > from ? from + 3 : from - 4));
            added(PieceSquareIndex(rook, (from + to) / 2));
        }
    }
}

inline PieceChanges ChangesOfMove(const Position& p, Move m, UndoInfo u) {
    PieceChanges c{{0, 0, 0}, {0, 0}, 0, 0};
    VisitChangesOfMove(
        p, m, u, [&c](int i) { c.removed[c.removedCount++] = i; }, [&c](int i) { c.added[c.addedCount++] = i; });
    return c;
}

// The castling rights whose king and rook still stand on their home squares:
// the standard squares, or in a Chess960Castling position the king on the
// square the record names on its first rank and the rook of each right on
// its square, on that side of the king.
int RightsFromPlacement(const Position& p);

// The record's own rules: off-board entries 0, a side to move of +1 or -1,
// rights only with king and rook at home, an en-passant square on the rank
// the last double step passed, and a lone king of a colour where its king
// square says. Tests and fuzzers call it after every change.
bool PositionIsConsistent(const Position& p);

// The start position, with the piece counts of the full set.
Position StartPosition();
