// The go command: time allocation, the root search with iterative deepening,
// and its reports.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "board/BoardUnit.h"
#include "search/Limits.h"
#include "search/SearchThread.h"

// The record of the engine's search thread.
SearchThread& MainThread();

// Reads the go line for the side to move and computes the two limits.
GoLimits ParseGoLine(std::string_view line, int sideToMove);

// "mate N" or "cp N" for a score in thousandths of a pawn.
std::string ScoreText(int score);

// " ponder " and the first move of a variation, or "" when it has none.
std::string PonderTextOf(std::string_view variation);

// The root moves of the last search, best first.
extern MoveList RootMoves;

// Sets up the search from a go line and runs it on the current position to
// its bestmove line; returns the best move (0 for none).
Move GoCommand(std::string_view line);

// Iterative deepening over the root moves of t.position, ending with the
// nodes and bestmove lines. Returns the best root move (0 for none).
Move RootSearch(SearchThread& t, int depthLimit);
