// SPDX-License-Identifier: GPL-3.0-or-later
#include "eval/Evaluation.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>
#include <cstring>

#include "board/Occupancy.h"
#include "board/Rays.h"

std::int32_t MiddleGameTable[2049];
std::int32_t EndGameTable[2049];

namespace {

// clang-format off
enum SquareName : int {
    A1 = 0,   B1, C1, D1, E1, F1, G1, H1,
    A2 = 16,  B2, C2, D2, E2, F2, G2, H2,
    A3 = 32,  B3, C3, D3, E3, F3, G3, H3,
    A4 = 48,  B4, C4, D4, E4, F4, G4, H4,
    A5 = 64,  B5, C5, D5, E5, F5, G5, H5,
    A6 = 80,  B6, C6, D6, E6, F6, G6, H6,
    A7 = 96,  B7, C7, D7, E7, F7, G7, H7,
    A8 = 112, B8, C8, D8, E8, F8, G8, H8,
};
// clang-format on

// How far a rank or file index lies from the middle: 12, 6, 2, 0, 0, 2, 6, 12.
constexpr int CentreDistance(int x) { return (x - 3) * (x - 4); }

// 0 on d4, e4, d5 and e5, 24 in the corners.
constexpr int CentreDistance(int rank, int file) { return CentreDistance(rank) + CentreDistance(file); }

static_assert(CentreDistance(0, 0) == 24 && CentreDistance(3, 4) == 0 && CentreDistance(1, 2) == 8);

constexpr bool OnEdge(int rank, int file) { return rank == 0 || rank == 7 || file == 0 || file == 7; }

// Every write sets a White entry and, with the opposite sign, the entry of the
// Black piece on the mirrored square, so the two colours can never drift apart.
void SetEntry(std::int32_t* table, int piece, int rank, int file, int value) {
    table[PieceSquareIndex(piece, 16 * rank + file)] = value;
    table[PieceSquareIndex(-piece, 16 * (7 - rank) + file)] = -value;
}

void AddToEntry(std::int32_t* table, int piece, int rank, int file, int amount) {
    SetEntry(table, piece, rank, file, table[PieceSquareIndex(piece, 16 * rank + file)] + amount);
}

// Base values of pawn .. king on all 64 squares.
void SetBaseValues(std::int32_t* table, const int (&values)[7]) {
    for (int piece = WhitePawn; piece <= WhiteKing; ++piece)
        for (int rank = 0; rank < 8; ++rank)
            for (int file = 0; file < 8; ++file) SetEntry(table, piece, rank, file, values[piece]);
}

// The same knight placement serves both phases: away from the rim, and a
// little more for the central squares further up the board.
void SetKnights(std::int32_t* table) {
    for (int rank = 0; rank < 8; ++rank)
        for (int file = 0; file < 8; ++file)
            SetEntry(table, WhiteKnight, rank, file,
                     3030 - CentreDistance(rank, file) - (OnEdge(rank, file) ? 100 : 0));
    for (int rank = 2; rank <= 5; ++rank)
        for (int file = 2; file <= 5; ++file) AddToEntry(table, WhiteKnight, rank, file, rank);
}

// Bishops like the long diagonals and, fianchettoed on b2 or g2, a bit more.
void SetBishops(std::int32_t* table, int backRankCut) {
    for (int rank = 0; rank < 8; ++rank)
        for (int file = 0; file < 8; ++file)
            SetEntry(table, WhiteBishop, rank, file, 3100 - CentreDistance(rank, file) - (rank == 0 ? backRankCut : 0));
    AddToEntry(table, WhiteBishop, 1, 1, 10);
    AddToEntry(table, WhiteBishop, 1, 6, 10);
}

// Rooks on the central files, and far more on the seventh and eighth ranks.
void SetRooks(std::int32_t* table, int centreFiles, int innerFiles) {
    for (int rank = 0; rank < 8; ++rank) {
        SetEntry(table, WhiteRook, rank, 3, centreFiles);
        SetEntry(table, WhiteRook, rank, 4, centreFiles);
        SetEntry(table, WhiteRook, rank, 2, innerFiles);
        SetEntry(table, WhiteRook, rank, 5, innerFiles);
    }
    for (int file = 0; file < 8; ++file) {
        AddToEntry(table, WhiteRook, 6, file, 200);
        AddToEntry(table, WhiteRook, 7, file, 210);
    }
}

void BuildMiddleGameTable(std::int32_t* table) {
    SetBaseValues(table, {0, 1000, 3000, 3000, 4750, 9000, 100000});

    // The centre pawns gain most by advancing; the wing pawns are best left
    // at home in front of a castled king.
    for (int rank = 1; rank < 8; ++rank)
        for (int file = 0; file < 8; ++file) {
            int value = 1000 + 2 * rank;
            if (file == 3 || file == 4) {
                value = 1000 + 10 * rank;
                if (rank == 2 || rank == 3) value += 20 * (rank - 1);
                if (rank >= 4) value += 40;
            } else if ((file <= 1 || file >= 6) && rank <= 2) {
                value = 1080 - 20 * rank;
            }
            SetEntry(table, WhitePawn, rank, file, value);
        }

    SetKnights(table);
    SetBishops(table, 50);
    SetRooks(table, 4800, 4780);

    // With the queens on, the king hides in a corner, or beside it once castled.
    for (int rank = 0; rank < 8; ++rank)
        for (int file = 0; file < 8; ++file)
            SetEntry(table, WhiteKing, rank, file, 100000 + 10 * CentreDistance(rank, file));
    SetEntry(table, WhiteKing, 0, 6, table[PieceSquareIndex(WhiteKing, H1)]);
    SetEntry(table, WhiteKing, 0, 1, table[PieceSquareIndex(WhiteKing, A1)]);
}

void BuildEndGameTable(std::int32_t* table) {
    SetBaseValues(table, {0, 1000, 3000, 3000, 4850, 9000, 100000});

    // A passed pawn's worth grows quickly as it nears the queening square.
    for (int rank = 1; rank < 8; ++rank)
        for (int file = 0; file < 8; ++file) SetEntry(table, WhitePawn, rank, file, 1000 + 30 * rank + 5 * rank * rank);

    // A centralised queen; the first rank keeps the plain value.
    for (int rank = 1; rank < 8; ++rank)
        for (int file = 0; file < 8; ++file)
            SetEntry(table, WhiteQueen, rank, file, 9080 - 5 * CentreDistance(rank, file));

    SetKnights(table);
    SetBishops(table, 0);
    SetRooks(table, 4900, 4880);

    // Without queens the king comes out to the centre.
    for (int rank = 0; rank < 8; ++rank)
        for (int file = 0; file < 8; ++file)
            SetEntry(table, WhiteKing, rank, file, 100000 - 10 * CentreDistance(rank, file));
}

// Material weights for the game phase by the absolute PieceCode.
constexpr int PhaseWeight[7] = {0, 0, 3, 3, 5, 12, 0};

bool Holds(const std::int8_t* board, int s, int piece) { return OnBoard(s) && board[s] == piece; }

// How far sliders reach, line by line. A line's squares, read out of an
// occupancy set into six bits (its squares off the rim), index a table of the
// squares a slider on a given square passes along both directions of the
// line: the empty ones and the first occupied one each way. The rim squares
// never change how far a slider gets, since a ray ends there anyway.
namespace reach_detail {

// A diagonal holds one square per file, a file one per rank: multiplying
// such a line's bits by these constants copies each of them, without
// carries, to a bit of its own in the top byte.
constexpr std::uint64_t FileB = 0x0202020202020202ull;
constexpr std::uint64_t MainDiagonal = 0x8040201008040201ull;

// Six bits of the line of LineMasks through bit: 0 its rank, 1 its file,
// 2 and 3 its diagonals.
constexpr int LineIndex(int line, std::uint64_t occupied, int bit) {
    switch (line) {
        case 0: return static_cast<int>((occupied >> ((bit & 0x38) + 1)) & 63);
        case 1: return static_cast<int>((((occupied >> (bit & 7)) & FileA) * MainDiagonal) >> 57 & 63);
        default: return static_cast<int>(((occupied & LineMasks.line[line][bit]) * FileB) >> 58);
    }
}

struct ReachRecord {
    std::uint8_t count[4][64][64];  // [line][bit][LineIndex]
};

// Built when the program starts (a compile-time table would take the compiler
// past its evaluation limits).
const ReachRecord ReachTables = [] {
    ReachRecord t{};
    for (int line = 0; line < 4; ++line)
        for (int bit = 0; bit < 64; ++bit) {
            // Every placement of pieces on the line's other squares, walked
            // square by square.
            const std::uint64_t squares = LineMasks.line[line][bit];
            std::uint64_t subset = 0;
            do {
                int reached = 0;
                for (int k = 0; k < 2; ++k) {
                    const int step = RaySteps[2 * line + k];
                    for (int s = (SquareOfBit(bit) + step) & 0xFF; OnBoard(s); s = (s + step) & 0xFF) {
                        ++reached;
                        if ((subset >> BitOfSquare(s) & 1) != 0) break;
                    }
                }
                // The slider's own bit may be in the set or not.
                t.count[line][bit][LineIndex(line, subset, bit)] = static_cast<std::uint8_t>(reached);
                t.count[line][bit][LineIndex(line, subset | 1ull << bit, bit)] = static_cast<std::uint8_t>(reached);
                subset = (subset - squares) & squares;
            } while (subset != 0);
        }
    return t;
}();

}  // namespace reach_detail

// Open files count for more than open ranks. A rook looks through rooks of
// its own colour, so those are left out of the set it is given.
int BishopMobility(std::uint64_t occupied, int bit) { return 5 * BishopReach(occupied, bit); }

int RookMobility(std::uint64_t blockers, int bit) {
    return 10 * FileReach(blockers, bit) + 3 * RankReach(blockers, bit);
}

// The squares of one rank (0..7) in an occupancy set.
constexpr std::uint64_t RankMask(int rank) { return 0xFFull << (8 * rank); }

// How many of the files c..f (bits 2..5) a file mask holds, read from a
// table of the sixteen answers packed in nibbles.
int CentreFileCount(std::uint64_t files) { return (0x4332322132212110ull >> (4 * ((files >> 2) & 15))) & 15; }

// Pawns of one set on files c..f of a rank that stand right of another such
// pawn: the pairs c-d, d-e and e-f.
int CentreDuos(std::uint64_t pawns, int rank) {
    const std::uint64_t centre = (pawns >> (8 * rank)) & 0x3C;
    return CentreFileCount(centre & (centre << 1));
}

// Pawns close to queening, from White's point of view: a guarded pawn or a
// pair side by side is hard to stop.
int AdvancedPawns(const std::int8_t* board, std::uint64_t whitePawns, std::uint64_t blackPawns) {
    int v = 0;
    int previous = -1;
    if (whitePawns & RankMask(6)) {
        for (int s = A7; s <= H7; ++s) {
            if (board[s] != WhitePawn) continue;
            if (Holds(board, s - 17, WhitePawn) || Holds(board, s - 15, WhitePawn)) v += 700;
            v += 1000;
            if (previous == s - 1) v += 1000;
            previous = s;
        }
    }
    previous = -1;
    if (blackPawns & RankMask(1)) {
        for (int s = A2; s <= H2; ++s) {
            if (board[s] != BlackPawn) continue;
            if (Holds(board, s + 17, BlackPawn) || Holds(board, s + 15, BlackPawn)) v -= 700;
            v -= 1000;
            if (previous == s - 1) v -= 1000;
            previous = s;
        }
    }
    // A pawn on the sixth rank counts as advanced only while no enemy pawn
    // stands in its way; a neighbour on the same rank helps even so.
    previous = -1;
    if (whitePawns & RankMask(5)) {
        for (int s = A6; s <= H6; ++s) {
            if (board[s] != WhitePawn) continue;
            if (board[s + 16] != BlackPawn) {
                v += 400;
                if (Holds(board, s - 17, WhitePawn) || Holds(board, s - 15, WhitePawn)) v += 600;
            }
            if (previous == s - 1) v += 1000;
            previous = s;
        }
    }
    previous = -1;
    if (blackPawns & RankMask(2)) {
        for (int s = A3; s <= H3; ++s) {
            if (board[s] != BlackPawn) continue;
            if (board[s - 16] != WhitePawn) {
                v -= 400;
                if (Holds(board, s + 17, BlackPawn) || Holds(board, s + 15, BlackPawn)) v -= 600;
            }
            if (previous == s - 1) v -= 1000;
            previous = s;
        }
    }
    // Centre pawns side by side; the pair that has crossed into the enemy half
    // is worth a little more.
    v += 30 * CentreDuos(whitePawns, 3);
    v += 40 * CentreDuos(whitePawns, 4);
    v -= 30 * CentreDuos(blackPawns, 4);
    v -= 40 * CentreDuos(blackPawns, 3);
    return v;
}

// A king tucked in on either wing; with the rook still in the corner the king
// has only stepped aside and is not castled.
bool WhiteCastledKingSide(const Position& p) {
    return (p.whiteKing == G1 || p.whiteKing == H1 || p.whiteKing == H2) && p.board[H1] != WhiteRook;
}
bool WhiteCastledQueenSide(const Position& p) {
    return (p.whiteKing == A1 || p.whiteKing == B1 || p.whiteKing == A2) && p.board[A1] != WhiteRook;
}
bool BlackCastledKingSide(const Position& p) {
    return (p.blackKing == G8 || p.blackKing == H8 || p.blackKing == H7) && p.board[H8] != BlackRook;
}
bool BlackCastledQueenSide(const Position& p) {
    return (p.blackKing == A8 || p.blackKing == B8 || p.blackKing == A7) && p.board[A8] != BlackRook;
}

// An enemy queen on the board makes the king's shelter matter: a castled king
// behind its pawns is safe, an uncastled one pays. Without it, castling is a
// small plus on its own.
int KingShelter(const Position& p, bool whiteQueen, bool blackQueen) {
    const std::int8_t* board = p.board;
    int v = 0;
    if (blackQueen) {
        v -= 450;
        if (WhiteCastledKingSide(p)) {
            v += 300;
            if ((board[H2] == WhitePawn || board[H3] == WhitePawn) &&
                (board[G2] == WhitePawn || (board[G3] == WhitePawn && board[F2] == WhitePawn)))
                v += 300;
        }
        if (WhiteCastledQueenSide(p)) {
            v += 300;
            if ((board[A2] == WhitePawn || board[A3] == WhitePawn) &&
                (board[B2] == WhitePawn || (board[B3] == WhitePawn && board[C2] == WhitePawn)))
                v += 300;
        }
    } else {
        if (WhiteCastledQueenSide(p)) v += 200;
        if (WhiteCastledKingSide(p)) v += 200;
    }
    if (whiteQueen) {
        v += 450;
        if (BlackCastledQueenSide(p)) {
            v -= 300;
            if ((board[A7] == BlackPawn || board[A6] == BlackPawn) &&
                (board[B7] == BlackPawn || (board[B6] == BlackPawn && board[C7] == BlackPawn)))
                v -= 300;
        }
        if (BlackCastledKingSide(p)) {
            v -= 300;
            if ((board[H7] == BlackPawn || board[H6] == BlackPawn) &&
                (board[G7] == BlackPawn || (board[G6] == BlackPawn && board[F7] == BlackPawn)))
                v -= 300;
        }
    } else {
        if (BlackCastledQueenSide(p)) v -= 200;
        if (BlackCastledKingSide(p)) v -= 200;
    }
    return v;
}

std::uint64_t Set(const PieceSets& sets, int piece) { return sets.piece[piece + 6]; }

// A side that has given up a castling right has lost some king safety: 50
// for each, by the four right bits.
constexpr auto LostRightsTerm = [] {
    std::array<std::int32_t, 16> t{};
    for (int c = 0; c < 16; ++c)
        t[static_cast<std::size_t>(c)] = ((c & WhiteQueenSide) == 0 ? -50 : 0) + ((c & WhiteKingSide) == 0 ? -50 : 0) +
                                         ((c & BlackQueenSide) == 0 ? 50 : 0) + ((c & BlackKingSide) == 0 ? 50 : 0);
    return t;
}();

// The bit of a square in the occupancy sets.
constexpr std::uint64_t BitOf(int square) { return 1ull << BitOfSquare(square); }

// A bishop that has taken the pawn on a7, b8, h7 or g8 (or their Black
// counterparts) is shut in by the pawn beside it and usually lost: a White
// bishop on one of them with a Black pawn on b6, c7, g6 or f7 in turn, the
// square diagonally next to it a rank towards White's side and a file
// towards the centre; most positions have no bishop on those squares.
int TrappedBishops(std::uint64_t whiteBishops, std::uint64_t blackBishops, std::uint64_t whitePawns,
                   std::uint64_t blackPawns) {
    constexpr std::uint64_t WhiteTraps = BitOf(A7) | BitOf(B8) | BitOf(H7) | BitOf(G8);
    constexpr std::uint64_t BlackTraps = BitOf(A2) | BitOf(B1) | BitOf(H2) | BitOf(G1);
    int v = 0;
    if (const std::uint64_t w = whiteBishops & WhiteTraps; w != 0) {
        const std::uint64_t queenSide = w & (BitOf(A7) | BitOf(B8)), kingSide = w & (BitOf(H7) | BitOf(G8));
        v -= 1500 * CountSquares((queenSide >> 7 & blackPawns) | (kingSide >> 9 & blackPawns));
    }
    if (const std::uint64_t b = blackBishops & BlackTraps; b != 0) {
        const std::uint64_t queenSide = b & (BitOf(A2) | BitOf(B1)), kingSide = b & (BitOf(H2) | BitOf(G1));
        v += 1500 * CountSquares((queenSide << 9 & whitePawns) | (kingSide << 7 & whitePawns));
    }
    return v;
}

// A centre pawn that cannot leave its home square keeps the pieces behind it
// shut in. In the middle game an own bishop in front is almost as bad as an
// enemy piece; in the end game only the enemy blockade counts.
int BlockedHomePawns(const std::int8_t* board, bool endgame) {
    int v = 0;
    if (!endgame) {
        for (int s : {E2, D2})
            if (board[s] == WhitePawn) {
                if (board[s + 16] == WhiteBishop)
                    v -= 350;
                else if (board[s + 16] < 0)
                    v -= 500;
            }
        for (int s : {E7, D7})
            if (board[s] == BlackPawn) {
                if (board[s - 16] == BlackBishop)
                    v += 350;
                else if (board[s - 16] > 0)
                    v += 500;
            }
    } else {
        for (int s : {E2, D2})
            if (board[s] == WhitePawn && board[s + 16] < 0) v -= 200;
        for (int s : {E7, D7})
            if (board[s] == BlackPawn && board[s - 16] > 0) v += 200;
    }
    // A c- or f-pawn blockaded on its home square.
    if (board[C2] == WhitePawn && board[C3] < 0) v -= 100;
    if (board[F2] == WhitePawn && board[F3] < 0) v -= 100;
    if (board[F7] == BlackPawn && board[F6] > 0) v += 100;
    if (board[C7] == BlackPawn && board[C6] > 0) v += 100;
    return v;
}

int Count(const PieceSets& sets, int piece) { return CountSquares(Set(sets, piece)); }

// Material with which neither side can win. A lone White minor piece cannot
// win, so any edge it shows is cut back, against pawns down to the pawns'
// side; the same for a lone Black minor piece. May change v, and returns true
// when the position is a draw outright.
bool IsMaterialDraw(const PieceSets& counts, int& v) {
    const int whiteMinors = Count(counts, WhiteKnight) + Count(counts, WhiteBishop);
    const int blackMinors = Count(counts, BlackKnight) + Count(counts, BlackBishop);
    const int white = whiteMinors + Count(counts, WhiteRook) + Count(counts, WhitePawn) + Count(counts, WhiteQueen);
    const int black = blackMinors + Count(counts, BlackRook) + Count(counts, BlackPawn) + Count(counts, BlackQueen);

    if (white == 0 && black == 0) return true;
    if (white == 1 && whiteMinors == 1) {
        if (black == 1 && blackMinors == 1) return true;
        if (v >= 0) {
            if (v > 2500) return true;
            if (Count(counts, BlackPawn) > 0) v = v / 2 - 1250;
            if (v >= 0) return true;
        }
    }
    if (black == 1 && blackMinors == 1) {
        if (v <= 0) {
            if (v < -2500) return true;
            if (Count(counts, WhitePawn) > 0) v = (v + 2500) / 2;
            if (v <= 0) return true;
        }
    }
    if (white == 1 && black == 1) {
        if (Count(counts, WhiteQueen) == 1 && Count(counts, BlackQueen) == 1) return true;
        if (Count(counts, WhiteRook) == 1 && Count(counts, BlackRook) == 1) return true;
    }
    return false;
}

// Fills the pawn-file counts of state and returns the doubled-pawn term:
// doubled pawns are weak, and doubled pawns with no pawn beside them far more.
int PawnFiles(EvalState& state, std::uint64_t whitePawns, std::uint64_t blackPawns) {
    std::uint8_t* const whiteFiles = state.whitePawnFiles;
    std::uint8_t* const blackFiles = state.blackPawnFiles;
#if defined(__SSE2__)
    // White's pawns in the low half of the vector, Black's in the high half.
    // Bits k and k + 4 of the rank bytes, as the low and high nibble, add up
    // over the eight ranks to count(k) + 16 * count(k + 4), as no file holds
    // more than 8; four such sums give the eight counts of each half.
    const __m128i pawns = _mm_set_epi64x(static_cast<long long>(blackPawns), static_cast<long long>(whitePawns));
    const __m128i zero = _mm_setzero_si128();
    const __m128i nibbleBits = _mm_set1_epi8(0x11);
    __m128i sums = _mm_sad_epu8(_mm_and_si128(pawns, nibbleBits), zero);
    for (int k = 1; k < 4; ++k) {
        const __m128i bits = _mm_and_si128(_mm_srli_epi64(pawns, k), nibbleBits);
        sums = _mm_or_si128(sums, _mm_slli_epi64(_mm_sad_epu8(bits, zero), 8 * k));
    }
    const __m128i lowNibbles = _mm_set1_epi8(0x0F);
    const __m128i counts = _mm_or_si128(_mm_and_si128(sums, lowNibbles),
                                        _mm_slli_epi64(_mm_and_si128(_mm_srli_epi64(sums, 4), lowNibbles), 32));
    whiteFiles[0] = whiteFiles[9] = 0;
    blackFiles[0] = blackFiles[9] = 0;
    _mm_storel_epi64(reinterpret_cast<__m128i*>(whiteFiles + 1), counts);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(blackFiles + 1), _mm_unpackhi_epi64(counts, counts));

