// SPDX-License-Identifier: GPL-3.0-or-later
// The bench: a fixed set of positions searched to a fixed depth with fixed
// keys, whose node total is the search's signature.
#pragma once

#include <cstdint>

// The seed of the keys during the bench.
constexpr std::uint32_t BenchSeed = 20261222;

// The depth every bench position is searched to.
constexpr int BenchDepth = 7;

class Engine;

// Searches every bench position to the given depth in a session of its own
// (keys drawn from BenchSeed, a cleared 32 MB table, the options' defaults
// but the threads of session), writes a line per position and the totals,
// and returns the node total. Afterwards the keys stay those of the bench;
// session's table is cleared and its position is the start position.
std::uint64_t RunBench(Engine& session, int depth);
