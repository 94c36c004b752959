// SPDX-License-Identifier: GPL-3.0-or-later
// The piece-square tables, the game phase and the static evaluation.
#pragma once

#include <cstdint>

#include "board/Board.h"
#include "board/Occupancy.h"

// Material plus placement in thousandths of a pawn, by (PieceCode + 7) * 128 +
// Square; every Black entry is the negated White entry of the mirrored square.
extern std::int32_t MiddleGameTable[2049];
extern std::int32_t EndGameTable[2049];

// The terms of one pawn structure, which depend on the pawns alone, and the
// pawn-file counts Evaluate leaves behind for it.
struct PawnRecord {
    // The two pawn sets complemented, so that a zeroed record (all squares
    // holding pawns of both colours) matches no position.
    std::uint64_t notWhite, notBlack;
    std::uint64_t whiteFiles, blackFiles;  // the bytes of indices 1..8
    std::int32_t advanced;                 // pawns close to queening
    std::int32_t doubled;                  // doubled pawns
    std::int32_t lagging;                  // lagging centre pawns, blockade aside
    std::uint8_t laggingWhite, laggingBlack;
    std::uint8_t unused[2];  // no padding, so that records compare bytewise
};
static_assert(sizeof(PawnRecord) == 48);

constexpr int PawnTableBits = 13;

// What Evaluate writes: a search thread keeps one of its own. A zeroed
// record is a fresh one.
struct EvalState {
    // Pawns of each colour on files a..h at indices 1..8; indices 0 and 9
    // stay 0 as the empty neighbours of the edge files.
    std::uint8_t whitePawnFiles[10];
    std::uint8_t blackPawnFiles[10];
    // Pawn structures recur through a search far more often than whole
    // positions, so their terms are kept in a table indexed by the two sets;
    // it gives the same scores as reading the pawns again.
    PawnRecord pawnTable[1 << PawnTableBits];
};

// Squares a slider on bit `bit` of an occupancy set passes along both
// directions of a line, up to and including the first occupied square each
// way: line 0 its rank, 1 its file, 2 its a1-h8 diagonal, 3 the other one.
int LineReach(int line, std::uint64_t occupied, int bit);
inline int RankReach(std::uint64_t occupied, int bit) { return LineReach(0, occupied, bit); }
inline int FileReach(std::uint64_t occupied, int bit) { return LineReach(1, occupied, bit); }
inline int BishopReach(std::uint64_t occupied, int bit) {
    return LineReach(2, occupied, bit) + LineReach(3, occupied, bit);
}

// Builds both piece-square tables, the middle-game table first; building
// again gives the same tables.
void BuildPieceSquareTables();

// True, the end game, when either side's knights and bishops (3 each), rooks
// (5) and queens (12) add up to less than 14; false, the middle game,
// otherwise.
bool IsEndgame(const Position& p);

// Those tallies of each side, as bytes (a board crowded with promoted queens
// wraps round): a search can carry them from move to move.
struct PhaseTallies {
    std::uint8_t white;
    std::uint8_t black;
};
PhaseTallies ComputePhaseTallies(const Position& p);

// The tallies after MakeMove(p, m, u) returned, from those before it: a
// captured piece leaves its side's tally, a promotion adds a queen.
PhaseTallies TalliesAfterMove(const PhaseTallies& before, const Position& p, Move m, UndoInfo u);

// IsEndgame for a position with the tallies given.
inline bool IsEndgame(const PhaseTallies& t) { return t.white < 14 || t.black < 14; }

// Empties the pawn-structure table of state.
void ClearPawnTable(EvalState& state);

// The static score of p for the side to move, in thousandths of a pawn, in the
// end-game mode with EndGameTable or the middle-game mode with
// MiddleGameTable. Reads the board, castling, sideToMove and the king squares;
// writes only state.
int Evaluate(const Position& p, bool endgame, EvalState& state);

// Material plus placement of a position, summed over both tables: the first
// term of Evaluate. A search that knows them for a position can carry them
// from move to move instead of summing the whole board again.
struct PlacementSums {
    std::int32_t middle;
    std::int32_t end;
};

PlacementSums ComputePlacementSums(const Position& p);

// The sums after MakeMove(p, m, u) returned, from the sums before it; p is the
// position after the move. The move must be one the generator offers.
PlacementSums SumsAfterMove(const PlacementSums& before, const Position& p, Move m, UndoInfo u);

// SumsAfterMove for a move the capture generator offers (a capture, an
// en-passant capture or a pawn's push to its last rank), which never
// castles: the quiescence search works them out inline at every node.
[[gnu::always_inline]] inline PlacementSums SumsAfterCapture(const PlacementSums& before, const Position& p, Move m,
                                                             UndoInfo u) {
    const int to = ToSquare(m);
    const int lifted = PieceSquareIndex(UndoMoved(u), FromSquare(m)), landed = PieceSquareIndex(p.board[to], to);
    // An en-passant capture takes its pawn from beside the target, any
    // other from the target; a push takes the empty square's entry, 0.
    const int taken = TookEnPassant(m, u) ? PieceSquareIndex(-UndoMoved(u), EnPassantVictim(m, u))
                                          : PieceSquareIndex(UndoCaptured(u), to);
    return {before.middle - MiddleGameTable[lifted] + MiddleGameTable[landed] - MiddleGameTable[taken],
            before.end - EndGameTable[lifted] + EndGameTable[landed] - EndGameTable[taken]};
}

// Evaluate(p, endgame, state), given the placement sums of p.
int EvaluateWithSums(const Position& p, const PlacementSums& sums, bool endgame, EvalState& state);

// EvaluateWithSums, given also ReadPiecePlanes(p), for a caller that reads
// the planes for its own use as well.
int EvaluateWithPlanes(const Position& p, const PlacementSums& sums, const PiecePlanes& planes, bool endgame,
                       EvalState& state);
