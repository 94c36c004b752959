// SPDX-License-Identifier: GPL-3.0-or-later
#include "board/MakeMove.h"

#include <array>
#include <cstdlib>

#include "board/Attacks.h"
#include "board/Occupancy.h"
#include "board/Rays.h"

namespace {

// The castling rights that survive a move from or to each square: a king's
// or a rook's home square ends the rights that depend on it. Chess960Castling
// is kept; the rights of such a position are worked out afterwards.
constexpr auto CastlingKept = [] {
    std::array<std::uint8_t, 256> kept{};
    for (auto& k : kept) k = 0xFF;
    kept[4] = 0xFC;
    kept[116] = 0xF3;
    kept[112] = 0xFB;
    kept[119] = 0xF7;
    kept[0] = 0xFE;
    kept[7] = 0xFD;
    return kept;
}();

// The rights of a Chess960Castling position after a move of piece moved from
// from to to, p being the position after it: a move from or to a king's
// square (the king moving or taken, as only a set-up allows) ends both
// rights of its colour, and a move from or to a castling rook's square the
// right of that rook. Once no right is left the position plays on as a
// standard one.
int Chess960RightsAfter(const Position& p, int rights, int from, int to, int moved) {
    const int whiteKing = moved == WhiteKing ? from : p.whiteKing, blackKing = moved == BlackKing ? from : p.blackKing;
    if (from == whiteKing || to == whiteKing) rights &= ~(WhiteQueenSide | WhiteKingSide);
    if (from == blackKing || to == blackKing) rights &= ~(BlackQueenSide | BlackKingSide);
    for (int i = 0; i < 4; ++i)
        if (p.castlingRooks[i] == from || p.castlingRooks[i] == to) rights &= ~(1 << i);
    return (rights & 15) != 0 ? rights : 0;
}

// What PlayMove leaves to do in a Chess960Castling position: the rights that depend on squares of their own,
// and the rook of a castling move, which leaves its square (unless the king
// landed there) for its target; the king took nothing.
[[gnu::noinline, gnu::cold]] void PlayChess960Part(Position& p, Move m, UndoInfo& u) {
    const int rights = static_cast<int>(u >> 24), moved = UndoMoved(u);
    p.castling = static_cast<std::uint8_t>(Chess960RightsAfter(p, rights, FromSquare(m), ToSquare(m), moved));
    const int right = CastlingRightOfMove(m);
    if (right == 0) return;
    u &= ~0xFFu;
    const int from = p.castlingRooks[RightIndex(right)];
    if (from != ToSquare(m)) p.board[from] = 0;
    p.board[CastlingRookTarget(right)] = static_cast<std::int8_t>(moved == WhiteKing ? WhiteRook : BlackRook);
}

// Takes back the rook and the king of a Chess960 castling move; the king's
// square is set last, since the rook may have landed on it.
[[gnu::noinline, gnu::cold]] void ReturnCastlingPieces(Position& p, Move m, int king, int rook) {
    const int right = CastlingRightOfMove(m);
    p.board[ToSquare(m)] = 0;
    p.board[CastlingRookTarget(right)] = 0;
    p.board[p.castlingRooks[RightIndex(right)]] = static_cast<std::int8_t>(rook);
    p.board[FromSquare(m)] = static_cast<std::int8_t>(king);
}

// The board changes of MakeMove, the side to move handed over; the attack
// test is left to the caller.
inline void PlayMove(Position& p, Move m, UndoInfo& u) {
    const int from = FromSquare(m), to = ToSquare(m);
    const int moved = p.board[from], captured = p.board[to];
    u = (static_cast<UndoInfo>(p.castling) << 24) | (static_cast<UndoInfo>(p.epSquare) << 16) |
        (static_cast<UndoInfo>(moved & 0xFF) << 8) | static_cast<UndoInfo>(captured & 0xFF);
    p.board[from] = 0;
    p.board[to] = static_cast<std::int8_t>(moved);

    // Any move from or to a king's or rook's home square ends the rights
    // that depend on it, a rook captured at home included.
    p.castling = static_cast<std::uint8_t>(p.castling & CastlingKept[static_cast<std::size_t>(from)] &
                                           CastlingKept[static_cast<std::size_t>(to)]);

    if (p.epSquare != 0 && to == p.epSquare) {
        if (moved == WhitePawn) p.board[to - 16] = 0;
        if (moved == BlackPawn) p.board[to + 16] = 0;
    }
    p.epSquare = 0;

    // A double step leaves an en-passant square only when an enemy pawn
    // stands beside the arrival square and could take.
    if (moved == WhitePawn) {
        if ((from & 0x70) == 0x10 && (to & 0x70) == 0x30 &&
            ((OnBoard(to + 1) && p.board[to + 1] == BlackPawn) || (OnBoard(to - 1) && p.board[to - 1] == BlackPawn)))
            p.epSquare = static_cast<std::uint8_t>(from + 16);
        if (OnLastRank(to, 1)) p.board[to] = WhiteQueen;
    } else if (moved == BlackPawn) {
        if ((from & 0x70) == 0x60 && (to & 0x70) == 0x40 &&
            ((OnBoard(to + 1) && p.board[to + 1] == WhitePawn) || (OnBoard(to - 1) && p.board[to - 1] == WhitePawn)))
            p.epSquare = static_cast<std::uint8_t>(from - 16);
        if (OnLastRank(to, -1)) p.board[to] = BlackQueen;
    } else if (moved == WhiteKing) {
        // Standard castling; the whole word, so that no Chess960 castling
        // is taken for it.
        p.whiteKing = static_cast<Square>(to);
        if (m == MakeMoveWord(4, 6)) {
            p.board[5] = WhiteRook;
            p.board[7] = 0;
        } else if (m == MakeMoveWord(4, 2)) {
            p.board[3] = WhiteRook;
            p.board[0] = 0;
        }
    } else if (moved == BlackKing) {
        p.blackKing = static_cast<Square>(to);
        if (m == MakeMoveWord(116, 118)) {
            p.board[117] = BlackRook;
            p.board[119] = 0;
        } else if (m == MakeMoveWord(116, 114)) {
            p.board[115] = BlackRook;
            p.board[112] = 0;
        }
    }

    p.sideToMove = static_cast<std::int8_t>(-p.sideToMove);
    if ((p.castling & Chess960Castling) != 0) [[unlikely]]
        PlayChess960Part(p, m, u);
}

// After PlayMove: the full attack test on the king of the side that moved.
inline bool MoverKingAttacked(const Position& p) {
    return p.sideToMove == -1 ? AttackedByBlack(p, p.whiteKing) : AttackedByWhite(p, p.blackKing);
}

// The step from one square towards another on the same rank, file or
// diagonal, by their difference + 128; 0 when they share no line.
constexpr auto LineStep = [] {
    std::array<std::int8_t, 256> step{};
    for (const int d : RaySteps)
        for (int k = 1; k < 8; ++k) step[static_cast<std::size_t>(128 + k * d)] = static_cast<std::int8_t>(d);
    return step;
}();

}  // namespace

