// SPDX-License-Identifier: GPL-3.0-or-later
#include "board/Perft.h"

#include <array>
#include <bit>

#include "board/Attacks.h"
#include "board/MakeMove.h"
#include "board/MoveGen.h"
#include "board/Occupancy.h"
#include "board/Rays.h"

// An x86-64 build for a processor that may lack the population-count
// instruction, by a compiler that can compile one function for it and ask
// the processor (an ELF system, where the library reads the processor's
// features at start-up), carries a copy of the leaf count that uses it.
#if defined(__x86_64__) && !defined(__POPCNT__) && defined(__ELF__) && (defined(__GNUC__) || defined(__clang__))
#define TAVRILO_POPCNT_COPY 1
#endif

namespace {

// Marks the own piece that stands alone between the king (on bit king) and
// an enemy slider of the given kind (or a queen) along ray direction r.
void MarkPin(const Position& p, std::uint64_t occupied, int king, int r, int side, int enemySlider,
             std::uint64_t& pinned) {
    const int own = FirstOnRay(occupied, r, king);
    if (own < 0 || p.board[SquareOfBit(own)] * side <= 0) return;
    const int beyond = FirstOnRay(occupied, r, own);
    if (beyond < 0) return;
    const int enemy = p.board[SquareOfBit(beyond)];
    if (enemy == enemySlider || enemy == -WhiteQueen * side) pinned |= 1ull << own;
}

// Own pieces that may not leave their line to the king. The piece counts gate
// the lines as they gate the attack tests, so that both agree on every board.
std::uint64_t PinnedPieces(const Position& p, int king, int side, std::uint64_t occupied) {
    std::uint64_t pinned = 0;
    const bool white = side > 0;
    const int straight = white ? p.blackRooks + p.blackQueens : p.whiteRooks + p.whiteQueens;
    const int diagonal = white ? p.blackBishops + p.blackQueens : p.whiteBishops + p.whiteQueens;
    if (straight == 0 && diagonal == 0) return 0;
    const int bit = BitOfSquare(king);
    // Ray directions 0..3 step along ranks and files, 4..7 along diagonals.
    if (straight != 0)
        for (int r = 0; r < 4; ++r) MarkPin(p, occupied, bit, r, side, -WhiteRook * side, pinned);
    if (diagonal != 0)
        for (int r = 4; r < 8; ++r) MarkPin(p, occupied, bit, r, side, -WhiteBishop * side, pinned);
    return pinned;
}

}  // namespace

int CountLegalMoves(Position& p, const MoveList& list) {
    int count = 0;
    const int side = p.sideToMove;
    const int king = side > 0 ? p.whiteKing : p.blackKing;
    // In check nearly every move may be illegal: each is tried, with what
    // the checkers leave to test.
    const bool inCheck = InCheck(p);
    const CheckInfo check = inCheck ? FindCheckers(p) : NoCheckers(p);
    const std::uint64_t pinned = inCheck ? ~0ull : PinnedPieces(p, king, side, OccupiedSquares(p));
    for (int i = 1; i <= list.count; ++i) {
        const Move m = list.moves[i];
        const int from = FromSquare(m);
        // Moving neither the king nor a pinned piece, and taking no pawn en
        // passant (which empties a second square), cannot expose the king.
        const bool enPassant = p.epSquare != 0 && ToSquare(m) == p.epSquare && p.board[from] == side;
        if (from != king && (pinned >> BitOfSquare(from) & 1) == 0 && !enPassant) {
            ++count;
            continue;
        }
        UndoInfo u;
        if (!MakeMoveKnowingCheck(p, m, u, check)) ++count;
        UnmakeMove(p, m, u);
    }
    return count;
}

