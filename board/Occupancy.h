// SPDX-License-Identifier: GPL-3.0-or-later
// Occupancy sets of a Position: which squares hold which pieces, as 64-bit
// sets, read from the board with SSE2 where the processor has it and with
// the scalar form otherwise, both here side by side.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "board/Board.h"

// Occupancy sets: bit file + 8 * rank stands for a square, so the lowest set
// bit is the lowest 0x88 square. Walking a set upwards visits squares in the
// order a1, b1 .. h8, downwards in the order h8, g8 .. a1, exactly as a scan
// of the 0x88 board does, but touching only the occupied squares. Built from
// the eight on-board bytes of each rank at a time; nothing is kept between
// calls, so any Position, however it was set up, gives its own sets.
static_assert(std::endian::native == std::endian::little, "rank words are read byte by byte from the low end");

namespace occupancy_detail {
constexpr std::uint64_t Low7 = 0x7F7F7F7F7F7F7F7Full;
constexpr std::uint64_t High = 0x8080808080808080ull;
// Gathers the bits 7, 15, .. 63 of a word into its top byte, file a lowest.
constexpr std::uint64_t Gather = 0x0102040810204080ull;

inline std::uint64_t RankWord(const Position& p, int rank) {
    std::uint64_t w;
    std::memcpy(&w, p.board + 16 * rank, sizeof w);
    return w;
}
inline std::uint64_t NonZeroBytes(std::uint64_t w) { return (((w & Low7) + Low7) | w) & High; }
inline std::uint64_t RankBits(std::uint64_t highBits) { return ((highBits >> 7) * Gather) >> 56; }

#if defined(__SSE2__)
// The 64 on-board bytes in four vector registers, ranks 2k and 2k + 1 in
// register k, so that the byte masks of a register are bits 16k .. 16k + 15
// of a set.
struct BoardBytes {
    __m128i pair[4];
};

inline BoardBytes LoadBoardBytes(const Position& p) {
    BoardBytes b;
    for (int k = 0; k < 4; ++k) {
        const __m128i low = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p.board + 32 * k));
        const __m128i high = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p.board + 32 * k + 16));
        b.pair[k] = _mm_unpacklo_epi64(low, high);
    }
    return b;
}

// The set of the bytes whose top bit is on in each register.
inline std::uint64_t SetOfMasks(__m128i a, __m128i b, __m128i c, __m128i d) {
    return static_cast<std::uint64_t>(static_cast<std::uint16_t>(_mm_movemask_epi8(a))) |
           static_cast<std::uint64_t>(static_cast<std::uint16_t>(_mm_movemask_epi8(b))) << 16 |
           static_cast<std::uint64_t>(static_cast<std::uint16_t>(_mm_movemask_epi8(c))) << 32 |
           static_cast<std::uint64_t>(static_cast<std::uint16_t>(_mm_movemask_epi8(d))) << 48;
}

// The squares holding the given piece code.
inline std::uint64_t SquaresEqualTo(const BoardBytes& b, int code) {
    const __m128i c = _mm_set1_epi8(static_cast<char>(code));
    return SetOfMasks(_mm_cmpeq_epi8(b.pair[0], c), _mm_cmpeq_epi8(b.pair[1], c), _mm_cmpeq_epi8(b.pair[2], c),
                      _mm_cmpeq_epi8(b.pair[3], c));
}

// The set of the bytes whose bit 7 - shift is on: a 16-bit shift by 7 - k
// moves bit k of every byte to its top bit. Forced inline, as its callers
// are, so that the shift is an immediate one in every copy of them (the
// perft count has one compiled for another instruction set).
[[gnu::always_inline]] inline std::uint64_t BitPlane(const BoardBytes& b, int shift) {
    return SetOfMasks(_mm_slli_epi16(b.pair[0], shift), _mm_slli_epi16(b.pair[1], shift),
                      _mm_slli_epi16(b.pair[2], shift), _mm_slli_epi16(b.pair[3], shift));
}

// Black pieces are the negative bytes.
inline std::uint64_t NegativeSquares(const BoardBytes& b) {
    return SetOfMasks(b.pair[0], b.pair[1], b.pair[2], b.pair[3]);
}
#endif
}  // namespace occupancy_detail