    // The pawns beyond the first on each file, and those of them on a file
    // whose neighbours (none beyond the edge) hold no pawn.
    const __m128i extra = _mm_subs_epu8(counts, _mm_set1_epi8(1));
    const __m128i neighbours = _mm_or_si128(_mm_slli_epi64(counts, 8), _mm_srli_epi64(counts, 8));
    const __m128i alone = _mm_and_si128(extra, _mm_cmpeq_epi8(neighbours, zero));
    const __m128i cost =
        _mm_add_epi64(_mm_slli_epi64(_mm_sad_epu8(extra, zero), 7), _mm_slli_epi64(_mm_sad_epu8(alone, zero), 9));
    return _mm_cvtsi128_si32(_mm_unpackhi_epi64(cost, cost)) - _mm_cvtsi128_si32(cost);
#else
    std::memset(whiteFiles, 0, sizeof state.whitePawnFiles);
    std::memset(blackFiles, 0, sizeof state.blackPawnFiles);
    for (std::uint64_t set = whitePawns; set != 0;) ++whiteFiles[(PopLowestSquare(set) & 7) + 1];
    for (std::uint64_t set = blackPawns; set != 0;) ++blackFiles[(PopLowestSquare(set) & 7) + 1];
    int v = 0;
    for (int file = 1; file <= 8; ++file) {
        const int n = whiteFiles[file];
        if (n > 1) {
            v -= 128 * (n - 1);
            if (whiteFiles[file - 1] == 0 && whiteFiles[file + 1] == 0) v -= 512 * (n - 1);
        }
    }
    for (int file = 1; file <= 8; ++file) {
        const int n = blackFiles[file];
        if (n > 1) {
            v += 128 * (n - 1);
            if (blackFiles[file - 1] == 0 && blackFiles[file + 1] == 0) v += 512 * (n - 1);
        }
    }
    return v;
#endif
}

