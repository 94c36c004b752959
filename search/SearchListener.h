// SPDX-License-Identifier: GPL-3.0-or-later
// What a search tells the interface and asks of it.
#pragma once

#include "board/Board.h"

struct SearchThread;
struct RootMove;

// The interface's side of a search, called on the main thread only. The
// text of a report is made there. A search without a listener (the bench's)
// reports nothing and reads no input.
class SearchListener {
public:
    // A legal root move of t.position is about to be searched in the
    // iteration of the given depth (6 to 40); number counts the legal moves
    // of the iteration from 1.
    virtual void CurrentMove(const SearchThread& t, int depth, Move move, int number) = 0;
    // The iteration of the given depth (at most 40) has a new best line: the
    // root move in front of t.rootMoves, with its score and line.
    virtual void BestLine(const SearchThread& t, int depth, const RootMove& best) = 0;
    // With several lines asked for, the lines have changed: the first count
    // root moves of t.rootMoves, each with its score, line and the depth
    // they come from, reported best first in the order of t.lineOrder.
    virtual void Lines(const SearchThread& t, int count) = 0;
    // A new 512 ms slot of the clock has begun: the progress line.
    virtual void Progress(const SearchThread& t) = 0;
    // Acts on the input lines that have come, without waiting for more; true
    // when the search must end.
    virtual bool ReadInput() = 0;

protected:
    ~SearchListener() = default;
};