// Squares holding any piece.
inline std::uint64_t OccupiedSquares(const Position& p) {
    using namespace occupancy_detail;
#if defined(__SSE2__)
    return ~SquaresEqualTo(LoadBoardBytes(p), 0);
#else
    std::uint64_t set = 0;
    for (int rank = 0; rank < 8; ++rank) set |= RankBits(NonZeroBytes(RankWord(p, rank))) << (8 * rank);
    return set;
#endif
}

// Squares holding a piece of the side with the given sign (+1 White, -1 Black).
inline std::uint64_t SideSquares(const Position& p, int side) {
    using namespace occupancy_detail;
#if defined(__SSE2__)
    const BoardBytes b = LoadBoardBytes(p);
    const std::uint64_t black = NegativeSquares(b);
    return side > 0 ? ~(SquaresEqualTo(b, 0) | black) : black;
#else
    std::uint64_t set = 0;
    for (int rank = 0; rank < 8; ++rank) {
        const std::uint64_t w = RankWord(p, rank);
        const std::uint64_t bits = side > 0 ? NonZeroBytes(w) & ~w & High : w & High;
        set |= RankBits(bits) << (8 * rank);
    }
    return set;
#endif
}

// The piece codes of the board as four sets: the sign bit and bits 0..2 of
// each on-board byte. The codes -6..6 differ in these four bits, so any
// piece's squares follow with a few logic operations (PieceSquares).
struct PiecePlanes {
    std::uint64_t sign, bit0, bit1, bit2;
};

// Forced inline: the quiescence search reads the planes at every node.
[[gnu::always_inline]] inline PiecePlanes ReadPiecePlanes(const Position& p) {
    using namespace occupancy_detail;
#if defined(__SSE2__)
    const BoardBytes b = LoadBoardBytes(p);
    return {NegativeSquares(b), BitPlane(b, 7), BitPlane(b, 6), BitPlane(b, 5)};
#else
    PiecePlanes q{0, 0, 0, 0};
    for (int rank = 0; rank < 8; ++rank) {
        const std::uint64_t w = RankWord(p, rank);
        q.sign |= RankBits(w & High) << (8 * rank);
        q.bit0 |= RankBits((w << 7) & High) << (8 * rank);
        q.bit1 |= RankBits((w << 6) & High) << (8 * rank);
        q.bit2 |= RankBits((w << 5) & High) << (8 * rank);
    }
    return q;
#endif
}

// The squares holding the given piece code; code 0 gives the empty squares.
constexpr std::uint64_t PieceSquares(const PiecePlanes& q, int piece) {
    return (piece < 0 ? q.sign : ~q.sign) & (piece & 1 ? q.bit0 : ~q.bit0) & (piece & 2 ? q.bit1 : ~q.bit1) &
           (piece & 4 ? q.bit2 : ~q.bit2);
}

// Every piece's squares at once, by PieceCode + 6 (the empty code's entry
// unused), and the occupied squares: what PieceSquares gives, with the
// logic the codes share done once.
struct PieceSets {
    std::uint64_t occupied;
    std::uint64_t piece[13];
};

inline PieceSets SplitPieces(const PiecePlanes& q) {
    PieceSets s{};
    s.occupied = q.sign | q.bit0 | q.bit1 | q.bit2;
    const std::uint64_t not0 = ~q.bit0, not1 = ~q.bit1, not2 = ~q.bit2;
    // White codes 1..6 have the sign clear: 001 pawn, 010 knight, 011 bishop,
    // 100 rook, 101 queen, 110 king.
    const std::uint64_t white = ~q.sign, whiteLow = white & not2, whiteHigh = white & q.bit2;
    const std::uint64_t w00 = whiteLow & not1, w01 = whiteLow & q.bit1, w10 = whiteHigh & not1,
                        w11 = whiteHigh & q.bit1;
    s.piece[6 + WhitePawn] = w00 & q.bit0;
    s.piece[6 + WhiteKnight] = w01 & not0;
    s.piece[6 + WhiteBishop] = w01 & q.bit0;
    s.piece[6 + WhiteRook] = w10 & not0;
    s.piece[6 + WhiteQueen] = w10 & q.bit0;
    s.piece[6 + WhiteKing] = w11 & not0;
    // Black codes -1..-6 in their low bits: 111 pawn, 110 knight, 101 bishop,
    // 100 rook, 011 queen, 010 king.
    const std::uint64_t blackHigh = q.sign & q.bit2, blackLow = q.sign & not2;
    const std::uint64_t b11 = blackHigh & q.bit1, b10 = blackHigh & not1, b01 = blackLow & q.bit1;
    s.piece[6 + BlackPawn] = b11 & q.bit0;
    s.piece[6 + BlackKnight] = b11 & not0;
    s.piece[6 + BlackBishop] = b10 & q.bit0;
    s.piece[6 + BlackRook] = b10 & not0;
    s.piece[6 + BlackQueen] = b01 & q.bit0;
    s.piece[6 + BlackKing] = b01 & not0;
    return s;
}

