// SPDX-License-Identifier: GPL-3.0-or-later
// The quiescence search over captures and promotion pushes.
#pragma once

#include <cstdint>

#include "board/Board.h"
#include "board/GenCaptures.h"
#include "eval/Evaluation.h"
#include "search/SearchThread.h"

// Fail-soft negamax over captures, en-passant captures and non-capturing
// promotion pushes of t.position, with Evaluate in the phase t.endgame as the
// stand-pat score; every node counts in t.nodes. The position is restored.
int Quiesce(SearchThread& t, int alpha, int beta);

// Quiesce(t, alpha, beta), given the placement sums of t.position.
int QuiesceWithSums(SearchThread& t, int alpha, int beta, const PlacementSums& sums);
