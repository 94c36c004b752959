// The alpha-beta search node.
#pragma once

#include <string>

#include "board/BoardUnit.h"
#include "search/SearchThread.h"

// Scores: the side to move mated at ply p scores p - MateScore; beyond
// MateBound a score is a mate score.
constexpr int MateScore = 100000;
constexpr int MateBound = 99000;

// The deepest ply a search path may reach; a node there is scored by the
// quiescence search so that no table indexed by ply is overrun.
constexpr int MaxSearchPly = 250;

// Fail-soft negamax search of t.position with the window (alpha, beta) to the given
// remaining depth. ply is the distance from the root's children; zeroWindow
// marks a node searched with beta = alpha + 1; prevUndo and prevTo describe
// the move that led here (0 after a null move), prevExtension its extension.
// pv receives the variation below the node when the score lies strictly
// inside the window; repetitionIndex reports the history index of a
// repetition inside the search path that decided the score, or 0.
int Search(SearchThread& t, int alpha, int beta, int depth, int ply, bool zeroWindow, UndoInfo prevUndo,
           std::string& pv, int nullCount, int& repetitionIndex, int prevExtension, int prevTo);
