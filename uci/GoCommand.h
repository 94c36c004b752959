// SPDX-License-Identifier: GPL-3.0-or-later
// The go command: its line read into limits, and the lines that report a
// search.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "board/Board.h"
#include "search/Limits.h"
#include "search/SearchThread.h"

// Reads the go line for the side to move and computes the two limits with
// the given time options.
GoLimits ParseGoLine(std::string_view line, int sideToMove, const TimeOptions& options = DefaultTimeOptions);

// The moves behind "searchmoves" in a go line, up to the next go keyword,
// that are legal in p: each once, as the generator gives them. A token that
// is no legal move is skipped.
void ReadSearchMoves(std::string_view line, const Position& p, GoLimits& limits);

// "mate N" or "cp N" for a score in thousandths of a pawn.
std::string ScoreText(int score);

// " ponder " and the first move of a variation, or "" when it has none.
std::string PonderTextOf(std::string_view variation);

// The lines that report a search on t, as the engine writes them, with the
// nodes of every thread taking part: a root move about to be searched in the
// iteration of the given depth, with its number among the legal moves; a new
// best line; the node count at the end; the best move, with the expected
// reply when its line names one.
std::string CurrentMoveLine(const SearchThread& t, int depth, Move move, int number);
std::string ScoreLine(const SearchThread& t, int depth, const RootMove& best);
// With several lines: the line of rank (from 1) r.
std::string MultiPVLine(const SearchThread& t, int rank, const RootMove& r);
std::string NodesLine(const SearchThread& t);
std::string BestMoveLine(const SearchThread& t, Move best);