// A centre pawn still at home or one step out, with no pawn beside it or
// diagonally behind it to back it up, is backward; an enemy knight in front
// of it makes it worse. The files c..f of such pawns, from the rank bytes of
// one side's pawns on its second and third ranks (higher bits ignored).
std::uint64_t LaggingFiles(std::uint64_t home, std::uint64_t front) {
    const std::uint64_t pawns = home | front;
    return pawns & ~(pawns << 1 | pawns >> 1) & 0x3C;
}

PawnRecord PawnTermsOf(EvalState& state, const std::int8_t* board, std::uint64_t whitePawns, std::uint64_t blackPawns) {
    PawnRecord r{};
    r.notWhite = ~whitePawns;
    r.notBlack = ~blackPawns;
    r.doubled = PawnFiles(state, whitePawns, blackPawns);
    std::memcpy(&r.whiteFiles, state.whitePawnFiles + 1, 8);
    std::memcpy(&r.blackFiles, state.blackPawnFiles + 1, 8);
    r.advanced = AdvancedPawns(board, whitePawns, blackPawns);
    const std::uint64_t white = LaggingFiles(whitePawns >> 8, whitePawns >> 16);
    const std::uint64_t black = LaggingFiles(blackPawns >> 48, blackPawns >> 40);
    r.laggingWhite = static_cast<std::uint8_t>(white);
    r.laggingBlack = static_cast<std::uint8_t>(black);
    r.lagging = 100 * (CentreFileCount(black) - CentreFileCount(white));
    return r;
}

