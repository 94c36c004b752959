// The quiescence search over captures and promotion pushes.
#pragma once

#include <cstdint>

#include "board/BoardUnit.h"
#include "eval/Evaluation.h"

// Nodes searched since the go command, quiescence nodes included.
extern std::uint64_t NodeCount;

// Fail-soft negamax over captures, en-passant captures and non-capturing
// promotion pushes, with Evaluate as the stand-pat score. p is restored.
int Quiesce(Position& p, int alpha, int beta);

// Quiesce(p, alpha, beta), given the placement sums of p.
int QuiesceWithSums(Position& p, int alpha, int beta, const PlacementSums& sums);

// The moves Quiesce tries in p, in the order it tries them: promotion pushes
// first, then captures by CaptureOrder key, highest first, equal keys in
// board-scan order. Writes moves[1..count] (moves holds 256 words) and their
// keys into CaptureKeys[1..count]; returns count, at most 255.
int GenerateCaptures(const Position& p, Move* moves);
