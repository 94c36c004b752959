// SPDX-License-Identifier: GPL-3.0-or-later
// Playing below full strength: a level on the Elo scale turned into a node
// cap for each search.
#pragma once

#include <cstdint>

#include "search/Limits.h"

// The levels a user may ask for.
constexpr int MinimumLevel = 1000;
constexpr int MaximumLevel = 1900;

// The user's strength options.
struct StrengthOptions {
    bool limitStrength;  // UCI_LimitStrength: play at the level below
    int elo;             // UCI_Elo, MinimumLevel..MaximumLevel
};

// The options as the engine starts: full strength, the search as always.
constexpr StrengthOptions DefaultStrengthOptions{false, MaximumLevel};

// The node cap that plays at the given level, from games against
// stockfish's levels: 2 ^ ((elo - 722) / 70) up to 1500 (2217 nodes), then
// doubling every 108 points up to 1700 (8002 nodes) and every 40 points
// above, rounded; 0 (no cap, full strength) at MaximumLevel.
std::uint64_t LevelNodeCap(int elo);

// The level's cap times a factor from 0.75 to 1.33, uniform on a log scale,
// drawn with NextRandom so that a seeded engine repeats its choices; 0 (no
// cap) at MaximumLevel, where nothing is drawn.
std::uint64_t DrawNodeCap(int elo);

// With limitStrength set below MaximumLevel, limits gets a freshly drawn cap
// as its node limit, or keeps its own node count where that is smaller; the
// time limits stay.
// Without it nothing changes and nothing is drawn.
void ApplyStrengthLimit(GoLimits& limits, const StrengthOptions& options);