// The pawn terms of a position, from the table or computed and stored;
// either way the pawn-file counts of state are filled.
const PawnRecord& PawnTerms(EvalState& state, const std::int8_t* board, std::uint64_t whitePawns,
                            std::uint64_t blackPawns) {
    const std::uint64_t mix = (whitePawns ^ (blackPawns * 0x9E3779B97F4A7C15ull)) * 0xD6E8FEB86659FD93ull;
    PawnRecord& r = state.pawnTable[mix >> (64 - PawnTableBits)];
    if (r.notWhite == ~whitePawns && r.notBlack == ~blackPawns) {
#if defined(TAVRILO_SANITIZED)
        // Sanitizer builds check the stored terms against the board.
        const PawnRecord fresh = PawnTermsOf(state, board, whitePawns, blackPawns);
        if (std::memcmp(&fresh, &r, sizeof r) != 0) std::abort();
#endif
        state.whitePawnFiles[0] = state.whitePawnFiles[9] = 0;
        state.blackPawnFiles[0] = state.blackPawnFiles[9] = 0;
        std::memcpy(state.whitePawnFiles + 1, &r.whiteFiles, 8);
        std::memcpy(state.blackPawnFiles + 1, &r.blackFiles, 8);
        return r;
    }
    r = PawnTermsOf(state, board, whitePawns, blackPawns);
    return r;
}

