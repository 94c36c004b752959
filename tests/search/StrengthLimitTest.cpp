// SPDX-License-Identifier: GPL-3.0-or-later
// The node cap of a strength level and its jitter.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>

#include "board/Keys.h"
#include "search/StrengthLimit.h"

namespace {

// The caps double every 70 points up to 2217 nodes at 1500, every 108
// points up to 8002 at 1700 and every 40 above; the highest level has none.
TEST(StrengthLimit, CapGrowsWithTheLevel) {
    struct Case {
        int elo;
        std::uint64_t cap;
    };
    const Case cases[] = {{1000, 16},   {1142, 64},    {1212, 128},    {1500, 2217}, {1608, 4434},
                          {1700, 8002}, {1800, 45266}, {1899, 251664}, {1900, 0}};
    for (const Case& c : cases) EXPECT_EQ(LevelNodeCap(c.elo), c.cap) << c.elo;
}

// Every draw lies within 0.75 and 1.33 times the level's cap, the draws
// vary, and the same generator state draws the same caps.
TEST(StrengthLimit, JitterStaysInRangeAndFollowsTheSeed) {
    for (int elo : {MinimumLevel, 1500, MaximumLevel - 1}) {
        SCOPED_TRACE(elo);
        const double cap = static_cast<double>(LevelNodeCap(elo));
        RandomSeed = 99;
        std::set<std::uint64_t> seen;
        std::uint64_t first[20];
        for (std::uint64_t& draw : first) {
            draw = DrawNodeCap(elo);
            EXPECT_GE(static_cast<double>(draw), cap * 0.75 - 1);
            EXPECT_LE(static_cast<double>(draw), cap * 1.33 + 1);
            seen.insert(draw);
        }
        EXPECT_GT(seen.size(), 5u);
        RandomSeed = 99;
        for (std::uint64_t draw : first) EXPECT_EQ(DrawNodeCap(elo), draw);
    }
    RandomSeed = 99;
    EXPECT_EQ(DrawNodeCap(MaximumLevel), 0u);
    EXPECT_EQ(RandomSeed, 99u);
}

// A go line's own node count stays when it is below the drawn cap; without
// UCI_LimitStrength, or at the highest level, the limits stay as they are.
TEST(StrengthLimit, CapCombinesWithTheGoLine) {
    GoLimits limits{};
    limits.nodes = 50;
    ApplyStrengthLimit(limits, {true, 1500});
    EXPECT_EQ(limits.nodes, 50u);
    limits.nodes = 0;
    ApplyStrengthLimit(limits, {true, 1500});
    EXPECT_GE(limits.nodes, 1662u);
    EXPECT_LE(limits.nodes, 2949u);
    RandomSeed = 7;
    limits.nodes = 0;
    ApplyStrengthLimit(limits, {false, 1000});
    EXPECT_EQ(limits.nodes, 0u);
    EXPECT_EQ(RandomSeed, 7u);
    ApplyStrengthLimit(limits, {true, MaximumLevel});
    EXPECT_EQ(limits.nodes, 0u);
}

}  // namespace