namespace {

// True when MakeMove accepts from-to; p is restored.
bool IsLegal(Position& p, int from, int to) {
    UndoInfo u;
    const Move m = MakeMoveWord(from, to);
    const bool illegal = MakeMove(p, m, u);
    UnmakeMove(p, m, u);
    return !illegal;
}

// Squares a slider on bit i reaches along a line with one square on each
// rank (a file or a diagonal; mask holds its squares but bit i), the empty
// ones and the first piece met each way: taking the slider's bit from
// the line's pieces borrows through the empty squares above it up to the
// first piece, and the same done on the line turned upside down (the byte
// order reversed) finds the squares below it.
std::uint64_t LineTargets(std::uint64_t occupied, std::uint64_t mask, int i) {
    const std::uint64_t pieces = occupied & mask, slider = 1ull << i;
    const std::uint64_t up = pieces - slider;
    const std::uint64_t down = __builtin_bswap64(__builtin_bswap64(pieces) - __builtin_bswap64(slider));
    return (up ^ down) & mask;
}

// The squares a slider on file f of a rank reaches along it, by the pieces
// on files b..g (the rank's six inner bits; the edge files end the walk
// anyway).
constexpr auto RankTargets = [] {
    std::array<std::array<std::uint8_t, 64>, 8> t{};
    for (int f = 0; f < 8; ++f)
        for (int inner = 0; inner < 64; ++inner) {
            const int pieces = inner << 1;
            int reached = 0;
            for (int g = f + 1; g < 8; ++g) {
                reached |= 1 << g;
                if ((pieces >> g & 1) != 0) break;
            }
            for (int g = f - 1; g >= 0; --g) {
                reached |= 1 << g;
                if ((pieces >> g & 1) != 0) break;
            }
            t[static_cast<std::size_t>(f)][static_cast<std::size_t>(inner)] = static_cast<std::uint8_t>(reached);
        }
    return t;
}();

std::uint64_t RankLineTargets(std::uint64_t occupied, int i) {
    const int rank = i & 0x38;
    return static_cast<std::uint64_t>(
               RankTargets[static_cast<std::size_t>(i & 7)][static_cast<std::size_t>(occupied >> (rank + 1) & 63)])
           << rank;
}

std::uint64_t BishopTargets(std::uint64_t occupied, int i) {
    return LineTargets(occupied, LineMasks.line[2][i], i) | LineTargets(occupied, LineMasks.line[3][i], i);
}

std::uint64_t RookTargets(std::uint64_t occupied, int i) {
    return RankLineTargets(occupied, i) | LineTargets(occupied, LineMasks.line[1][i], i);
}

// The line through the king (on bit king) that a piece pinned on bit i
// must keep to: the rank, file or diagonal they share.
std::uint64_t PinLine(int king, int i) {
    for (int line = 0; line < 4; ++line)
        if ((LineMasks.line[line][king] >> i & 1) != 0) return LineMasks.line[line][king];
    return 0;
}

// Whether the first piece met from bit i along one of the rays first ..
// first + 3 is one of the sliders given.
bool SliderOnLines(std::uint64_t occupied, std::uint64_t sliders, int i, int first) {
    for (int r = first; r < first + 4; ++r) {
        if ((RayTables.mask[r][i] & sliders) == 0) continue;
        if ((sliders >> FirstOnRay(occupied, r, i) & 1) != 0) return true;
    }
    return false;
}

// Own pieces (of the set own) that stand alone between the king on bit king
// and an enemy slider that could take along the line: the pins
// PinnedPieces finds when every piece count is above 0, from the sets.
std::uint64_t PinnedBySets(std::uint64_t occupied, std::uint64_t own, int king, const AttackerSets& enemy) {
    std::uint64_t pinned = 0;
    for (int r = 0; r < 8; ++r) {
        const std::uint64_t sliders = r < 4 ? enemy.straight : enemy.diagonal;
        if ((RayTables.mask[r][king] & sliders) == 0) continue;
        const int first = FirstOnRay(occupied, r, king);
        if ((own >> first & 1) == 0) continue;
        const int beyond = FirstOnRay(occupied, r, first);
        if (beyond >= 0 && (sliders >> beyond & 1) != 0) pinned |= 1ull << first;
    }
    return pinned;
}

// The leaf count counts sets some dozens of times for each position. The
// default x86-64 target has no population-count instruction (CountSquares
// then sums bit fields, a dozen operations); where the processor has one, a
// copy of the count compiled for it is run instead (CountLeafMoves). Hard
// is true in that copy.
template <bool Hard>
[[gnu::always_inline]] inline int Bits(std::uint64_t x) {
    if constexpr (Hard)
        return __builtin_popcountll(x);
    else
        return CountSquares(x);
}

// The moves of a set of Side's pawns: pushes onto empty squares (the double
// step from the second rank), captures onto enemy squares; a pawn on its
// own last rank, which only a set-up has, has none.
template <int Side, bool Hard>
[[gnu::always_inline]] inline int CountPawnMoves(std::uint64_t pawns, std::uint64_t occupied, std::uint64_t enemy, std::uint64_t allowed) {
    if (Side > 0) {
        pawns &= ~(0xFFull << 56);
        const std::uint64_t single = (pawns << 8) & ~occupied;
        return Bits<Hard>(single & allowed) + Bits<Hard>(((single & (0xFFull << 16)) << 8) & ~occupied & allowed) +
               Bits<Hard>(((pawns & ~FileA) << 7) & enemy & allowed) +
               Bits<Hard>(((pawns & ~FileH) << 9) & enemy & allowed);
    }
    pawns &= ~0xFFull;
    const std::uint64_t single = (pawns >> 8) & ~occupied;
    return Bits<Hard>(single & allowed) + Bits<Hard>(((single & (0xFFull << 40)) >> 8) & ~occupied & allowed) +
           Bits<Hard>(((pawns & ~FileA) >> 9) & enemy & allowed) +
           Bits<Hard>(((pawns & ~FileH) >> 7) & enemy & allowed);
}

// Legal moves of a side that is not in check, in a standard position with
// one king of each colour, on the squares the record names, and every piece
// count above 0 (so that the attack tests look for every kind): a piece
// other than the king cannot expose it unless it is pinned, and then only by
// leaving the line of its pin, so those moves are counted from sets; king
// moves are tested against the enemy's pieces with the king lifted off the
// board, en passant and castling made and tested.
template <int Side, bool Hard>
[[gnu::always_inline]] inline int CountWithoutCheck(Position& p, const PieceSets& sets, std::uint64_t own, const AttackerSets& enemySets,
                      std::uint64_t pinned) {
    const std::uint64_t occupied = sets.occupied, enemy = occupied & ~own, free = ~own;
    const int king = Side > 0 ? p.whiteKing : p.blackKing;
    const int kingBit = BitOfSquare(king);
    // The targets of the piece on bit i that keep to its pin, if any.
    const auto kept = [pinned, kingBit](int i, std::uint64_t reached) {
        return (pinned >> i & 1) != 0 ? reached & PinLine(kingBit, i) : reached;
    };
    int count = 0;
    // A pinned knight cannot keep to any line.
    for (std::uint64_t set = sets.piece[6 + WhiteKnight * Side] & ~pinned; set != 0; set &= set - 1)
        count += Bits<Hard>(LeaperTargets.knight[std::countr_zero(set)] & free);
    for (std::uint64_t set = sets.piece[6 + WhiteBishop * Side]; set != 0; set &= set - 1) {
        const int i = std::countr_zero(set);
        count += Bits<Hard>(kept(i, BishopTargets(occupied, i) & free));
    }
    for (std::uint64_t set = sets.piece[6 + WhiteRook * Side]; set != 0; set &= set - 1) {
        const int i = std::countr_zero(set);
        count += Bits<Hard>(kept(i, RookTargets(occupied, i) & free));
    }
    for (std::uint64_t set = sets.piece[6 + WhiteQueen * Side]; set != 0; set &= set - 1) {
        const int i = std::countr_zero(set);
        count += Bits<Hard>(kept(i, (BishopTargets(occupied, i) | RookTargets(occupied, i)) & free));
    }
    const std::uint64_t pawns = sets.piece[6 + WhitePawn * Side];
    count += CountPawnMoves<Side, Hard>(pawns & ~pinned, occupied, enemy, ~0ull);
    for (std::uint64_t set = pawns & pinned; set != 0; set &= set - 1) {
        const int i = std::countr_zero(set);
        count += CountPawnMoves<Side, Hard>(1ull << i, occupied, enemy, PinLine(kingBit, i));
    }

    // The king: whatever it takes on its target, the pieces left attack
    // that square as they would after the move, the enemy's pawns, king and
    // knights on the squares they reach, the sliders along lines on which
    // the king no longer stands.
    const std::uint64_t enemyPawns = sets.piece[6 - WhitePawn * Side];
    std::uint64_t attacked = LeaperTargets.king[BitOfSquare(Side > 0 ? p.blackKing : p.whiteKing)] |
                             (Side > 0 ? ((enemyPawns & ~FileA) >> 9) | ((enemyPawns & ~FileH) >> 7)
                                       : ((enemyPawns & ~FileA) << 7) | ((enemyPawns & ~FileH) << 9));
    for (std::uint64_t set = enemySets.knights; set != 0; set &= set - 1)
        attacked |= LeaperTargets.knight[std::countr_zero(set)];
    const std::uint64_t lifted = occupied & ~(1ull << kingBit);
    for (std::uint64_t set = LeaperTargets.king[kingBit] & free & ~attacked; set != 0; set &= set - 1) {
        const int i = std::countr_zero(set);
        if (!SliderOnLines(lifted, enemySets.diagonal, i, 4) && !SliderOnLines(lifted, enemySets.straight, i, 0))
            ++count;
    }

    if (p.epSquare != 0) {
        for (int d : {17, 15}) {
            const int from = (p.epSquare - d * Side) & 0xFF;
            if (OnBoard(from) && p.board[from] == Side && IsLegal(p, from, p.epSquare)) ++count;
        }
    }

    // Castling as the generator offers it, then tested as every king move.
    const int home = Side > 0 ? 4 : 116;
    if (CastlingOffered(p, Side > 0 ? WhiteQueenSide : BlackQueenSide) && IsLegal(p, home, home - 2)) ++count;
    if (CastlingOffered(p, Side > 0 ? WhiteKingSide : BlackKingSide) && IsLegal(p, home, home + 2)) ++count;
    return count;
}

// CountLeafMoves for the side Side; -1 when the sets cannot count it.
template <int Side, bool Hard>
[[gnu::always_inline]] inline int CountFromSets(Position& p) {
    if ((p.castling & Chess960Castling) != 0) return -1;
    if (p.whiteRooks == 0 || p.blackRooks == 0 || p.whiteBishops == 0 || p.blackBishops == 0 ||
        p.whiteQueens == 0 || p.blackQueens == 0 || p.whiteKnights == 0 || p.blackKnights == 0 ||
        p.whitePawns == 0 || p.blackPawns == 0)
        return -1;
    const PiecePlanes planes = ReadPiecePlanes(p);
    const PieceSets sets = SplitPieces(planes);
    const int king = Side > 0 ? p.whiteKing : p.blackKing, enemyKing = Side > 0 ? p.blackKing : p.whiteKing;
    if (sets.piece[6 + WhiteKing * Side] != 1ull << BitOfSquare(king) ||
        sets.piece[6 - WhiteKing * Side] != 1ull << BitOfSquare(enemyKing))
        return -1;
    const AttackerSets enemySets = AttackerSetsFromPlanes<-Side>(planes);
    if (AttackedWithSets(p, static_cast<Square>(king), -Side, enemySets)) return -1;
    const std::uint64_t own = Side > 0 ? sets.occupied & ~planes.sign : planes.sign;
    const int count = CountWithoutCheck<Side, Hard>(p, sets, own, enemySets,
                                              PinnedBySets(sets.occupied, own, BitOfSquare(king), enemySets));
    // The list holds at most 255 moves; only a made-up placement comes near,
    // and it is counted from the list itself.
    return count < 200 ? count : -1;
}

// The moves of a node above the leaves are made with what is known of the
// checks on its king.
std::uint64_t PerftBelow(Position& p, int depth) {
    MoveList list;
    GenerateMoves(p, list);
    const CheckInfo check = InCheck(p) ? FindCheckers(p) : NoCheckers(p);
    std::uint64_t total = 0;
    for (int i = 1; i <= list.count; ++i) {
        UndoInfo u;
        const Move m = list.moves[i];
        if (!MakeMoveKnowingCheck(p, m, u, check))
            total += depth == 2 ? static_cast<std::uint64_t>(CountLeafMoves(p)) : PerftBelow(p, depth - 1);
        UnmakeMove(p, m, u);
    }
    return total;
}

}  // namespace

namespace {

int CountFromSets(Position& p) { return p.sideToMove > 0 ? CountFromSets<1, false>(p) : CountFromSets<-1, false>(p); }

#if defined(TAVRILO_POPCNT_COPY)
[[gnu::target("popcnt")]] int CountFromSetsWithPopcnt(Position& p) {
    return p.sideToMove > 0 ? CountFromSets<1, true>(p) : CountFromSets<-1, true>(p);
}
#endif

}  // namespace

int CountLeafMoves(Position& p) {
#if defined(TAVRILO_POPCNT_COPY)
    const int count = __builtin_cpu_supports("popcnt") ? CountFromSetsWithPopcnt(p) : CountFromSets(p);
#else
    const int count = CountFromSets(p);
#endif
    if (count >= 0) return count;
    MoveList list;
    GenerateMoves(p, list);
    return CountLegalMoves(p, list);
}

std::uint64_t Perft(Position& p, int depth) {
    if (depth <= 0) return 1;
    if (depth == 1) return static_cast<std::uint64_t>(CountLeafMoves(p));
    return PerftBelow(p, depth);
}
