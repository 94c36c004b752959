// SPDX-License-Identifier: GPL-3.0-or-later
#include "board/GenCaptures.h"

#include <bit>

#include "board/MoveGen.h"
#include "board/Occupancy.h"
#include "board/Rays.h"

namespace {

// A list never holds more than 255 moves, since its count is a byte; only a
// made-up placement could offer more captures, and the rest are dropped.
constexpr int MaxListMoves = 255;

// A promotion push sorts ahead of every capture key, the highest being 254.
constexpr std::uint8_t PromotionKey = 255;

// Square arithmetic wraps at 8 bits, so a step off the lower edge lands on
// a value that the 0x88 test rejects.
constexpr int Step(int s, int d) { return (s + d) & 0xFF; }

// A 0x88 step as a change of bit in an occupancy set.
constexpr int BitStep(int d) {
    const int files = ((d + 2) & 15) - 2;
    return 8 * ((d - files) / 16) + files;
}
static_assert(BitStep(14) == 6 && BitStep(-33) == -17 && BitStep(-1) == -1 && BitStep(31) == 15);

// Per bit step (+ 17): its place in the order a leaper tries its steps.
struct LeaperStepRecord {
    std::uint8_t knight[35];
    std::uint8_t king[35];
};

constexpr LeaperStepRecord LeaperSteps = [] {
    LeaperStepRecord t{};
    for (int k = 0; k < 8; ++k) {
        t.knight[BitStep(KnightSteps[k]) + 17] = static_cast<std::uint8_t>(k);
        t.king[BitStep(KingSteps[k]) + 17] = static_cast<std::uint8_t>(k);
    }
    return t;
}();
constexpr std::uint64_t RankTwo = 0xFFull << 8;
constexpr std::uint64_t RankSeven = 0xFFull << 48;

// The captures are found piece kind by piece kind, not in the order of the
// board scan, and sorted afterwards. To come out as the scan would leave
// them, each entry carries, below its key, its place in the scan: the
// scan's number of the from-square (en passant after all 64) and then the
// number of the step or ray in the order the piece tries them. Entries are
// distinct, and sorting them highest first puts equal keys in scan order.
constexpr int OrderShift = 40;
constexpr int EnPassantPlace = 64;

std::uint64_t Entry(int key, int place, int step, int from, int to) {
    const auto order = static_cast<std::uint64_t>((127 - place) << 3 | (7 - step));
    return static_cast<std::uint64_t>(key) << CaptureKeyShift | order << OrderShift | MakeMoveWord(from, to);
}

// The sets a generation reads, built once from the piece planes.
struct CaptureSets {
    std::uint64_t occupied;
    std::uint64_t enemies;
    std::uint64_t own[7];  // by PieceCode * side
};

template <int Side>
CaptureSets SetsOf(const PiecePlanes& planes) {
    CaptureSets s;
    s.occupied = ~PieceSquares(planes, 0);
    s.enemies = Side > 0 ? planes.sign : s.occupied & ~planes.sign;
    s.own[0] = 0;
    for (int kind = WhitePawn; kind <= WhiteKing; ++kind) s.own[kind] = PieceSquares(planes, kind * Side);
    return s;
}

template <int Side>
struct CaptureCollector {
    const Position& p;
    const CaptureSets& sets;
    std::uint64_t* entries;
    int count;

    // White scans from h8 down to a1, Black from a1 up to h8.
    static int Place(int bit) { return Side > 0 ? 63 - bit : bit; }

    void Add(int key, int place, int step, int from, int to) { entries[++count] = Entry(key, place, step, from, to); }

    void Capture(int piece, int fromBit, int step, int toBit) {
        const int to = SquareOfBit(toBit);
        Add(CaptureOrder[piece + 7][p.board[to] + 7], Place(fromBit), step, SquareOfBit(fromBit), to);
    }

    void Pawns() {
        const std::uint64_t pawns = sets.own[WhitePawn];
        // The push from the seventh rank is the pawn's first move; a capture
        // onto the last rank is an ordinary capture, which MakeMove turns
        // into a queen.
        const std::uint64_t pushes =
            Side > 0 ? (pawns & RankSeven) << 8 & ~sets.occupied : (pawns & RankTwo) >> 8 & ~sets.occupied;
        for (std::uint64_t set = pushes; set != 0; set &= set - 1) {
            const int to = std::countr_zero(set);
            const int from = to - 8 * Side;
            Add(PromotionKey, Place(from), 0, SquareOfBit(from), SquareOfBit(to));
        }
        // Steps 17 and 15 for White, -17 and -15 for Black, in that order.
        const std::uint64_t first =
            Side > 0 ? (pawns & ~FileH) << 9 & sets.enemies : (pawns & ~FileA) >> 9 & sets.enemies;
        const std::uint64_t second =
            Side > 0 ? (pawns & ~FileA) << 7 & sets.enemies : (pawns & ~FileH) >> 7 & sets.enemies;
        for (std::uint64_t set = first; set != 0; set &= set - 1) {
            const int to = std::countr_zero(set);
            Capture(Side * WhitePawn, to - 9 * Side, 1, to);
        }
        for (std::uint64_t set = second; set != 0; set &= set - 1) {
            const int to = std::countr_zero(set);
            Capture(Side * WhitePawn, to - 7 * Side, 2, to);
        }
    }