int LaggingCentrePawns(const PieceSets& sets, const PawnRecord& pawns) {
    const std::uint64_t blackKnights = Set(sets, BlackKnight), whiteKnights = Set(sets, WhiteKnight);
    const std::uint64_t whiteBlocked = pawns.laggingWhite & (blackKnights >> 16 | blackKnights >> 24);
    const std::uint64_t blackBlocked = pawns.laggingBlack & (whiteKnights >> 40 | whiteKnights >> 32);
    return pawns.lagging + 200 * (CentreFileCount(blackBlocked) - CentreFileCount(whiteBlocked));
}

}  // namespace

void ClearPawnTable(EvalState& state) { std::memset(state.pawnTable, 0, sizeof state.pawnTable); }

int LineReach(int line, std::uint64_t occupied, int bit) {
    using namespace reach_detail;
    return ReachTables.count[line][bit][LineIndex(line, occupied, bit)];
}

void BuildPieceSquareTables() {
    std::fill(std::begin(MiddleGameTable), std::end(MiddleGameTable), 0);
    std::fill(std::begin(EndGameTable), std::end(EndGameTable), 0);
    BuildMiddleGameTable(MiddleGameTable);
    BuildEndGameTable(EndGameTable);
}

PhaseTallies ComputePhaseTallies(const Position& p) {
    // The tallies are bytes: a board crowded with promoted queens wraps round.
    const PiecePlanes planes = ReadPiecePlanes(p);
    auto tally = [&planes](int side) {
        int sum = 0;
        for (int kind = WhiteKnight; kind <= WhiteQueen; ++kind)
            sum += PhaseWeight[kind] * CountSquares(PieceSquares(planes, kind * side));
        return static_cast<std::uint8_t>(sum);
    };
    return {tally(1), tally(-1)};
}

