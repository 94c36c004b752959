// SPDX-License-Identifier: GPL-3.0-or-later
// The queue of lines that come during a search: order, room reused, and the
// bound past which lines are dropped.
#include <gtest/gtest.h>

#include <string>

#include "uci/HeldLines.h"

namespace {

TEST(HeldLines, TakesTheLinesInTheirOrder) {
    HeldLines held;
    std::string line = "untouched";
    EXPECT_TRUE(held.Empty());
    EXPECT_FALSE(held.Take(line));
    EXPECT_EQ(line, "untouched");
    for (const char* text : {"position startpos", "go depth 5", "setoption name Hash value 64"})
        EXPECT_TRUE(held.Hold(text));
    for (const char* text : {"position startpos", "go depth 5"}) {
        ASSERT_TRUE(held.Take(line));
        EXPECT_EQ(line, text);
    }
    // A line held while others wait comes behind them.
    EXPECT_TRUE(held.Hold("isready"));
    ASSERT_TRUE(held.Take(line));
    EXPECT_EQ(line, "setoption name Hash value 64");
    ASSERT_TRUE(held.Take(line));
    EXPECT_EQ(line, "isready");
    EXPECT_TRUE(held.Empty());
    EXPECT_FALSE(held.Take(line));
}

// Past the bound a line is dropped, and so is every line after it until the
// queue is opened again; what was held before stays, in order.
TEST(HeldLines, LinesPastTheBoundAreDroppedUntilReopened) {
    HeldLines held;
    const std::string long1(1000, 'a'), short1 = "go depth 1";
    std::size_t heldBytes = 0;
    int count = 0;
    while (held.Hold(long1)) {
        heldBytes += long1.size() + 1;
        ++count;
        ASSERT_LE(heldBytes, HeldLines::CapacityBytes);
    }
    EXPECT_GT(heldBytes + long1.size() + 1, HeldLines::CapacityBytes);
    EXPECT_TRUE(held.Overflowed());
    // A short line would fit, but comes after a lost one.
    EXPECT_FALSE(held.Hold(short1));
    std::string line;
    ASSERT_TRUE(held.Take(line));
    EXPECT_EQ(line, long1);
    EXPECT_FALSE(held.Hold(short1));
    held.Reopen();
    EXPECT_FALSE(held.Overflowed());
    EXPECT_TRUE(held.Hold(short1));
    int taken = 0;
    while (held.Take(line) && line == long1) ++taken;
    EXPECT_EQ(taken, count - 1);
    EXPECT_EQ(line, short1);
    EXPECT_TRUE(held.Empty());
}

}  // namespace
