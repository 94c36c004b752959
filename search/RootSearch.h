// SPDX-License-Identifier: GPL-3.0-or-later
// The root search: iterative deepening over the root moves inside
// aspiration and zero windows.
#pragma once

#include <cstdint>
#include <string>

#include "board/BoardUnit.h"
#include "search/Limits.h"
#include "search/SearchThread.h"

// Searches root, reached through the game of history, on t within limits,
// with the interface hooks given: sets the control record for a search that
// started at the clock time start, advances the table age, starts t's
// counters and ordering tables afresh, and runs the root search on t as the
// main thread, with the helper threads of the pool searching beside it until
// it ends. Returns the best legal root move, 0 when there is none;
// t.rootMoves[0] is the best line when it holds that move, and with several
// lines asked for the first t.lineCount root moves are the lines, best first.
Move RunSearch(SearchThread& t, const Position& root, const GameHistoryRecord& history, const GoLimits& limits,
               std::uint32_t start, const InterfaceHooks& hooks);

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