bool MakeMove(Position& p, Move m, UndoInfo& u) {
    PlayMove(p, m, u);
    return MoverKingAttacked(p);
}

namespace {

// Whether the first piece met from side's king along the ray through square
// from (on the king's rank, file or diagonal) is an enemy slider that attacks
// along it. After a move by side that emptied from, and that was not in
// check along that line (or had it closed), this tells whether the line now
// lets an enemy slider reach the king.
bool AttackedThrough(const Position& p, int side, int from) {
    const int king = side > 0 ? p.whiteKing : p.blackKing;
    const int step = LineStep[static_cast<std::size_t>(from - king + 128)];
    if (step == 0) return false;
    const bool diagonal = step == 15 || step == -15 || step == 17 || step == -17;
    // The piece counts gate the lines as they do in the attack tests.
    const int sliders = side > 0 ? (diagonal ? p.blackBishops : p.blackRooks) + p.blackQueens
                                 : (diagonal ? p.whiteBishops : p.whiteRooks) + p.whiteQueens;
    if (sliders == 0) return false;
    int t = king;
    do t = (t + step) & 0xFF;
    while (OnBoard(t) && p.board[t] == 0);
    if (!OnBoard(t)) return false;
    const int q = p.board[t] * side;
    return q == -WhiteQueen || q == (diagonal ? -WhiteBishop : -WhiteRook);
}

// The move must empty its from-square and change no other square but the
// target: no king move (castling moves a rook too) and nothing onto the
// en-passant square (a pawn would take a second piece there).
bool ChangesOnlyFromAndTo(const Position& p, Move m) {
    const int mover = p.board[FromSquare(m)] * p.sideToMove;
    return mover > 0 && mover != WhiteKing && (p.epSquare == 0 || ToSquare(m) != p.epSquare);
}

}  // namespace

bool MakeMoveKnowingCheck(Position& p, Move m, UndoInfo& u, const CheckInfo& check) {
    const int side = p.sideToMove;
    const int king = side > 0 ? p.whiteKing : p.blackKing;
    const int enemyKing = side > 0 ? p.blackKing : p.whiteKing;
    const bool known = check.king == king && check.enemyKing == enemyKing && ChangesOnlyFromAndTo(p, m);
    PlayMove(p, m, u);
    if (!known) return MoverKingAttacked(p);

    // The target square can only have gained an own piece or lost an enemy
    // one, and the from-square is now empty. So out of check only a slider
    // on the line from the king through the from-square can now reach the
    // king. In check, the move leaves every checker in place but the one it
    // takes, and blocks at most the line its target lies on: against two
    // checkers it cannot help (the nearer of two on one line would shield
    // the king from the other), nor against the enemy king (only a set-up
    // puts one next to it). Against one it must take the checker or step
    // between it and the king, and then the line through its from-square
    // must stay shut.
    bool attacked = true;
    if (check.count == 0) {
        attacked = AttackedThrough(p, side, FromSquare(m));
    } else if (check.count == 1 && check.square >= 0) {
        const int to = ToSquare(m);
        const int towardsTo = LineStep[static_cast<std::size_t>(to - king + 128)];
        const bool blocks = towardsTo != 0 &&
                            towardsTo == LineStep[static_cast<std::size_t>(check.square - king + 128)] &&
                            std::abs(to - king) < std::abs(check.square - king);
        attacked = !(to == check.square || blocks) || AttackedThrough(p, side, FromSquare(m));
    }
#if defined(TAVRILO_SANITIZED)
    if (attacked != MoverKingAttacked(p)) std::abort();
#endif
    return attacked;
}

