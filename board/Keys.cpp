// SPDX-License-Identifier: GPL-3.0-or-later
#include "board/Keys.h"

#include "board/Occupancy.h"

// Fills the Zobrist tables from a linear congruential generator and builds a position's three
// 32-bit key words as the exclusive or of table entries. InitZobrist must run before a key is
// computed, and keys made from different table contents cannot be compared. ComputeHashKey walks
// the whole board, while KeyAfterMove and KeyAfterNullMove change only what the move changed, so
// an entry added to one must be added to the others.
std::uint32_t ZobristPiece[3][2049];
std::uint32_t ZobristSide[3][3];
std::uint32_t ZobristCastle[3][256];
std::uint32_t ZobristEp[3][256];

std::uint32_t RandomSeed;

// The seed wraps modulo 2^32, and the upper half of the 64-bit product scales it to the range
// below n. From seed 0 with n = 65536, the seed becomes 1 and gives 0, then 134775814 and gives
// 2056.
std::uint32_t NextRandom(std::uint32_t n) {
    RandomSeed = RandomSeed * 134775813u + 1u;
    return static_cast<std::uint32_t>((static_cast<std::uint64_t>(n) * RandomSeed) >> 32);
}

namespace {

// A key word is drawn as two halves, the upper first.
std::uint32_t NextKeyWord() {
    // Two statements fix the order of the draws, which operands of a single expression would leave
    // open.
    std::uint32_t high = NextRandom(65536);
    std::uint32_t low = NextRandom(65536);
    return (high << 16) | low;
}

// The castling word of a Chess960Castling position: the rights, and the file
// of each right's rook (entries 64 + 8 * RightIndex + file of the table).
[[gnu::noinline, gnu::cold]] std::uint32_t Chess960CastlingWord(int k, int castling, const std::uint8_t* rooks) {
    std::uint32_t word = ZobristCastle[k][castling];
    // A rook on file 5 for right 2 picks entry 64 + 16 + 5 = 85.
    for (int i = 0; i < 4; ++i)
        if ((castling >> i & 1) != 0) word ^= ZobristCastle[k][64 + 8 * i + (rooks[i] & 7)];
    return word;
}

}  // namespace

void InitZobrist() {
    // The nesting decides which draw lands where: swapping the loops would change the keys a given
    // seed produces.
    for (int i = 0; i <= 2048; ++i)
        for (int k = 0; k < 3; ++k) ZobristPiece[k][i] = NextKeyWord();
    for (int s = 0; s < 3; ++s)
        for (int k = 0; k < 3; ++k) ZobristSide[k][s] = NextKeyWord();
    for (int c = 0; c < 256; ++c)
        for (int k = 0; k < 3; ++k) ZobristCastle[k][c] = NextKeyWord();
    for (int e = 0; e < 256; ++e)
        for (int k = 0; k < 3; ++k) ZobristEp[k][e] = NextKeyWord();
}

void ComputeHashKey(const Position& p, std::uint32_t& w0, std::uint32_t& w1, std::uint32_t& w2) {
    std::uint32_t k0 = 0, k1 = 0, k2 = 0;
    for (std::uint64_t set = OccupiedSquares(p); set != 0; set &= set - 1) {
        const int s = LowestSquare(set);
        const int i = PieceSquareIndex(p.board[s], s);
        k0 ^= ZobristPiece[0][i];
        k1 ^= ZobristPiece[1][i];
        k2 ^= ZobristPiece[2][i];
    }
    // Black to move adds nothing, so one entry per word toggles the side in either direction.
    if (p.sideToMove == 1) {
        k0 ^= ZobristSide[0][2];
        k1 ^= ZobristSide[1][2];
        k2 ^= ZobristSide[2][2];
    }
    if ((p.castling & Chess960Castling) != 0) {
        k0 ^= Chess960CastlingWord(0, p.castling, p.castlingRooks);
        k1 ^= Chess960CastlingWord(1, p.castling, p.castlingRooks);
        k2 ^= Chess960CastlingWord(2, p.castling, p.castlingRooks);
    } else {
        k0 ^= ZobristCastle[0][p.castling];
        k1 ^= ZobristCastle[1][p.castling];
        k2 ^= ZobristCastle[2][p.castling];
    }
    if (p.epSquare != 0) {
        k0 ^= ZobristEp[0][p.epSquare];
        k1 ^= ZobristEp[1][p.epSquare];
        k2 ^= ZobristEp[2][p.epSquare];
    }
    w0 = k0;
    w1 = k1;
    w2 = k2;
}

KeyWords KeyAfterMove(const KeyWords& before, const Position& p, Move m, UndoInfo u) {
    KeyWords key = before;
    // Taking a piece out and putting one in are the same exclusive or.
    const auto change = [&key](int i) {
        for (int k = 0; k < 3; ++k) key.w[k] ^= ZobristPiece[k][i];
    };
    VisitChangesOfMove(p, m, u, change, change);
    const int oldCastling = static_cast<int>(u >> 24), oldEp = static_cast<int>((u >> 16) & 0xFF);
    for (int k = 0; k < 3; ++k) {
        key.w[k] ^= ZobristSide[k][2];
        // Unchanged rights cancel to zero here. For a Chess960 position the step below takes this
        // plain pair out again and puts the full castling words in.
        key.w[k] ^= ZobristCastle[k][oldCastling] ^ ZobristCastle[k][p.castling];
        if (oldEp != 0) key.w[k] ^= ZobristEp[k][oldEp];
        if (p.epSquare != 0) key.w[k] ^= ZobristEp[k][p.epSquare];
    }
    // The rook files of a Chess960 position's rights, taken out and put in.
    if ((oldCastling & Chess960Castling) != 0) [[unlikely]]
        for (int k = 0; k < 3; ++k)
            key.w[k] ^= Chess960CastlingWord(k, oldCastling, p.castlingRooks) ^ ZobristCastle[k][oldCastling] ^
                        Chess960CastlingWord(k, p.castling, p.castlingRooks) ^ ZobristCastle[k][p.castling];
    return key;
}

KeyWords KeyAfterNullMove(const KeyWords& before, int oldEp) {
    KeyWords key = before;
    for (int k = 0; k < 3; ++k) {
        key.w[k] ^= ZobristSide[k][2];
        // Zero means no en-passant square, and ComputeHashKey adds no entry for it either.
        if (oldEp != 0) key.w[k] ^= ZobristEp[k][oldEp];
    }
    return key;
}
