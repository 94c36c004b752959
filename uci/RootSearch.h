// The go command: time allocation, the root search with iterative deepening,
// and its reports.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "board/BoardUnit.h"
#include "search/TimeAllocation.h"

// What a go line asks for, before the clock is read.
struct GoLimits {
    std::uint32_t softLimit;  // no new iteration after this many ms
    std::uint32_t hardLimit;  // the search stops after this many ms
    bool ponder;
    bool infinite;
    int depth;           // "depth N": stop after the iteration of depth N; 0 for none
    std::uint64_t nodes;  // "nodes N": stop once N nodes are searched; 0 for none
};

// Reads the go line for the side to move and computes the two limits with
// the given time options.
GoLimits ParseGoLine(std::string_view line, int sideToMove, const TimeOptions& options = DefaultTimeOptions);

// The time options that "setoption" lines have set.
extern TimeOptions TimeSettings;

// "mate N" or "cp N" for a score in thousandths of a pawn.
std::string ScoreText(int score);

// " ponder " and the first move of a variation, or "" when it has none.
std::string PonderTextOf(std::string_view variation);

// The root moves of the last search, best first.
extern MoveList RootMoves;

// " ponder <move>" or empty: the expected reply of the last search.
extern std::string PonderText;

// Sets up the search from a go line and runs it to its bestmove line;
// returns the best move (0 for none).
Move GoCommand(std::string_view line);

// Iterative deepening over the root moves of the current position, ending
// with the nodes and bestmove lines. Returns the best root move (0 for none).
Move RootSearch(int depthLimit);
