// SPDX-License-Identifier: GPL-3.0-or-later
#include "board/MoveGen.h"

#include <cstring>

#include "board/Attacks.h"
#include "board/Occupancy.h"
#include "board/Rays.h"

std::uint8_t PieceClass[14];
std::uint8_t CaptureOrder[16][16];

void InitTables() {
    static constexpr std::uint8_t Classes[14] = {15, 15, 9, 5, 3, 3, 1, 9, 1, 3, 3, 5, 9, 15};
    std::memcpy(PieceClass, Classes, sizeof PieceClass);

    std::memset(CaptureOrder, 0, sizeof CaptureOrder);
    for (int a = 0; a < 14; ++a)
        for (int v = 0; v < 14; ++v)
            CaptureOrder[a][v] = static_cast<std::uint8_t>((15 - PieceClass[a]) | (PieceClass[v] * 16));
}

namespace {

// The list under construction: n entries, the first c capture-like, with
// their keys.
struct ListBuilder {
    MoveList& list;
    std::uint8_t* keys;
    int n = 0;
    int c = 0;

    void Quiet(int from, int to) { list.moves[++n] = MakeMoveWord(from, to); }

    // A capture-like entry takes the place of the first quiet move, which
    // goes to the end of the list.
    void Capture(int from, int to, int key) {
        ++n;
        ++c;
        list.moves[n] = list.moves[c];
        keys[c] = static_cast<std::uint8_t>(key);
        list.moves[c] = MakeMoveWord(from, to);
    }
};

// Side is +1 for White, -1 for Black; an enemy piece has the opposite sign.
template <int Side>
inline bool IsEnemy(int q) {
    return Side == 1 ? q < 0 : q > 0;
}

template <int Side>
inline void AddLeaper(const Position& p, ListBuilder& b, int from, int attacker, const int (&steps)[8]) {
    for (int d : steps) {
        int t = (from + d) & 0xFF;
        if (!OnBoard(t)) continue;
        int q = p.board[t];
        if (q == 0)
            b.Quiet(from, t);
        else if (IsEnemy<Side>(q))
            b.Capture(from, t, CaptureOrder[attacker + 7][q + 7]);
    }
}

template <int Side, int Rays>
inline void AddSlider(const Position& p, ListBuilder& b, int from, int attacker, const int (&rays)[Rays]) {
    for (const int r : rays) {
        const int d = RaySteps[r];
        int t = (from + d) & 0xFF;
        while (OnBoard(t)) {
            int q = p.board[t];
            if (q != 0) {
                if (IsEnemy<Side>(q)) b.Capture(from, t, CaptureOrder[attacker + 7][q + 7]);
                break;
            }
            b.Quiet(from, t);
            t = (t + d) & 0xFF;
        }
    }
}

template <int Side>
inline void AddPawn(const Position& p, ListBuilder& b, int from) {
    const int rank = from & 0x70;
    // A pawn on its own last rank (only a FEN puts it there) has no moves.
    if (OnLastRank(from, Side)) return;
    const int push = from + 16 * Side;
    if (p.board[push] == 0) {
        if (OnLastRank(push, Side))
            b.Capture(from, push, 255);
        else
            b.Quiet(from, push);
        if (rank == (Side == 1 ? 0x10 : 0x60) && p.board[push + 16 * Side] == 0) b.Quiet(from, push + 16 * Side);
    }
    for (int d : {17 * Side, 15 * Side}) {
        int t = (from + d) & 0xFF;
        if (OnBoard(t) && IsEnemy<Side>(p.board[t])) b.Capture(from, t, CaptureOrder[Side + 7][p.board[t] + 7]);
    }
}

template <int Side>
inline void AddPieceMoves(const Position& p, ListBuilder& b, int s, int piece) {
    switch (piece * Side) {
        case 1: AddPawn<Side>(p, b, s); break;
        case 2: AddLeaper<Side>(p, b, s, piece, KnightSteps); break;
        case 3: AddSlider<Side, 4>(p, b, s, piece, BishopRays); break;
        case 4: AddSlider<Side, 4>(p, b, s, piece, RookRays); break;
        case 5: AddSlider<Side, 8>(p, b, s, piece, QueenRays); break;
        case 6: AddLeaper<Side>(p, b, s, piece, KingSteps); break;
        default: break;
    }
}

}  // namespace