bool IsEndgame(const Position& p) { return IsEndgame(ComputePhaseTallies(p)); }

PhaseTallies TalliesAfterMove(const PhaseTallies& before, const Position& p, Move m, UndoInfo u) {
    PhaseTallies t = before;
    const int captured = UndoCaptured(u);
    if (captured > 0) t.white = static_cast<std::uint8_t>(t.white - PhaseWeight[captured]);
    if (captured < 0) t.black = static_cast<std::uint8_t>(t.black - PhaseWeight[-captured]);
    const int moved = UndoMoved(u), landed = p.board[ToSquare(m)];
    if (landed != moved) {
        // A pawn became a queen.
        if (moved > 0) t.white = static_cast<std::uint8_t>(t.white + PhaseWeight[WhiteQueen]);
        if (moved < 0) t.black = static_cast<std::uint8_t>(t.black + PhaseWeight[WhiteQueen]);
    }
    return t;
}

PlacementSums ComputePlacementSums(const Position& p) {
    PlacementSums sums{0, 0};
    for (std::uint64_t set = OccupiedSquares(p); set != 0; set &= set - 1) {
        const int s = SquareOfBit(std::countr_zero(set));
        sums.middle += MiddleGameTable[PieceSquareIndex(p.board[s], s)];
        sums.end += EndGameTable[PieceSquareIndex(p.board[s], s)];
    }
    return sums;
}

