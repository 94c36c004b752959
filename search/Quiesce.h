// The quiescence search over captures and promotion pushes.
#pragma once

#include <cstdint>

#include "board/BoardUnit.h"

// Nodes searched since the go command, quiescence nodes included.
extern std::uint64_t NodeCount;

// Fail-soft negamax over captures, en-passant captures and non-capturing
// promotion pushes, with Evaluate as the stand-pat score. p is restored.
int Quiesce(Position& p, int alpha, int beta);
