// SPDX-License-Identifier: GPL-3.0-or-later
// Rays and lines over occupancy sets, and the squares the leapers reach.
#pragma once

#include <bit>
#include <cstdint>

#include "board/Board.h"
#include "board/Occupancy.h"

// Rays over occupancy sets. Direction r steps by RaySteps[r] on the 0x88
// board; the even directions climb to higher bits, the odd ones descend.
constexpr int RaySteps[8] = {1, -1, 16, -16, 17, -17, 15, -15};

// The directions of the sliders, in the order the generators try them:
// 17, -17, 15, -15 for the bishop, 1, -1, 16, -16 for the rook, the bishop's
// then the rook's for the queen.
constexpr int BishopRays[4] = {4, 5, 6, 7};
constexpr int RookRays[4] = {0, 1, 2, 3};
constexpr int QueenRays[8] = {4, 5, 6, 7, 0, 1, 2, 3};
static_assert(RaySteps[4] == 17 && RaySteps[5] == -17 && RaySteps[6] == 15 && RaySteps[7] == -15);

struct RayTableRecord {
    std::uint64_t mask[8][64];   // the bits a ray passes from bit i to the edge
    std::uint64_t last[8][64];   // the bit of its edge square, bit i itself for an empty ray
    std::uint8_t length[8][64];  // how many squares the ray passes
};

inline constexpr RayTableRecord RayTables = [] {
    RayTableRecord t{};
    for (int r = 0; r < 8; ++r)
        for (int i = 0; i < 64; ++i) {
            t.last[r][i] = 1ull << i;
            int s = SquareOfBit(i);
            for (s = (s + RaySteps[r]) & 0xFF; OnBoard(s); s = (s + RaySteps[r]) & 0xFF) {
                t.last[r][i] = 1ull << BitOfSquare(s);
                t.mask[r][i] |= t.last[r][i];
                ++t.length[r][i];
            }
        }
    return t;
}();
static_assert(RayTables.length[0][0] == 7 && RayTables.length[4][0] == 7 && RayTables.length[5][0] == 0);
static_assert(RayTables.mask[2][0] == 0x0101010101010100ull && RayTables.mask[6][1] == 0x100ull);
static_assert(RayTables.last[4][0] == 1ull << 63 && RayTables.last[5][0] == 1ull);

// The squares of the lines through bit i, bit i itself left out: line 0 is
// its rank, 1 its file, 2 its a1-h8 diagonal and 3 the other diagonal, each
// the rays 2 * line and 2 * line + 1; and the rank and file together, the
// two diagonals together.
struct LineMaskRecord {
    std::uint64_t line[4][64];
    std::uint64_t straight[64];
    std::uint64_t diagonal[64];
};

inline constexpr LineMaskRecord LineMasks = [] {
    LineMaskRecord t{};
    for (int i = 0; i < 64; ++i) {
        for (int line = 0; line < 4; ++line)
            t.line[line][i] = RayTables.mask[2 * line][i] | RayTables.mask[2 * line + 1][i];
        t.straight[i] = t.line[0][i] | t.line[1][i];
        t.diagonal[i] = t.line[2][i] | t.line[3][i];
    }
    return t;
}();
static_assert(LineMasks.line[1][0] == 0x0101010101010100ull && LineMasks.diagonal[0] == 0x8040201008040200ull);

// The squares a knight or a king on bit i reaches, as sets.
struct LeaperTargetRecord {
    std::uint64_t knight[64];
    std::uint64_t king[64];
};

inline constexpr LeaperTargetRecord LeaperTargets = [] {
    LeaperTargetRecord t{};
    for (int i = 0; i < 64; ++i) {
        for (const int d : KnightSteps) {
            const int s = (SquareOfBit(i) + d) & 0xFF;
            if (OnBoard(s)) t.knight[i] |= 1ull << BitOfSquare(s);
        }
        for (const int d : KingSteps) {
            const int s = (SquareOfBit(i) + d) & 0xFF;
            if (OnBoard(s)) t.king[i] |= 1ull << BitOfSquare(s);
        }
    }
    return t;
}();
static_assert(LeaperTargets.knight[0] == 0x20400ull && LeaperTargets.king[63] == 0x40C0000000000000ull);

// The a- and h-file in an occupancy set.
constexpr std::uint64_t FileA = 0x0101010101010101ull, FileH = FileA << 7;

// The bit of the first square of set met along direction r from bit i, or
// -1 when the ray reaches the edge without meeting one.
inline int FirstOnRay(std::uint64_t set, int r, int i) {
    const std::uint64_t hit = RayTables.mask[r][i] & set;
    if (hit == 0) return -1;
    return (r & 1) == 0 ? std::countr_zero(hit) : 63 - std::countl_zero(hit);
}

// The bit where a slider on bit i stops along direction r: the first one of
// set, else the edge square, or bit i itself when the ray is empty.
inline int RayStop(std::uint64_t set, int r, int i) {
    // The edge square stands in for a blocker, so that there always is one.
    const std::uint64_t hit = (RayTables.mask[r][i] & set) | RayTables.last[r][i];
    return (r & 1) == 0 ? std::countr_zero(hit) : 63 - std::countl_zero(hit);
}

// Squares a slider on bit i passes along direction r up to and including
// the first one of set, or to the edge.
inline int RayReach(std::uint64_t set, int r, int i) {
    return KingDistance(SquareOfBit(i), SquareOfBit(RayStop(set, r, i)));
}
