// The board vocabulary: squares, pieces, moves, the Position and MoveList
// records, the Zobrist keys with ComputeHashKey, the GameHistory and ReadFEN.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// A square is a 0x88 index, rank * 16 + file; it is on the board when
// s & 0x88 is 0. Square arithmetic wraps at 8 bits.
using Square = std::uint8_t;

// 0 empty, 1..6 pawn, knight, bishop, rook, queen, king for White, the
// negatives for Black. Tables indexed by piece use PieceCode + 7.
using PieceCode = std::int8_t;

// From-square in bits 8..15, to-square in bits 0..7; promotion is always to a
// queen and carries no flag. 0 is never a real move.
using Move = std::uint32_t;

// Old castling rights in bits 24..31, old en-passant square in 16..23, the
// moving piece in 8..15 and the captured piece in 0..7.
using UndoInfo = std::uint32_t;

constexpr int WhitePawn = 1, WhiteKnight = 2, WhiteBishop = 3, WhiteRook = 4, WhiteQueen = 5, WhiteKing = 6;
constexpr int BlackPawn = -1, BlackKnight = -2, BlackBishop = -3, BlackRook = -4, BlackQueen = -5, BlackKing = -6;

// Castling right bits.
constexpr int WhiteQueenSide = 1, WhiteKingSide = 2, BlackQueenSide = 4, BlackKingSide = 8;

constexpr bool OnBoard(int s) { return (s & 0x88) == 0; }
constexpr Square MakeSquare(int file, int rank) { return static_cast<Square>(rank * 16 + file); }
constexpr int FromSquare(Move m) { return static_cast<int>((m >> 8) & 0xFF); }
constexpr int ToSquare(Move m) { return static_cast<int>(m & 0xFF); }
constexpr Move MakeMoveWord(int from, int to) { return static_cast<Move>(((from & 0xFF) << 8) | (to & 0xFF)); }
constexpr int UndoMoved(UndoInfo u) { return static_cast<std::int8_t>((u >> 8) & 0xFF); }
constexpr int UndoCaptured(UndoInfo u) { return static_cast<std::int8_t>(u & 0xFF); }

// One chess position. Byte fields in a fixed order; the ten counts are never
// changed by MakeMove or ReadFEN and only gate the attack tests.
struct Position {
    std::uint8_t castling;
    std::int8_t board[128];
    std::uint8_t epSquare;
    std::int8_t sideToMove;
    std::uint8_t whiteRooks, blackRooks, whiteBishops, blackBishops, whiteQueens, blackQueens,
        whiteKnights, blackKnights, whitePawns, blackPawns;
    std::uint8_t whiteKing;
    std::uint8_t blackKing;
};
static_assert(sizeof(Position) == 143, "Position is a record of byte fields");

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

// Black pieces are the negative bytes.
inline std::uint64_t NegativeSquares(const BoardBytes& b) { return SetOfMasks(b.pair[0], b.pair[1], b.pair[2], b.pair[3]); }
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

