// SPDX-License-Identifier: GPL-3.0-or-later
// The root search: iterative deepening over the root moves inside
// aspiration and zero windows.
#pragma once

#include <cstdint>
#include <string>

#include "board/Board.h"
#include "search/Limits.h"
#include "search/SearchThread.h"

// The main thread's iterative deepening over the root moves of t.position
// within limits, reporting to the listener of t's manager; the control
// record and t's counters are set. Returns the best legal root move, 0 when
// there is none; t.rootMoves[0] is the best line when it holds that move, and
// with several lines asked for the first t.lineCount root moves are the
// lines, best first.
Move MainSearch(SearchThread& t, const GoLimits& limits);

// The endgame tables' move at the root of t.position, among the root moves
// that limits name, for a search of one line: the move that mates fastest
// when the root is won, keeps the draw when it is drawn, or is mated
// slowest when it is lost, each result within the fifty-move rule from the
// halfmove clock of t.history. 0 when the tables do not settle the root:
// more pieces than they hold, castling rights, several lines asked for, a
// child they cannot read, or a win or loss the clock may forbid. With a
// move, t.rootMoves[0] holds it with its score (a mate, or 0 for a draw),
// depth 1 and the line the tables give.
Move TablebaseRootMove(SearchThread& t, const GoLimits& limits);

// Reports the line of t.rootMoves[0] to the listener of t's manager as the
// line of depth 1.
void ReportTablebaseMove(SearchThread& t);

// Reads the input as the search does until the search may end: "stop",
// "quit", the end of input, or "ponderhit" for a ponder search.
void WaitUntilSearchMayEnd(const SearchThread& t);

// A helper thread's search of root, reached through the game of history, on
// its record t, over the root moves that limits name and for one line: the
// same iterative deepening, some depths skipped, reporting
// nothing, reading no input and keeping no clock, until the stop flag rises.
void HelperSearch(SearchThread& t, const Position& root, const GameHistoryRecord& history, const GoLimits& limits);

// The text of a root move of p and the line below it: each move preceded by
// one space.
std::string RootLineText(const Position& p, const RootMove& rootMove);

// The text of the line below a root move of p alone.
std::string VariationText(const Position& p, const RootMove& rootMove);
