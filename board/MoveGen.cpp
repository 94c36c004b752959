// SPDX-License-Identifier: GPL-3.0-or-later
#include "board/MoveGen.h"

#include <array>
#include <cstdlib>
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

Position StartPosition() {
    Position p;
    std::memset(p.board, 0, sizeof p.board);
    static constexpr std::int8_t BackRank[8] = {WhiteRook, WhiteKnight, WhiteBishop, WhiteQueen,
                                                WhiteKing, WhiteBishop, WhiteKnight, WhiteRook};
    for (int f = 0; f < 8; ++f) {
        p.board[f] = BackRank[f];
        p.board[16 + f] = WhitePawn;
        p.board[96 + f] = BlackPawn;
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
    return p;
}

namespace {

// The castling rights that survive a move from or to each square: a king's
// or a rook's home square ends the rights that depend on it.
constexpr auto CastlingKept = [] {
    std::array<std::uint8_t, 256> kept{};
    for (auto& k : kept) k = 15;
    kept[4] = 12;
    kept[116] = 3;
    kept[112] = 11;
    kept[119] = 7;
    kept[0] = 14;
    kept[7] = 13;
    return kept;
}();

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
        p.whiteKing = static_cast<Square>(to);
        if (from == 4 && to == 6) {
            p.board[5] = WhiteRook;
            p.board[7] = 0;
        } else if (from == 4 && to == 2) {
            p.board[3] = WhiteRook;
            p.board[0] = 0;
        }
    } else if (moved == BlackKing) {
        p.blackKing = static_cast<Square>(to);
        if (from == 116 && to == 118) {
            p.board[117] = BlackRook;
            p.board[119] = 0;
        } else if (from == 116 && to == 114) {
            p.board[115] = BlackRook;
            p.board[112] = 0;
        }
    }

    p.sideToMove = static_cast<std::int8_t>(-p.sideToMove);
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
    // The rook goes back only after a real castling move from the home square.
    if (moved == WhiteKing) {
        p.whiteKing = static_cast<Square>(from);
        if (from == 4 && to == 6) {
            p.board[7] = WhiteRook;
            p.board[5] = 0;
        } else if (from == 4 && to == 2) {
            p.board[0] = WhiteRook;
            p.board[3] = 0;
        }
    } else if (moved == BlackKing) {
        p.blackKing = static_cast<Square>(from);
        if (from == 116 && to == 118) {
            p.board[119] = BlackRook;
            p.board[117] = 0;
        } else if (from == 116 && to == 114) {
            p.board[112] = BlackRook;
            p.board[115] = 0;
        }
    }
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

    const int home = Side == 1 ? 4 : 116;
    if (CastlingOffered(p, Side == 1 ? WhiteQueenSide : BlackQueenSide)) b.Quiet(home, home - 2);
    if (CastlingOffered(p, Side == 1 ? WhiteKingSide : BlackKingSide)) b.Quiet(home, home + 2);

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