bool MakeMoveWithSets(Position& p, Move m, UndoInfo& u, const AttackerSets& enemy) {
    const int from = FromSquare(m), to = ToSquare(m);
    const int side = p.sideToMove;
    PlayMove(p, m, u);
    // Castling moves a rook as well; the board decides.
    if (Castled(m, u)) return MoverKingAttacked(p);

    // The mover leaves its from-square and stands on its target, where it
    // took whatever enemy piece stood there; en passant takes a pawn, which
    // the sets do not hold, from beside the target.
    const std::uint64_t toBit = 1ull << BitOfSquare(to);
    AttackerSets after{(enemy.occupied & ~(1ull << BitOfSquare(from))) | toBit, enemy.knights & ~toBit,
                       enemy.diagonal & ~toBit, enemy.straight & ~toBit};
    if (TookEnPassant(m, u)) after.occupied &= ~(1ull << BitOfSquare(EnPassantVictim(m, u)));
    const bool attacked =
        side > 0 ? AttackedWithSets(p, p.whiteKing, -1, after) : AttackedWithSets(p, p.blackKing, 1, after);
#if defined(TAVRILO_SANITIZED)
    if (attacked != MoverKingAttacked(p)) std::abort();
#endif
    return attacked;
}

bool InCheckAfterMove(const Position& p, Move m, UndoInfo u) {
    const int mover = -p.sideToMove;
    const int from = FromSquare(m), to = ToSquare(m);
    const int moved = UndoMoved(u) * mover;
    // Castling moves a rook too, en passant empties a third square, and a
    // promotion lands as another piece.
    if (Castled(m, u) || TookEnPassant(m, u) || p.board[to] != UndoMoved(u)) return InCheck(p);

    const int king = mover > 0 ? p.blackKing : p.whiteKing;
    const int moverKing = mover > 0 ? p.whiteKing : p.blackKing;
    bool check = IsKingStep(king - moverKing);
    if (!check) {
        // The piece counts gate each kind as in the attack tests; a king
        // attacks only by standing next to the other.
        if (moved == WhiteKing)
            check = false;
        else if (moved == WhitePawn)
            check = (mover > 0 ? p.whitePawns : p.blackPawns) != 0 &&
                    (((king - 17 * mover) & 0xFF) == to || ((king - 15 * mover) & 0xFF) == to);
        else if (moved == WhiteKnight)
            check = (mover > 0 ? p.whiteKnights : p.blackKnights) != 0 &&
                    (LeaperTargets.knight[BitOfSquare(king)] >> BitOfSquare(to) & 1) != 0;
        else
            check = AttackedThrough(p, p.sideToMove, to);
        if (!check) check = AttackedThrough(p, p.sideToMove, from);
    }
#if defined(TAVRILO_SANITIZED)
    if (check != InCheck(p)) std::abort();
#endif
    return check;
}

void UnmakeMove(Position& p, Move m, UndoInfo u) {
    const int from = FromSquare(m), to = ToSquare(m);
    const int moved = UndoMoved(u);
    p.epSquare = static_cast<std::uint8_t>((u >> 16) & 0xFF);
    p.castling = static_cast<std::uint8_t>(u >> 24);
    p.board[from] = static_cast<std::int8_t>(moved);
    p.board[to] = static_cast<std::int8_t>(UndoCaptured(u));
    p.sideToMove = static_cast<std::int8_t>(-p.sideToMove);

    if (to == p.epSquare && to != 0) {
        if (moved == WhitePawn) p.board[to - 16] = BlackPawn;
        if (moved == BlackPawn) p.board[to + 16] = WhitePawn;
    }
    // The rook goes back only after a real castling move from the home square
    // (a Chess960 castling move names its right).
    if (moved == WhiteKing) {
        p.whiteKing = static_cast<Square>(from);
        if (m == MakeMoveWord(4, 6)) {
            p.board[7] = WhiteRook;
            p.board[5] = 0;
        } else if (m == MakeMoveWord(4, 2)) {
            p.board[0] = WhiteRook;
            p.board[3] = 0;
        } else if (CastlingRightOfMove(m) != 0) [[unlikely]] {
            ReturnCastlingPieces(p, m, WhiteKing, WhiteRook);
        }
    } else if (moved == BlackKing) {
        p.blackKing = static_cast<Square>(from);
        if (m == MakeMoveWord(116, 118)) {
            p.board[119] = BlackRook;
            p.board[117] = 0;
        } else if (m == MakeMoveWord(116, 114)) {
            p.board[112] = BlackRook;
            p.board[115] = 0;
        } else if (CastlingRightOfMove(m) != 0) [[unlikely]] {
            ReturnCastlingPieces(p, m, BlackKing, BlackRook);
        }
    }
}
