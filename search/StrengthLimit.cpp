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
    return nodes < 1.0 ? 1 : static_cast<std::uint64_t>(nodes);
}

// Above this level a doubling of the nodes gains less.
constexpr int UpperSegment = 1500;

double Log2Cap(int elo) {
    if (elo <= UpperSegment) return (elo - 722) / 70.0;
    return (UpperSegment - 722) / 70.0 + (elo - UpperSegment) / 108.0;
}

}  // namespace

std::uint64_t LevelNodeCap(int elo) { return elo >= MaximumLevel ? 0 : RoundedCap(Log2Cap(elo)); }

std::uint64_t DrawNodeCap(int elo) {
    if (elo >= MaximumLevel) return 0;
    const double step = (HighJitter - LowJitter) / (JitterSteps - 1);
    return RoundedCap(Log2Cap(elo) + LowJitter + step * NextRandom(JitterSteps));
}

void ApplyStrengthLimit(GoLimits& limits, const StrengthOptions& options) {
    if (!options.limitStrength) return;
    const std::uint64_t cap = DrawNodeCap(options.elo);
    if (cap != 0 && (limits.nodes == 0 || cap < limits.nodes)) limits.nodes = cap;
}