// Castling in a Chess960Castling position: the king and the rook of the
// right still where they started (the right vouches for it); every square
// from each of them to its target empty but for the two; and no square from
// the king's to its target, both ends included, attacked. Whether the king
// is then attacked on its target, with the rook on its own, is left to
// MakeMove.
bool Chess960CastlingOffered(const Position& p, int right) {
    if ((p.castling & right) == 0) return false;
    const bool white = right <= WhiteKingSide;
    const int king = white ? p.whiteKing : p.blackKing, rook = p.castlingRooks[RightIndex(right)];
    const int kingTarget = CastlingKingTarget(right), rookTarget = CastlingRookTarget(right);
    const auto clear = [&](int a, int b) {
        for (int s = a < b ? a : b, last = a < b ? b : a; s <= last; ++s)
            if (s != king && s != rook && p.board[s] != 0) return false;
        return true;
    };
    if (!clear(king, kingTarget) || !clear(rook, rookTarget)) return false;
    const int step = kingTarget >= king ? 1 : -1;
    for (int s = king;; s += step) {
        if (white ? AttackedByBlack(p, static_cast<Square>(s)) : AttackedByWhite(p, static_cast<Square>(s)))
            return false;
        if (s == kingTarget) return true;
    }
}

namespace {

// The Chess960 castling moves of side, queen side first.
[[gnu::noinline, gnu::cold]] void AddChess960Castling(const Position& p, ListBuilder& b, int side) {
    const int king = side == 1 ? p.whiteKing : p.blackKing;
    for (const int right : {side == 1 ? WhiteQueenSide : BlackQueenSide, side == 1 ? WhiteKingSide : BlackKingSide})
        if (Chess960CastlingOffered(p, right)) {
            b.Quiet(king, CastlingKingTarget(right));
            b.list.moves[b.n] |= static_cast<Move>(right) << 16;
        }
}

template <int Side>
void Generate(const Position& p, MoveList& list, std::uint8_t* keys) {
    ListBuilder b{list, keys};
    std::uint64_t set = SideSquares(p, Side);
    if (Side == 1) {
        while (set != 0) {
            const int s = PopHighestSquare(set);
            AddPieceMoves<1>(p, b, s, p.board[s]);
        }
    } else {
        while (set != 0) {
            const int s = PopLowestSquare(set);
            AddPieceMoves<-1>(p, b, s, p.board[s]);
        }
    }

    if (p.epSquare != 0) {
        for (int d : {17, 15}) {
            int from = (p.epSquare - d * Side) & 0xFF;
            if (OnBoard(from) && p.board[from] == Side) b.Capture(from, p.epSquare, 30);
        }
    }

    if ((p.castling & Chess960Castling) != 0) [[unlikely]] {
        AddChess960Castling(p, b, Side);
    } else {
        const int home = Side == 1 ? 4 : 116;
        if (CastlingOffered(p, Side == 1 ? WhiteQueenSide : BlackQueenSide)) b.Quiet(home, home - 2);
        if (CastlingOffered(p, Side == 1 ? WhiteKingSide : BlackKingSide)) b.Quiet(home, home + 2);
    }

    // Stable insertion sort of the capture-like entries, highest key first.
    for (int i = 2; i <= b.c; ++i) {
        Move m = list.moves[i];
        std::uint8_t key = keys[i];
        int j = i - 1;
        while (j >= 1 && keys[j] < key) {
            list.moves[j + 1] = list.moves[j];
            keys[j + 1] = keys[j];
            --j;
        }
        list.moves[j + 1] = m;
        keys[j + 1] = key;
    }

    list.count = static_cast<std::uint8_t>(b.n);
    list.captureCount = static_cast<std::uint8_t>(b.c);
}

}  // namespace

bool CastlingOffered(const Position& p, int right) {
    if ((p.castling & right) == 0) return false;
    const bool white = right == WhiteQueenSide || right == WhiteKingSide;
    const bool kingSide = right == WhiteKingSide || right == BlackKingSide;
    const int home = white ? 4 : 116, step = kingSide ? 1 : -1;
    // The squares between king and rook: two on the king's side, three on
    // the queen's.
    for (int s = home + step; s != (kingSide ? home + 3 : home - 4); s += step)
        if (p.board[s] != 0) return false;
    for (int k = 0; k <= 2; ++k) {
        const Square s = static_cast<Square>(home + k * step);
        if (white ? AttackedByBlack(p, s) : AttackedByWhite(p, s)) return false;
    }
    return true;
}

void GenerateMoves(const Position& p, MoveList& list, std::uint8_t* keys) {
    if (p.sideToMove == 1)
        Generate<1>(p, list, keys);
    else
        Generate<-1>(p, list, keys);
}

void GenerateMoves(const Position& p, MoveList& list) {
    std::uint8_t keys[256];
    GenerateMoves(p, list, keys);
}

Move CastlingMove(const Position& p, int right) {
    if ((p.castling & Chess960Castling) != 0)
        return Chess960CastlingMove(right <= WhiteKingSide ? p.whiteKing : p.blackKing, right);
    const int home = right <= WhiteKingSide ? 4 : 116;
    return MakeMoveWord(home, KingSideRight(right) ? home + 2 : home - 2);
}
