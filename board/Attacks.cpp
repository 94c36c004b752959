// SPDX-License-Identifier: GPL-3.0-or-later
#include "board/Attacks.h"

#include "board/Occupancy.h"
#include "board/Rays.h"

namespace {

inline bool PieceOn(const Position& p, int s, int piece) {
    int t = s & 0xFF;
    return OnBoard(t) && p.board[t] == piece;
}

// True when the first piece met from bit i along a ray of the range [first,
// first + 4) is one of the sliders given.
inline bool SliderOnRays(std::uint64_t occupied, std::uint64_t sliders, int i, int first) {
    for (int r = first; r < first + 4; ++r) {
        if ((RayTables.mask[r][i] & sliders) == 0) continue;
        const int b = FirstOnRay(occupied, r, i);
        if (b >= 0 && (sliders >> b & 1) != 0) return true;
    }
    return false;
}

// Which kinds of the attacking side the counts let the tests look for.
struct CountedKinds {
    bool knights;
    bool diagonal;  // bishops or queens
    bool straight;  // rooks or queens
};

template <int Side>
CountedKinds KindsCounted(const Position& p) {
    const int queens = Side > 0 ? p.whiteQueens : p.blackQueens;
    return {(Side > 0 ? p.whiteKnights : p.blackKnights) != 0,
            (Side > 0 ? p.whiteBishops : p.blackBishops) + queens != 0,
            (Side > 0 ? p.whiteRooks : p.blackRooks) + queens != 0};
}

// Side +1 asks about White's pieces, -1 about Black's. The piece counts
// gate each kind: a kind counted 0 is not looked for. The sets are read
// (by sets()) only when king, pawns and the counts leave the question open.
template <int Side, typename ReadSets>
bool AttackedBy(const Position& p, Square s, ReadSets sets) {
    const int king = Side > 0 ? p.whiteKing : p.blackKing;
    if (IsKingStep(s - king)) return true;
    const int pawns = Side > 0 ? p.whitePawns : p.blackPawns;
    if (pawns && (PieceOn(p, s - 17 * Side, WhitePawn * Side) || PieceOn(p, s - 15 * Side, WhitePawn * Side)))
        return true;
    const auto [knights, diagonal, straight] = KindsCounted<Side>(p);
    if (!knights && !diagonal && !straight) return false;

    const AttackerSets a = sets();
    const int i = BitOfSquare(s);
    if (knights && (LeaperTargets.knight[i] & a.knights) != 0) return true;
    // One bit scan per ray finds the first piece on it, and only lines that
    // hold a slider of the right kind are scanned at all.
    if (diagonal && (a.diagonal & LineMasks.diagonal[i]) != 0 && SliderOnRays(a.occupied, a.diagonal, i, 4))
        return true;
    if (straight && (a.straight & LineMasks.straight[i]) != 0 && SliderOnRays(a.occupied, a.straight, i, 0))
        return true;
    return false;
}

template <int Side>
bool AttackedBy(const Position& p, Square s) {
    return AttackedBy<Side>(p, s, [&p] { return ReadAttackerSets<Side>(p); });
}

// The same pieces as AttackedBy looks for, all of them collected.
template <int Side>
CheckInfo AttackersOf(const Position& p, Square s) {
    CheckInfo c{0, 0, s, Side > 0 ? p.whiteKing : p.blackKing};
    const auto add = [&c](int square) {
        if (c.count == 0) c.square = square;
        if (c.count < 2) ++c.count;
    };
    // The king is found by its square, not on the board: in a set-up
    // without that king its square may hold anything, and taking what
    // stands there does not end the attack, so no square is named for it.
    const int king = Side > 0 ? p.whiteKing : p.blackKing;
    if (IsKingStep(s - king)) add(-1);
    if ((Side > 0 ? p.whitePawns : p.blackPawns) != 0) {
        for (const int d : {17, 15})
            if (PieceOn(p, s - d * Side, WhitePawn * Side)) add((s - d * Side) & 0xFF);
    }
    const auto [knights, diagonal, straight] = KindsCounted<Side>(p);
    if (!knights && !diagonal && !straight) return c;

    const AttackerSets sets = ReadAttackerSets<Side>(p);
    const int i = BitOfSquare(s);
    if (knights) {
        for (std::uint64_t hits = LeaperTargets.knight[i] & sets.knights; hits != 0;) add(PopLowestSquare(hits));
    }
    for (int r = 0; r < 8; ++r) {
        const bool along = r < 4 ? straight : diagonal;
        if (!along) continue;
        const int b = FirstOnRay(sets.occupied, r, i);
        if (b >= 0 && ((r < 4 ? sets.straight : sets.diagonal) >> b & 1) != 0) add(SquareOfBit(b));
    }
    return c;
}

}  // namespace

CheckInfo FindCheckers(const Position& p) {
    return p.sideToMove == 1 ? AttackersOf<-1>(p, p.whiteKing) : AttackersOf<1>(p, p.blackKing);
}

bool AttackedByBlack(const Position& p, Square s) { return AttackedBy<-1>(p, s); }

bool AttackedByWhite(const Position& p, Square s) { return AttackedBy<1>(p, s); }

AttackerSets AttackerSetsOf(const PiecePlanes& planes, int side) {
    return side > 0 ? AttackerSetsFromPlanes<1>(planes) : AttackerSetsFromPlanes<-1>(planes);
}

bool AttackedWithSets(const Position& p, Square s, int side, const AttackerSets& sets) {
    return side > 0 ? AttackedBy<1>(p, s, [&sets] { return sets; }) : AttackedBy<-1>(p, s, [&sets] { return sets; });
}