PlacementSums SumsAfterMove(const PlacementSums& before, const Position& p, Move m, UndoInfo u) {
    PlacementSums sums = before;
    VisitChangesOfMove(
        p, m, u,
        [&sums](int i) {
            sums.middle -= MiddleGameTable[i];
            sums.end -= EndGameTable[i];
        },
        [&sums](int i) {
            sums.middle += MiddleGameTable[i];
            sums.end += EndGameTable[i];
        });
    return sums;
}

int Evaluate(const Position& p, bool endgame, EvalState& state) {
    return EvaluateWithSums(p, ComputePlacementSums(p), endgame, state);
}

int EvaluateWithSums(const Position& p, const PlacementSums& sums, bool endgame, EvalState& state) {
    return EvaluateWithPlanes(p, sums, ReadPiecePlanes(p), endgame, state);
}

int EvaluateWithPlanes(const Position& p, const PlacementSums& sums, const PiecePlanes& planes, bool endgame,
                       EvalState& state) {
    const std::int8_t* board = p.board;
    const PieceSets sets = SplitPieces(planes);

    // Material and placement.
    int v = endgame ? sums.end : sums.middle;
    const std::uint64_t occupied = sets.occupied;
    const std::uint64_t whitePawns = Set(sets, WhitePawn), blackPawns = Set(sets, BlackPawn);
    const PawnRecord& pawns = PawnTerms(state, board, whitePawns, blackPawns);

    // Mobility of bishops and rooks.
    for (std::uint64_t set = Set(sets, WhiteBishop); set != 0; set &= set - 1)
        v += BishopMobility(occupied, std::countr_zero(set));
    for (std::uint64_t set = Set(sets, BlackBishop); set != 0; set &= set - 1)
        v -= BishopMobility(occupied, std::countr_zero(set));
    const std::uint64_t whiteRooks = Set(sets, WhiteRook), blackRooks = Set(sets, BlackRook);
    for (std::uint64_t set = whiteRooks; set != 0; set &= set - 1)
        v += RookMobility(occupied & ~whiteRooks, std::countr_zero(set));
    for (std::uint64_t set = blackRooks; set != 0; set &= set - 1)
        v -= RookMobility(occupied & ~blackRooks, std::countr_zero(set));

    // With the queens on, a queen near the enemy king is a threat.
    const bool whiteQueen = Set(sets, WhiteQueen) != 0, blackQueen = Set(sets, BlackQueen) != 0;
    if (!endgame) {
        for (std::uint64_t set = Set(sets, WhiteQueen); set != 0;)
            v -= 4 * KingDistance(PopLowestSquare(set), p.blackKing);
        for (std::uint64_t set = Set(sets, BlackQueen); set != 0;)
            v += 4 * KingDistance(PopLowestSquare(set), p.whiteKing);
    }

    v += pawns.advanced;

    if (!endgame) {
        v += LostRightsTerm[p.castling & 15];
        v += KingShelter(p, whiteQueen, blackQueen);
    }

    v += TrappedBishops(Set(sets, WhiteBishop), Set(sets, BlackBishop), whitePawns, blackPawns);
    v += BlockedHomePawns(board, endgame);

    // The draw rules see material, placement and the piece terms, but not the
    // pawn-structure terms below.
    if (endgame && IsMaterialDraw(sets, v)) return 0;

    v += pawns.doubled;
    v += LaggingCentrePawns(sets, pawns);

    return p.sideToMove < 0 ? -v : v;
}