    void Leapers(int kind, const std::uint64_t (&targets)[64], const std::uint8_t (&steps)[35]) {
        for (std::uint64_t set = sets.own[kind]; set != 0; set &= set - 1) {
            const int from = std::countr_zero(set);
            for (std::uint64_t hits = targets[from] & sets.enemies; hits != 0; hits &= hits - 1) {
                const int to = std::countr_zero(hits);
                Capture(Side * kind, from, steps[to - from + 17], to);
            }
        }
    }

    // A slider takes the first piece on each ray, if it is an enemy. The
    // edge square stands in when a ray is empty (the slider's own bit when
    // it has no ray there), and it never holds an enemy.
    template <int Rays>
    void Sliders(int kind, const int (&rays)[Rays]) {
        for (std::uint64_t set = sets.own[kind]; set != 0; set &= set - 1) {
            const int from = std::countr_zero(set);
            for (int k = 0; k < Rays; ++k) {
                const int r = rays[k];
                // A ray without an enemy on it takes nothing.
                if ((RayTables.mask[r][from] & sets.enemies) == 0) continue;
                const std::uint64_t hit = (RayTables.mask[r][from] & sets.occupied) | RayTables.last[r][from];
                const int first = (r & 1) == 0 ? std::countr_zero(hit) : 63 - std::countl_zero(hit);
                if ((sets.enemies >> first & 1) != 0) Capture(Side * kind, from, k, first);
            }
        }
    }

    void EnPassant() {
        // Its target square is empty, so the key is named directly: a pawn
        // taking a pawn.
        if (p.epSquare == 0) return;
        const int ep = p.epSquare;
        const int pawn = WhitePawn * Side;
        const int steps[2] = {-17 * Side, -15 * Side};
        for (int k = 0; k < 2; ++k) {
            const int from = Step(ep, steps[k]);
            if (OnBoard(from) && p.board[from] == pawn)
                Add(CaptureOrder[pawn + 7][-pawn + 7], EnPassantPlace + k, 0, from, ep);
        }
    }
};

// When there are more captures than a list holds, the ones the board scan
// meets last are dropped, before sorting.
int KeepFirstOfTheScan(std::uint64_t* entries, int count) {
    bool present[1 << 10] = {};
    for (int k = 1; k <= count; ++k) present[entries[k] >> OrderShift & 0x3FF] = true;
    int threshold = 1 << 10;
    for (int kept = 0; kept < MaxListMoves;)
        if (present[--threshold]) ++kept;
    int n = 0;
    for (int k = 1; k <= count; ++k)
        if ((entries[k] >> OrderShift & 0x3FF) >= static_cast<std::uint64_t>(threshold)) entries[++n] = entries[k];
    return n;
}

template <int Side>
int CollectCaptures(const Position& p, const PiecePlanes& planes, std::uint64_t* entries) {
    const CaptureSets sets = SetsOf<Side>(planes);
    CaptureCollector<Side> c{p, sets, entries, 0};
    c.Pawns();
    c.Leapers(WhiteKnight, LeaperTargets.knight, LeaperSteps.knight);
    c.Sliders(WhiteBishop, BishopRays);
    c.Sliders(WhiteRook, RookRays);
    c.Sliders(WhiteQueen, QueenRays);
    c.Leapers(WhiteKing, LeaperTargets.king, LeaperSteps.king);
    c.EnPassant();
    return c.count;
}

}  // namespace

int GenerateCaptureEntries(const Position& p, const PiecePlanes& planes, std::uint64_t* entries) {
    int count = p.sideToMove > 0 ? CollectCaptures<1>(p, planes, entries) : CollectCaptures<-1>(p, planes, entries);
    if (count > MaxListMoves) count = KeepFirstOfTheScan(entries, count);

    // Insertion sort, highest entry first.
    for (int k = 2; k <= count; ++k) {
        const std::uint64_t e = entries[k];
        int j = k;
        while (j > 1 && entries[j - 1] < e) {
            entries[j] = entries[j - 1];
            --j;
        }
        entries[j] = e;
    }
    return count;
}

int GenerateCaptures(const Position& p, Move* moves, std::uint8_t* keys) {
    std::uint64_t entries[MaxCaptureEntries + 1];
    const int count = GenerateCaptureEntries(p, ReadPiecePlanes(p), entries);
    for (int k = 1; k <= count; ++k) {
        moves[k] = CaptureEntryMove(entries[k]);
        keys[k] = static_cast<std::uint8_t>(CaptureEntryKey(entries[k]));
    }
    return count;
}
