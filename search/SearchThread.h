// SPDX-License-Identifier: GPL-3.0-or-later
// The search thread record: everything a search changes, kept per thread and
// handed by reference to the procedures of the search.
#pragma once

#include <atomic>
#include <cstdint>

#include "board/Board.h"
#include "board/GameHistory.h"
#include "board/Keys.h"
#include "eval/Evaluation.h"
#include "search/Ordering.h"

// The deepest ply a search path may reach; a node there is scored by the
// quiescence search so that no table indexed by ply is overrun.
constexpr int MaxSearchPly = 250;

// A line of moves, in the order they are played from the position it starts
// in. Its text, made once when it is reported (LineText), gives each move
// preceded by one space; a 0, which only ends a line, stands for the empty
// text of a table cut-off whose move number lies beyond the list.
struct PrincipalVariation {
    int length;
    Move moves[MaxSearchPly + 2];
};

// What the parent knows of the kings of the node it searches: whether the
// side to move is in check (-1 when it does not know), and whether the other
// side's king, on the square it has, is known not to be attacked, as after a
// legal move of that side.
struct KnownChecks {
    int inCheck;
    bool otherSafe;
};
constexpr KnownChecks NothingKnown{-1, false};

// What the parent tells the node it searches: the move that led there and
// what is carried from move to move.
struct NodeInput {
    Move move;             // the move that led here, 0 when key is the node's own
    UndoInfo undo;         // its undo word, 0 after a null move
    int to;                // its to-square, 0 after a null move
    int extension;         // the plies it was extended by
    int nullCount;         // from 2 on the node tries no null move
    KeyWords key;          // the key words before move, or the node's own
    PlacementSums sums;    // the node's placement sums
    PhaseTallies tallies;  // the node's phase tallies
    KnownChecks known;
};

// One ply of the search path. The parent fills the input before it searches
// the node at that ply; the node writes back its report.
struct PlyEntry {
    NodeInput input;
    // The history index of a repetition inside the search path that decided
    // the node's score, or 0.
    int repetitionIndex;
};

// A root move with what the search last reported of it: the score, the line
// below the move and the depth of the iteration that found them; an empty
// line and a score and depth of 0 before any report.
struct RootMove {
    Move move;
    int score;
    int depth;
    PrincipalVariation pv;
};

struct SearchShared;
class SearchManager;

// The most threads a search runs on, the main one included.
constexpr int MaxSearchThreads = 256;

// A zeroed record is a fresh one; it is large, so it lives on the heap,
// never on a thread's stack. Only the thread that searches
// on a record writes it; the others read its node count alone.
struct SearchThread {
    // Set at every search.
    Position position;          // the root, changed in place and restored
    GameHistoryRecord history;  // the game's positions, then the search path
    // Nodes searched since the go command, counted by CountNode.
    std::atomic<std::uint64_t> nodes;
    // The phase the latest node to prepare its moves found, or the root move
    // searched last: Evaluate scores in it.
    bool endgame;
    OrderingTables ordering;
    PlyEntry stack[MaxSearchPly + 1];  // by ply, 0 for the root's children
    // The line buffer of the node at each ply: a child searched for its line
    // writes it there, and the node's line is its best move followed by it.
    PrincipalVariation variations[MaxSearchPly + 1];
    // The generator's moves of the root, legal or not (those of "searchmoves"
    // alone when it names any), the best in front; with several lines asked
    // for, the first lineCount of them are the lines, best first.
    RootMove rootMoves[256];
    int rootMoveCount;
    int lineCount;
    // The order in which the lines are reported: rootMoves[lineOrder[0]]
    // first.
    int lineOrder[256];
    // The line the root's child gives, and one kept across a re-search.
    PrincipalVariation rootLine, savedLine;

    // Lives from search to search.
    std::uint32_t limitPolls;  // counts the calls of PollLimits
    // The table and control record of the service whose pool owns the
    // record, shared with the other threads.
    SearchShared* shared;
    // The main thread's duties (the clock, the input, the reports) for the
    // main thread's record; null for a helper's.
    SearchManager* manager;
    // 0 for the main thread, 1 and up for the helper threads: a helper's
    // number picks its pattern of depths.
    int index;
    EvalState eval;

    // Set at every search: the most pieces a loaded endgame table holds (0
    // for none), and the probes that found a result, read like nodes.
    int tablebasePieces;
    std::atomic<std::uint64_t> tablebaseHits;
};

// Counts a tablebase probe of t's thread that found a result.
inline void CountTablebaseHit(SearchThread& t) {
    t.tablebaseHits.store(t.tablebaseHits.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}

// Counts a node searched on t and returns the new count: a plain increment,
// since only t's thread counts, but one that other threads may read.
inline std::uint64_t CountNode(SearchThread& t) {
    const std::uint64_t n = t.nodes.load(std::memory_order_relaxed) + 1;
    t.nodes.store(n, std::memory_order_relaxed);
    return n;
}