// The 0x88 square of bit i of an occupancy set.
constexpr int SquareOfBit(int i) { return i + (i & 0x38); }

// The bit of a 0x88 square in an occupancy set.
constexpr int BitOfSquare(int s) { return (s & 7) | ((s >> 1) & 0x38); }

// The lowest and the highest square of a non-empty set.
inline int LowestSquare(std::uint64_t set) { return SquareOfBit(std::countr_zero(set)); }
inline int HighestSquare(std::uint64_t set) { return SquareOfBit(63 - std::countl_zero(set)); }

// The number of squares in a set. The default x86-64 target has no
// population-count instruction, and the library's fallback is a call; the
// parallel sum of bit fields is a dozen inline operations.
constexpr int CountSquares(std::uint64_t x) {
#if defined(__POPCNT__)
    return std::popcount(x);
#else
    x -= (x >> 1) & 0x5555555555555555ull;
    x = (x & 0x3333333333333333ull) + ((x >> 2) & 0x3333333333333333ull);
    x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Full;
    return static_cast<int>((x * 0x0101010101010101ull) >> 56);
#endif
}

// Takes the lowest (or the highest) square out of a non-empty set.
inline int PopLowestSquare(std::uint64_t& set) {
    const int i = std::countr_zero(set);
    set &= set - 1;
    return SquareOfBit(i);
}
inline int PopHighestSquare(std::uint64_t& set) {
    const int i = 63 - std::countl_zero(set);
    set ^= 1ull << i;
    return SquareOfBit(i);
}

// The pieces of one side that the attack tests look for, as sets, and the
// squares that hold any piece.
struct AttackerSets {
    std::uint64_t occupied;
    std::uint64_t knights;
    std::uint64_t diagonal;  // bishops and queens
    std::uint64_t straight;  // rooks and queens
};

// Those sets of the side Side (+1 White, -1 Black) from the planes of a board.
template <int Side>
AttackerSets AttackerSetsFromPlanes(const PiecePlanes& planes) {
    const std::uint64_t queens = PieceSquares(planes, WhiteQueen * Side);
    return {~PieceSquares(planes, 0), PieceSquares(planes, WhiteKnight * Side),
            PieceSquares(planes, WhiteBishop * Side) | queens, PieceSquares(planes, WhiteRook * Side) | queens};
}

// The same sets read from the board itself.
template <int Side>
AttackerSets ReadAttackerSets(const Position& p) {
#if defined(__SSE2__)
    using namespace occupancy_detail;
    const BoardBytes b = LoadBoardBytes(p);
    const __m128i empty = _mm_setzero_si128();
    const __m128i knight = _mm_set1_epi8(static_cast<char>(WhiteKnight * Side));
    const __m128i bishop = _mm_set1_epi8(static_cast<char>(WhiteBishop * Side));
    const __m128i rook = _mm_set1_epi8(static_cast<char>(WhiteRook * Side));
    const __m128i queen = _mm_set1_epi8(static_cast<char>(WhiteQueen * Side));
    __m128i e[4], n[4], d[4], s[4];
    for (int k = 0; k < 4; ++k) {
        const __m128i q = _mm_cmpeq_epi8(b.pair[k], queen);
        e[k] = _mm_cmpeq_epi8(b.pair[k], empty);
        n[k] = _mm_cmpeq_epi8(b.pair[k], knight);
        d[k] = _mm_or_si128(_mm_cmpeq_epi8(b.pair[k], bishop), q);
        s[k] = _mm_or_si128(_mm_cmpeq_epi8(b.pair[k], rook), q);
    }
    return {~SetOfMasks(e[0], e[1], e[2], e[3]), SetOfMasks(n[0], n[1], n[2], n[3]), SetOfMasks(d[0], d[1], d[2], d[3]),
            SetOfMasks(s[0], s[1], s[2], s[3])};
#else
    return AttackerSetsFromPlanes<Side>(ReadPiecePlanes(p));
#endif
}
