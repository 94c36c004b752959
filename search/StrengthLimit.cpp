// SPDX-License-Identifier: GPL-3.0-or-later
#include "search/StrengthLimit.h"

#include <cmath>

#include "board/Keys.h"

namespace {

// log2 of the jitter's ends: 0.75 and 1.33.
constexpr double LowJitter = -0.415;
constexpr double HighJitter = 0.411;
constexpr std::uint32_t JitterSteps = 1024;

std::uint64_t RoundedCap(double log2Nodes) {
    const double nodes = std::round(std::exp2(log2Nodes));
    // Zero means no cap to the callers, so a result below one node becomes 1.
    return nodes < 1.0 ? 1 : static_cast<std::uint64_t>(nodes);
}

// Above 1500, and again above 1700, a level takes more nodes per point.
constexpr int MiddleSegment = 1500;
constexpr int UpperSegment = 1700;

// Works in log2, so DrawNodeCap applies its factor by adding. Each segment starts where the one
// below ends: 1600 gives 778 / 70 + 100 / 108, about 12.04, or some 4200 nodes.
double Log2Cap(int elo) {
    if (elo <= MiddleSegment) return (elo - 722) / 70.0;
    const double middle = (MiddleSegment - 722) / 70.0;
    if (elo <= UpperSegment) return middle + (elo - MiddleSegment) / 108.0;
    return middle + (UpperSegment - MiddleSegment) / 108.0 + (elo - UpperSegment) / 40.0;
}

}  // namespace

std::uint64_t LevelNodeCap(int elo) { return elo >= MaximumLevel ? 0 : RoundedCap(Log2Cap(elo)); }

std::uint64_t DrawNodeCap(int elo) {
    if (elo >= MaximumLevel) return 0;
    // Dividing by 1023 makes draw 0 give LowJitter and draw 1023 HighJitter.
    const double step = (HighJitter - LowJitter) / (JitterSteps - 1);
    return RoundedCap(Log2Cap(elo) + LowJitter + step * NextRandom(JitterSteps));
}

void ApplyStrengthLimit(GoLimits& limits, const StrengthOptions& options) {
    if (!options.limitStrength) return;
    const std::uint64_t cap = DrawNodeCap(options.elo);
    // A node limit of 0 means none, so it is tested first; compared as a number it would never be
    // replaced.
    if (cap != 0 && (limits.nodes == 0 || cap < limits.nodes)) limits.nodes = cap;
}
