// The search thread record: everything a search changes, kept per thread and
// handed by reference to the procedures of the search.
#pragma once

#include <cstdint>

#include "board/BoardUnit.h"
#include "eval/Evaluation.h"
#include "search/Ordering.h"

// A zeroed record is a fresh one; it is large, so it lives on the heap or in
// static storage, never on a thread's stack.
struct SearchThread {
    // Set at every search.
    Position position;          // the root, changed in place and restored
    GameHistoryRecord history;  // the game's positions, then the search path
    std::uint64_t nodes;        // nodes searched since the go command
    // The phase the latest node to prepare its moves found, or the root move
    // searched last: Evaluate scores in it.
    bool endgame;
    OrderingTables ordering;

    // Lives from search to search.
    std::uint32_t limitPolls;  // counts the calls of PollLimits
    EvalState eval;
};
