// SPDX-License-Identifier: GPL-3.0-or-later
// Move ordering: hash moves, captures, killers, then quiet moves by history.
#pragma once

#include <cstdint>

#include "board/Board.h"
#include "board/Occupancy.h"

constexpr int KillerPlies = 1001;

// What the ordering learns during a search: a search thread keeps its own.
struct OrderingTables {
    // The latest two quiet moves that raised alpha at a node of each ply.
    // Plies outside 0 .. KillerPlies - 1 have no slots: the procedures below
    // neither read nor write there.
    Move firstKiller[KillerPlies];
    Move secondKiller[KillerPlies];
    // Indexed by [moving PieceCode + 7][from][to], squares in 64-square form.
    std::int32_t historyGood[16][64][64];
    std::int32_t historyTried[16][64][64];
};

// The scores ScoreMoves gives the captures (with the promotions and
// en-passant captures the generator files with them): one each, from the top
// of this range down in the generator's order. The hash moves score above
// it, killers and quiet moves below.
constexpr std::int32_t CaptureScoreHigh = 9998;
constexpr std::int32_t CaptureScoreLow = 9001;
constexpr bool IsCaptureScore(std::int32_t score) { return score >= CaptureScoreLow && score <= CaptureScoreHigh; }

// A node's ordering state. Hash moves and killers are list numbers, 0 for
// none; order[1..count] lists the list numbers from the best score down.
struct NodeOrder {
    int firstHash;
    int secondHash;
    int firstKiller;
    int secondKiller;
    std::int32_t score[256];
    std::uint8_t order[256];
};

// Finds up to two legal killers of ply (then of ply - 2) in the quiet part of
// list, skipping those equal to a hash move, and sets firstKiller and
// secondKiller. The hash moves must already be validated. An illegal killer
// is struck out of the list; p is restored.
void FindKillers(const OrderingTables& t, Position& p, MoveList& list, int ply, NodeOrder& order);

// Scores the list and sorts order[1..count] by two insertion passes. The
// hash moves and killers must be set; p is the node's position.
void OrderMoves(const OrderingTables& t, const Position& p, const MoveList& list, NodeOrder& order);

// The two halves of OrderMoves: the scores of list numbers 1..count, then
// the two passes over them.
void ScoreMoves(const OrderingTables& t, const Position& p, const MoveList& list, NodeOrder& order);
void SortMoves(NodeOrder& order, int count);

// Of the list numbers 1..count (at most 64) not in placed (bit n - 1 for
// number n), the one with the highest score when no other of them has that
// score; 0 when the highest score is shared or none is left. The sort puts
// such a move right behind the placed ones whatever it does with the rest,
// so a node can try moves one by one and sort only when a tie comes up.
int LeadingMove(const NodeOrder& order, int count, std::uint64_t placed);

// LeadingMove for the scores ScoreMoves gave a list with captureCount
// captures: the hash moves, the captures and the killers each score alone
// and above every quiet move (a history ratio is at most 1024), so while one
// of them is left unplaced the highest of them leads, found from the list
// numbers without reading the other scores; after them LeadingMove decides.
int LeadingScoredMove(const NodeOrder& order, int count, int captureCount, std::uint64_t placed);

// Called after a fail-high (best score >= beta), with p restored. When the
// node is not in check, depth > 1, more than 2 moves were legal, and the best
// move (list number bestIndex, tried at place bestPlace of the order) is no
// hash move, not struck out, captured nothing and was no pawn reaching the
// last rank: the moves tried at places 1..bestPlace are counted with weight
// depth - 1, the best one as good.
void UpdateHistory(OrderingTables& t, const Position& p, const MoveList& list, const NodeOrder& order, int depth,
                   int bestIndex, int bestPlace, int legalMoves, bool inCheck);

// When the best score beat alpha: a best move from the quiet part of the list
// whose to-square is empty in p, at a node not in check, becomes
// firstKiller[ply] and the old one secondKiller[ply]; a best move equal to
// firstKiller[ply] changes nothing.
void UpdateKillers(OrderingTables& t, const Position& p, const MoveList& list, int ply, int bestIndex, bool inCheck);

// Empties the killer slots of ply + 2.
void ClearKillerSlots(OrderingTables& t, int ply);

// At every go: history good 1, tried 2, killers of plies 0..2 empty.
void ResetOrderingTables(OrderingTables& t);
