// The quiescence search over captures and promotion pushes.
#pragma once

#include <cstdint>

#include "board/BoardUnit.h"
#include "eval/Evaluation.h"
#include "search/SearchThread.h"

// Fail-soft negamax over captures, en-passant captures and non-capturing
// promotion pushes of t.position, with Evaluate in the phase t.endgame as the
// stand-pat score; every node counts in t.nodes. The position is restored.
int Quiesce(SearchThread& t, int alpha, int beta);

// Quiesce(t, alpha, beta), given the placement sums of t.position.
int QuiesceWithSums(SearchThread& t, int alpha, int beta, const PlacementSums& sums);

// The moves Quiesce tries in p, in the order it tries them: promotion pushes
// first, then captures by CaptureOrder key, highest first, equal keys in
// board-scan order. Writes moves[1..count] (moves holds 256 words) and their
// keys into keys[1..count] (256 bytes); returns count, at most 255.
int GenerateCaptures(const Position& p, Move* moves, std::uint8_t* keys);
