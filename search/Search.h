// SPDX-License-Identifier: GPL-3.0-or-later
// The alpha-beta search node.
#pragma once

#include <string>

#include "board/Board.h"
#include "search/SearchThread.h"

// Scores: the side to move mated at ply p scores p - MateScore; beyond
// MateBound a score is a mate score.
constexpr int MateScore = 100000;
constexpr int MateBound = 99000;

// A position the endgame tables win, at ply p and m plies from mate, scores
// TablebaseWin - p - m: below every mate the search finds, above every score
// the evaluation gives. The tables ignore the fifty-move rule, so a result
// counts only where the mate comes within FiftyMovePlies of the latest
// capture or pawn move.
constexpr int TablebaseWin = 98000;
constexpr int FiftyMovePlies = 100;

// Fail-soft negamax search of t.position with the window (alpha, beta) to the
// given remaining depth. ply (at most MaxSearchPly) is the distance from the
// root's children; zeroWindow marks a node searched with beta = alpha + 1;
// prevUndo and prevTo describe the move that led here. When line is not null
// it receives the variation below the node if the score lies strictly inside
// the window, and is left as it is otherwise. t.stack[ply].repetitionIndex
// reports the history index of a repetition inside the search path that
// decided the score, or 0.
int Search(SearchThread& t, int ply, int alpha, int beta, int depth, bool zeroWindow, UndoInfo prevUndo, int prevTo,
           PrincipalVariation* line);

// The text of line played from p: each move preceded by one space.
std::string LineText(const Position& p, const PrincipalVariation& line);