inline PiecePlanes ReadPiecePlanes(const Position& p) {
    using namespace occupancy_detail;
#if defined(__SSE2__)
    // A 16-bit shift by 7 - k moves bit k of every byte to its top bit.
    const BoardBytes b = LoadBoardBytes(p);
    const auto plane = [&b](int shift) {
        return SetOfMasks(_mm_slli_epi16(b.pair[0], shift), _mm_slli_epi16(b.pair[1], shift),
                          _mm_slli_epi16(b.pair[2], shift), _mm_slli_epi16(b.pair[3], shift));
    };
    return {NegativeSquares(b), plane(7), plane(6), plane(5)};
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
    const std::uint64_t w00 = whiteLow & not1, w01 = whiteLow & q.bit1, w10 = whiteHigh & not1, w11 = whiteHigh & q.bit1;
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

// Rays over occupancy sets. Direction r steps by RaySteps[r] on the 0x88
// board; the even directions climb to higher bits, the odd ones descend.
constexpr int RaySteps[8] = {1, -1, 16, -16, 17, -17, 15, -15};

struct RayTableRecord {
    std::uint64_t mask[8][64];    // the bits a ray passes from bit i to the edge
    std::uint64_t last[8][64];    // the bit of its edge square, bit i itself for an empty ray
    std::uint8_t length[8][64];   // how many squares the ray passes
    std::uint8_t distance[64][64];  // king steps between two bits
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
    for (int a = 0; a < 64; ++a)
        for (int b = 0; b < 64; ++b) {
            const int files = (a & 7) > (b & 7) ? (a & 7) - (b & 7) : (b & 7) - (a & 7);
            const int ranks = (a >> 3) > (b >> 3) ? (a >> 3) - (b >> 3) : (b >> 3) - (a >> 3);
            t.distance[a][b] = static_cast<std::uint8_t>(files > ranks ? files : ranks);
        }
    return t;
}();
static_assert(RayTables.length[0][0] == 7 && RayTables.length[4][0] == 7 && RayTables.length[5][0] == 0);
static_assert(RayTables.mask[2][0] == 0x0101010101010100ull && RayTables.mask[6][1] == 0x100ull);
static_assert(RayTables.last[4][0] == 1ull << 63 && RayTables.last[5][0] == 1ull && RayTables.distance[0][63] == 7);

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
        for (int line = 0; line < 4; ++line) t.line[line][i] = RayTables.mask[2 * line][i] | RayTables.mask[2 * line + 1][i];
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
        for (int d : {14, -14, 18, -18, 31, -31, 33, -33}) {
            const int s = (SquareOfBit(i) + d) & 0xFF;
            if (OnBoard(s)) t.knight[i] |= 1ull << BitOfSquare(s);
        }
        for (int d : {15, -15, 16, -16, 17, -17, 1, -1}) {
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
inline int RayReach(std::uint64_t set, int r, int i) { return RayTables.distance[i][RayStop(set, r, i)]; }

// Moves 1..count; the first captureCount entries are captures, en-passant
// captures and pawn pushes to the last rank. Entry 0 is unused.
struct MoveList {
    std::uint8_t count;
    std::uint8_t captureCount;
    Move moves[256];
};

// Process-wide: entry d + 128 is 1 when d is one of the eight king steps.
extern std::uint8_t KingStepTable[256];

// Zobrist tables, one per key word.
extern std::uint32_t ZobristPiece[3][2049];
extern std::uint32_t ZobristSide[3][3];  // indexed by sideToMove + 1
extern std::uint32_t ZobristCastle[3][256];
extern std::uint32_t ZobristEp[3][256];

// State of the linear congruential generator.
extern std::uint32_t RandomSeed;

// Advances RandomSeed and returns a number in 0 .. n - 1.
std::uint32_t NextRandom(std::uint32_t n);

// Draws every Zobrist word from the generator, in table order. The caller
// clears the transposition table afterwards.
void InitZobrist();

// The three key words of a position, computed from scratch.
void ComputeHashKey(const Position& p, std::uint32_t& w0, std::uint32_t& w1, std::uint32_t& w2);

// What MakeMove(p, m, u) changed on the board, p being the position after
// it, as piece-and-square indices (PieceCode + 7) * 128 + square. Taken off:
// the mover from its square, the piece that stood on the target, the pawn
// taken en passant or a castling rook from its corner. Put on: the piece the mover landed as (a queen after a promotion),
// a castling rook on the square the king crossed. For moves the generator
// offers.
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
// its home square castled.
constexpr bool TookEnPassant(Move m, UndoInfo u) {
    const int moved = UndoMoved(u), oldEp = static_cast<int>((u >> 16) & 0xFF);
    return oldEp != 0 && ToSquare(m) == oldEp && (moved == WhitePawn || moved == BlackPawn);
}
constexpr int EnPassantVictim(Move m, UndoInfo u) {
    return UndoMoved(u) == WhitePawn ? ToSquare(m) - 16 : ToSquare(m) + 16;
}
constexpr bool Castled(Move m, UndoInfo u) {
    const int moved = UndoMoved(u), from = FromSquare(m), to = ToSquare(m);
    return ((moved == WhiteKing && from == 4) || (moved == BlackKing && from == 116)) &&
           (to - from == 2 || from - to == 2);
}

inline PieceChanges ChangesOfMove(const Position& p, Move m, UndoInfo u) {
    const int from = FromSquare(m), to = ToSquare(m);
    const int moved = UndoMoved(u);
    PieceChanges c{{PieceSquareIndex(moved, from), 0, 0}, {PieceSquareIndex(p.board[to], to), 0}, 1, 1};
    if (UndoCaptured(u) != 0) c.removed[c.removedCount++] = PieceSquareIndex(UndoCaptured(u), to);
    if (TookEnPassant(m, u)) {
        c.removed[c.removedCount++] = PieceSquareIndex(-moved, EnPassantVictim(m, u));
    } else if (Castled(m, u)) {
        const int rook = moved == WhiteKing ? WhiteRook : BlackRook;
        c.removed[c.removedCount++] = PieceSquareIndex(rook, to > from ? from + 3 : from - 4);
        c.added[c.addedCount++] = PieceSquareIndex(rook, (from + to) / 2);
    }
    return c;
}

// The three key words as one value.
struct KeyWords {
    std::uint32_t w[3];
};

// The key words after MakeMove(p, m, u) returned, from the words before it;
// p is the position after the move, which must be one the generator offers.
// The same words as ComputeHashKey of p, each table entry of a square that
// changed taken out or put in (XOR is its own inverse).
KeyWords KeyAfterMove(const KeyWords& before, const Position& p, Move m, UndoInfo u);

// The key words after a null move that handed the move over and cleared the
// en-passant square oldEp.
KeyWords KeyAfterNullMove(const KeyWords& before, int oldEp);

// Keys of the positions of the game and of the search path, by ply.
constexpr int HistorySize = 1001;

// A position command keeps at most this many plies in the history, so that
// a search from its root always has room above it; older plies are dropped
// (they can never repeat once an irreversible move lies between).
constexpr int HistoryGameLimit = 700;

struct GameHistoryRecord {
    std::uint32_t key[3][HistorySize];
    std::int32_t ply;               // index of the current position
    std::int32_t lastIrreversible;  // ply of the latest pawn move or capture
    std::int32_t rootIndex;         // ply of the root of the next search
};

// The counters of a game that has no position yet: ply 0, the last
// irreversible move at 1; the root index is left as it is.
void ResetGameHistory(GameHistoryRecord& h);

// Records in h the position that has just been set up or reached by a move of
// the game: ply + 1, the key stored there, and the root index moved along.
// When the game is longer than HistoryGameLimit, the plies before the last
// irreversible move (and, if still too long, the oldest plies) are dropped.
void RecordGamePosition(GameHistoryRecord& h, const Position& p, bool irreversible);

// The record's own rules: off-board entries 0, a side to move of +1 or -1,
// rights only with king and rook at home, an en-passant square on the rank
// the last double step passed, and a lone king of a colour where its king
// square says. Tests and fuzzers call it after every change.
bool PositionIsConsistent(const Position& p);

// Sets the position from FEN text: placement, side to move, castling field
// and en-passant field. Reads nothing beyond the text and writes only the 64
// squares of the board; the piece counts are left as they are.
void ReadFEN(Position& p, std::string_view fen);
