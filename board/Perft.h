// Counting the leaves of the legal move tree, for testing the move generator.
#pragma once

#include <cstdint>

#include "board/BoardUnit.h"

// Number of legal move sequences of the given length from p (1 at depth 0).
// Promotions count once, as the queen move the generator offers. p is
// restored before the call returns.
std::uint64_t Perft(Position& p, int depth);
