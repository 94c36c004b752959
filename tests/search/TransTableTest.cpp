// SPDX-License-Identifier: GPL-3.0-or-later
// Transposition table: slots, mate scores, settling, move records, stores.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "search/TransTable.h"

namespace {

// Exercises a table by writing entries straight into one slot, running a single operation on them
// and comparing the whole entry afterwards. Slots are passed in by number, so different positions
// can be made to meet in one slot at will. An entry's flags byte is the sum of an age, a threat
// bit and a bound, and the fixture sets the table's age to 9, so 9 in an expected entry means
// written or refreshed now. The last tests cover threads racing on a slot and clearing that is put
// off until a slot is next used.
constexpr std::int32_t SmallSize = 1009;
constexpr std::int32_t Slot = 17;
constexpr std::uint32_t Key1 = 0x12345678u, Key2 = 0x9ABCDEF0u;
// Differs from the first pair in both words, so a test can mix the pairs and change just one word
// of a key.
constexpr std::uint32_t OtherKey1 = 0x0BADF00Du, OtherKey2 = 0x0DDBA11u;

// Takes plain ints so the cases can be written without casts. Depth, moves and flags are cut to 8
// bits, so they must lie within 0 to 255. A move index of 0 stands for no move.
HashEntry Entry(std::uint32_t key1, std::uint32_t key2, int depth, int best, int second, int flags, int score) {
    return HashEntry{key1,
                     key2,
                     static_cast<std::uint8_t>(depth),
                     static_cast<std::uint8_t>(best),
                     static_cast<std::uint8_t>(second),
                     static_cast<std::uint8_t>(flags),
                     score};
}

// Goes field by field so that a failure names the field. The int{} makes the test library print
// the 8-bit fields as numbers instead of characters.
void ExpectEntry(const HashEntry& expected, const HashEntry& actual) {
    EXPECT_EQ(actual.key1, expected.key1);
    EXPECT_EQ(actual.key2, expected.key2);
    EXPECT_EQ(int{actual.depth}, int{expected.depth});
    EXPECT_EQ(int{actual.bestIndex}, int{expected.bestIndex});
    EXPECT_EQ(int{actual.secondIndex}, int{expected.secondIndex});
    EXPECT_EQ(int{actual.flags}, int{expected.flags});
    EXPECT_EQ(actual.score, expected.score);
}

// The age a table has after age searches.
void SetAge(TransTable& table, int age) {
    // Starts from a reset, so the result does not depend on the age the table had before.
    table.ResetAge();
    for (int i = 0; i < age; ++i) table.AdvanceAge();
}

class TransTableTest : public testing::Test {
protected:
    void SetUp() override {
        // A failed ASSERT in SetUp keeps the test body from running on a table without memory.
        ASSERT_TRUE(table.Allocate(SmallSize));
        // Leaves room below for older entries: the tests write ages 1 to 5 and 8 where an entry
        // has to be out of date.
        SetAge(table, 9);
    }
    TransTable table;
};

// The word has its top bit set in some cases, and a signed remainder could then be negative. With
// a size of 1930000, 4294967295 leaves 717295, since 2225 * 1930000 = 4294250000.
TEST_F(TransTableTest, SlotIsTheUnsignedThirdWordModuloTheSize) {
    struct Case {
        std::int32_t size;
        std::uint32_t w2;
        std::int32_t slot;
    };
    const Case cases[] = {
        {DefaultTransTableSize, 4294967295u, 717295},
        {DefaultTransTableSize, 2147483648u, 1323648},
        {DefaultTransTableSize, 1929999u, 1929999},
        {DefaultTransTableSize, 1930000u, 0},
        {DefaultTransTableSize, 0u, 0},
        {SmallSize, 4294967295u, 4294967295u % SmallSize},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "size " << c.size << " w2 " << c.w2);
        // Allocates again over the table from SetUp, so a change of size has to take effect on
        // SlotOf at once.
        ASSERT_TRUE(table.Allocate(c.size));
        EXPECT_EQ(table.SlotOf(c.w2), c.slot);
    }
}

// Scores beyond 99000 on either side count plies to mate from the root, so the store adds the
// distance of its node and the read takes off its own. 99990 at ply 4 is kept as 99994 and reads
// as 99992 at ply 2. Exactly 99000 or -99000 is still an ordinary score and passes unchanged.
TEST_F(TransTableTest, MateScoresAreKeptRelativeToTheEntry) {
    struct Case {
        int storePly;
        int score;
        int stored;
        int readPly;
        int read;
    };
    // clang-format off
    const Case cases[] = {
        {3, -99997, -100000, 5, -99995},
        {3, 99000, 99000, 5, 99000},
        {3, -99000, -99000, 5, -99000},
        {4, 99990, 99994, 2, 99992},
        {2, -99001, -99003, 0, -99003},
        {6, 1234, 1234, 1, 1234},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "score " << c.score << " stored at ply " << c.storePly);
        // Each case starts from an empty slot, so the replacement rules have no say in the result.
        table.Clear();
        // The window is as wide as the scores go, so each score falls inside it and is stored as
        // exact.
        table.StoreResult(Slot, Key1, Key2, 4, c.storePly, c.score, -100000, 100000, false);
        EXPECT_EQ(table.Read(Slot).score, c.stored);
        EXPECT_EQ(int{table.Read(Slot).flags}, table.Age() + ExactBound);

        // Same depth as the store, so the entry is deep enough to settle the node; just the ply
        // differs.
        ProbeResult r = table.Probe(Slot, Key1, Key2, 4, c.readPly, -100000, 100000, false);
        ASSERT_TRUE(r.cutoff);
        EXPECT_EQ(r.score, c.read);
    }
}

// An entry at least as deep as asked settles a node when it is exact, or in a zero window when its
// bound lies on the right side: lower at or above beta, upper at or below alpha. A mate score may
// also settle when the entry is too shallow, provided it falls outside the window.
TEST_F(TransTableTest, ProbeSettlesByDepthBoundAndWindow) {
    struct Case {
        const char* name;
        int bound;
        int entryDepth;
        int stored;
        int depth;
        int ply;
        int alpha;
        int beta;
        // Passed to Probe apart from alpha and beta. The cases set it exactly where beta is alpha
        // + 1.
        bool zeroWindow;
        bool cutoff;
        // Compared on a cutoff only; the 0 in the other cases is filler. The value is the one
        // after conversion to the probing ply: -99990 read at ply 2 gives -99988. In the same way
        // 99998 read at ply 4 is 99994, which no longer reaches a beta of 99996.
        int score;
    };
    const Case cases[] = {
        {"exact settles a full-window node", ExactBound, 5, 40, 5, 2, -100, 100, false, true, 40},
        {"exact settles a zero-window node", ExactBound, 6, 40, 5, 2, 39, 40, true, true, 40},
        {"exact too shallow", ExactBound, 4, 40, 5, 2, -100, 100, false, false, 0},
        {"lower bound at beta, zero window", LowerBound, 5, 300, 3, 0, 199, 200, true, true, 300},
        {"lower bound at beta, full window", LowerBound, 5, 300, 3, 0, 100, 200, false, false, 0},
        {"lower bound below beta", LowerBound, 5, 150, 3, 0, 199, 200, true, false, 0},
        {"upper bound at alpha, zero window", UpperBound, 5, -50, 3, 0, 0, 1, true, true, -50},
        {"upper bound at alpha, full window", UpperBound, 5, -50, 3, 0, 0, 100, false, false, 0},
        {"upper bound above alpha", UpperBound, 5, 50, 3, 0, 0, 1, true, false, 0},
        {"lower bound too shallow", LowerBound, 2, 300, 3, 0, 199, 200, true, false, 0},
        {"no score never settles", NoScore, 30, 500, 3, 0, 199, 200, true, false, 0},
        {"no score with a mate score", NoScore, 0, 99990, 3, 0, 199, 200, true, false, 0},
        {"shallow mate lower bound", LowerBound, 1, 99995, 6, 0, 500, 501, true, true, 99995},
        {"shallow mate exact, zero window", ExactBound, 1, 99995, 6, 0, 500, 501, true, true, 99995},
        {"shallow mate exact, full window", ExactBound, 1, 99995, 6, 0, 0, 100, false, true, 99995},
        {"shallow mate below beta", ExactBound, 1, 99995, 6, 0, -100000, 100000, false, false, 0},
        {"shallow mate judged after conversion", LowerBound, 1, 99998, 6, 4, 99995, 99996, true, false, 0},
        {"shallow mated upper bound", UpperBound, 1, -99990, 6, 2, -500, -499, true, true, -99988},
        {"shallow mated above alpha", UpperBound, 1, -99990, 6, 2, -99999, -99998, true, false, 0},
        {"shallow upper bound just outside mate", UpperBound, 1, -99000, 6, 0, -500, -499, true, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        table.Write(Slot, Entry(Key1, Key2, c.entryDepth, 3, 8, 2 + c.bound, c.stored));
        ProbeResult r = table.Probe(Slot, Key1, Key2, c.depth, c.ply, c.alpha, c.beta, c.zeroWindow);
        // The moves are reported in all cases, because an entry that cannot settle the node still
        // helps to order its moves.
        EXPECT_TRUE(r.found);
        EXPECT_EQ(r.bestIndex, 3);
        EXPECT_EQ(r.secondIndex, 8);
        EXPECT_FALSE(r.threat);
        EXPECT_EQ(r.cutoff, c.cutoff);
        if (c.cutoff) {
            EXPECT_EQ(r.score, c.score);
        }
    }
}

TEST_F(TransTableTest, ProbeOfAnotherPositionFindsNothingAndChangesNothing) {
    // Deep and exact, so a probe that overlooked the key would cut off at once. Its age is 2, so a
    // refresh by mistake would show as well.
    const HashEntry stored = Entry(Key1, Key2, 10, 3, 8, 2 + ThreatBit + ExactBound, 40);
    struct Keys {
        std::uint32_t key1, key2;
    };
    // Both words have to match: the first pair differs in a single bit of the second word, the
    // second pair in the first word alone.
    for (Keys k : {Keys{Key1, Key2 ^ 1u}, Keys{OtherKey1, Key2}, Keys{OtherKey1, OtherKey2}}) {
        SCOPED_TRACE(testing::Message() << std::hex << k.key1 << " " << k.key2);
        // Written again for each key, so a change made in one round cannot hide in the next.
        table.Write(Slot, stored);
        ProbeResult r = table.Probe(Slot, k.key1, k.key2, 1, 0, -100, 100, false);
        EXPECT_FALSE(r.found);
        EXPECT_EQ(r.bestIndex, 0);
        EXPECT_EQ(r.secondIndex, 0);
        EXPECT_FALSE(r.threat);
        EXPECT_FALSE(r.cutoff);
        ExpectEntry(stored, table.Read(Slot));
    }
}

TEST_F(TransTableTest, ProbeHitReportsTheThreatAndRefreshesTheAge) {
    table.Write(Slot, Entry(Key1, Key2, 2, 4, 0, 5 + ThreatBit + LowerBound, 70));
    // Depth 2 is too shallow for a search of 8, yet the hit still moves the age from 5 to 9.
    // RecordBestMove protects entries of the current age, so a refresh keeps a used entry from
    // being replaced as an old one.
    ProbeResult r = table.Probe(Slot, Key1, Key2, 8, 0, -100, 100, false);
    EXPECT_TRUE(r.found);
    EXPECT_TRUE(r.threat);
    EXPECT_FALSE(r.cutoff);
    ExpectEntry(Entry(Key1, Key2, 2, 4, 0, 9 + ThreatBit + LowerBound, 70), table.Read(Slot));
}

// The two moves are treated differently: a stored first move of 0 leaves the node's own in place,
// while a stored second move is taken over even when it is 0. The threat flag can be set here but
// not cleared.
TEST_F(TransTableTest, ReprobeTakesTheStoredMoves) {
    struct Case {
        const char* name;
        HashEntry entry;
        // What the node holds before the call. The call works on these variables in place, so on
        // another position they must come back untouched.
        int firstHash, secondHash;
        bool threat;
        int expectFirst, expectSecond;
        bool expectThreat;
        int expectFlags;
    };
    const Case cases[] = {
        {"both moves and the threat", Entry(Key1, Key2, 3, 4, 6, 1 + ThreatBit + NoScore, 0), 7, 2, false, 4, 6, true,
         9 + ThreatBit + NoScore},
        {"a zero best move keeps the node's first", Entry(Key1, Key2, 3, 0, 6, 1 + ExactBound, 0), 7, 2, false, 7, 6,
         false, 9 + ExactBound},
        {"a zero second move clears the node's second", Entry(Key1, Key2, 3, 5, 0, 1 + LowerBound, 0), 7, 2, false, 5,
         0, false, 9 + LowerBound},
        {"no threat bit leaves a set threat flag", Entry(Key1, Key2, 3, 5, 1, 1 + UpperBound, 0), 7, 2, true, 5, 1,
         true, 9 + UpperBound},
        {"another position changes nothing", Entry(OtherKey1, Key2, 3, 5, 1, 1 + ThreatBit, 0), 7, 2, false, 7, 2,
         false, 1 + ThreatBit},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        table.Write(Slot, c.entry);
        int first = c.firstHash, second = c.secondHash;
        bool threat = c.threat;
        table.ReprobeMoves(Slot, Key1, Key2, first, second, threat);
        EXPECT_EQ(first, c.expectFirst);
        EXPECT_EQ(second, c.expectSecond);
        EXPECT_EQ(threat, c.expectThreat);
        // A match brings the age up to 9 and keeps the threat bit and bound, while the entry of
        // another position stays at age 1.
        EXPECT_EQ(int{table.Read(Slot).flags}, c.expectFlags);
    }
}

// An entry no deeper than the new search takes its depth of 6, the current age and NoScore, and
// loses its threat bit; the old score of 77 stays behind unused. A deeper entry keeps everything
// except that a new move becomes its second, and even its age stays at 4.
TEST_F(TransTableTest, RecordBestMoveForTheSamePosition) {
    struct Case {
        const char* name;
        int entryDepth;
        int move;
        HashEntry expected;
    };
    // The stored entry: depth as given, best 3, second 5, an old exact score
    // with the threat bit.
    const Case cases[] = {
        {"the second move becomes best, the best second", 4, 5, Entry(Key1, Key2, 6, 5, 3, 9 + NoScore, 77)},
        {"a third move replaces the best only", 6, 7, Entry(Key1, Key2, 6, 7, 5, 9 + NoScore, 77)},
        {"the best move again keeps both", 2, 3, Entry(Key1, Key2, 6, 3, 5, 9 + NoScore, 77)},
        {"deeper entry: a new move becomes second", 8, 7, Entry(Key1, Key2, 8, 3, 7, 4 + ThreatBit + ExactBound, 77)},
        {"deeper entry: the best move again changes nothing", 8, 3,
         Entry(Key1, Key2, 8, 3, 5, 4 + ThreatBit + ExactBound, 77)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        table.Write(Slot, Entry(Key1, Key2, c.entryDepth, 3, 5, 4 + ThreatBit + ExactBound, 77));
        // Recorded at depth 6, so the entry depths 4, 6 and 2 fall on one side of the rule and 8
        // on the other.
        table.RecordBestMove(Slot, Key1, Key2, 6, c.move);
        ExpectEntry(c.expected, table.Read(Slot));
    }
}

// Protection takes three things together: the current age, a greater depth than the new one and no
// threat bit. The cases take them away one at a time. The bound plays no part, since an entry
// without a score is protected too.
TEST_F(TransTableTest, RecordBestMoveOverAnotherPosition) {
    struct Case {
        const char* name;
        HashEntry entry;
        bool kept;
    };
    const Case cases[] = {
        {"current, deeper, no threat: protected", Entry(OtherKey1, OtherKey2, 7, 2, 4, 9 + LowerBound, 55), true},
        {"current, deeper, no score: protected", Entry(OtherKey1, OtherKey2, 7, 2, 4, 9 + NoScore, 55), true},
        {"older age", Entry(OtherKey1, OtherKey2, 7, 2, 4, 8 + LowerBound, 55), false},
        {"threat bit set", Entry(OtherKey1, OtherKey2, 7, 2, 4, 9 + ThreatBit + LowerBound, 55), false},
        {"same depth", Entry(OtherKey1, OtherKey2, 6, 2, 4, 9 + LowerBound, 55), false},
        {"only the first word differs", Entry(OtherKey1, Key2, 5, 2, 4, 9 + LowerBound, 55), false},
        {"empty", Entry(0, 0, 0, 0, 0, 0, 0), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        table.Write(Slot, c.entry);
        table.RecordBestMove(Slot, Key1, Key2, 6, 11);
        // The newcomer starts with no second move, as the old moves belong to another position.
        // The old score is left in place, which does no harm because Probe never settles on
        // NoScore.
        ExpectEntry(c.kept ? c.entry : Entry(Key1, Key2, 6, 11, 0, 9 + NoScore, c.entry.score),
                    table.Read(Slot));
    }
}

// The new result has depth 5. A deeper entry with a score keeps its slot whatever its position,
// age or threat bit, so the rules differ from those of RecordBestMove; a deeper one without a
// score gives way. Moves survive when the position is the same and become 0 otherwise.
TEST_F(TransTableTest, StoreResultBoundsAndReplacement) {
    struct Case {
        const char* name;
        HashEntry entry;
        // The window decides the bound, and its edges count as outside: with 10 and 30, a best of
        // 30 is a lower bound, 10 an upper bound and 20 exact.
        int best, alphaOnEntry, beta;
        bool stored;
        HashEntry expected;  // when stored
    };
    // clang-format off
    const Case cases[] = {
        {"exact inside the window keeps the moves", Entry(Key1, Key2, 3, 4, 2, 5 + ThreatBit + NoScore, 0), 20, 10, 30,
         true, Entry(Key1, Key2, 5, 4, 2, 9 + ExactBound, 20)},
        {"fail high is a lower bound", Entry(Key1, Key2, 5, 4, 2, 9 + ExactBound, 0), 30, 10, 30, true,
         Entry(Key1, Key2, 5, 4, 2, 9 + LowerBound, 30)},
        {"fail low is an upper bound", Entry(Key1, Key2, 1, 4, 2, 9 + ExactBound, 0), 10, 10, 30, true,
         Entry(Key1, Key2, 5, 4, 2, 9 + UpperBound, 10)},
        {"another shallower position loses its moves", Entry(OtherKey1, OtherKey2, 4, 4, 2, 9 + ExactBound, 0), -20,
         10, 30, true, Entry(Key1, Key2, 5, 0, 0, 9 + UpperBound, -20)},
        {"deeper no-score entry of another position", Entry(OtherKey1, OtherKey2, 9, 4, 2, 9 + NoScore, 0), 20, 10, 30,
         true, Entry(Key1, Key2, 5, 0, 0, 9 + ExactBound, 20)},
        {"deeper no-score entry of the same position", Entry(Key1, Key2, 9, 4, 2, 3 + NoScore, 0), 20, 10, 30, true,
         Entry(Key1, Key2, 5, 4, 2, 9 + ExactBound, 20)},
        {"deeper scored entry of another position", Entry(OtherKey1, OtherKey2, 6, 4, 2, 1 + LowerBound, 80), 20, 10,
         30, false, {}},
        {"deeper scored entry of the same position", Entry(Key1, Key2, 6, 4, 2, 1 + ExactBound, 80), 20, 10, 30, false,
         {}},
        {"deeper old entry with a threat", Entry(OtherKey1, OtherKey2, 6, 4, 2, 1 + ThreatBit + UpperBound, 80), 20,
         10, 30, false, {}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        table.Write(Slot, c.entry);
        // Ply 1 has no effect on the stored scores, as none of them is near a mate.
        EXPECT_EQ(table.StoreResult(Slot, Key1, Key2, 5, 1, c.best, c.alphaOnEntry, c.beta, false), c.stored);
        ExpectEntry(c.stored ? c.expected : c.entry, table.Read(Slot));
    }
}

// A score that rests on a repetition is kept just as a bound pointing away from the draw score 0:
// positive as a lower bound, negative as an upper bound. So 150 within 100 to 200 is not exact
// here. Zero, a positive fail low and a negative fail high would point towards the draw and are
// not stored.
TEST_F(TransTableTest, RepetitionDependentResults) {
    struct Case {
        const char* name;
        int best, alphaOnEntry, beta;
        bool stored;
        int bound;
        // The expected return value, which is not the same as stored: a result inside the window
        // goes into the table as a bound, and the call still returns false. It is true where the
        // score fails high above zero or low below it.
        bool cleared;
    };
    const Case cases[] = {
        {"positive inside the window: lower bound", 150, 100, 200, true, LowerBound, false},
        {"negative inside the window: upper bound", -150, -200, -100, true, UpperBound, false},
        {"the draw score itself", 0, -100, 100, false, 0, false},
        {"fail high above zero", 150, 50, 100, true, LowerBound, true},
        {"fail low below zero", -150, -100, 0, true, UpperBound, true},
        {"positive fail low", 50, 100, 200, false, 0, false},
        {"negative fail high", -50, -200, -100, false, 0, false},
        {"zero fail high", 0, -10, 0, false, 0, false},
        {"mated inside the window", -99990, -100000, 100, true, UpperBound, false},
    };
    // Shallower than the new result, so replacement by depth always allows the store. Where the
    // entry stays, the repetition is the reason.
    const HashEntry before = Entry(OtherKey1, OtherKey2, 2, 6, 1, 3 + ExactBound, 12);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        table.Write(Slot, before);
        EXPECT_EQ(table.StoreResult(Slot, Key1, Key2, 4, 2, c.best, c.alphaOnEntry, c.beta, true), c.cleared);
        if (c.stored) {
            // The store is made at ply 2, so -99990 is kept as -99992. The positive side needs no
            // such step because no case has a winning mate.
            int score = c.best < -99000 ? c.best - 2 : c.best;
            ExpectEntry(Entry(Key1, Key2, 4, 0, 0, 9 + c.bound, score), table.Read(Slot));
        } else {
            ExpectEntry(before, table.Read(Slot));
        }
    }
    // The same results without the dependence are stored by their window.
    struct Plain {
        int best, alphaOnEntry, beta, bound;
    };
    // Scores and windows from the cases above with the flag off. 150 is now exact, and the three
    // results refused before are stored.
    const Plain plain[] = {{150, 100, 200, ExactBound},
                           {0, -100, 100, ExactBound},
                           {50, 100, 200, UpperBound},
                           {-50, -200, -100, LowerBound}};
    for (const Plain& c : plain) {
        SCOPED_TRACE(testing::Message() << "independent " << c.best);
        table.Write(Slot, before);
        EXPECT_TRUE(table.StoreResult(Slot, Key1, Key2, 4, 2, c.best, c.alphaOnEntry, c.beta, false));
        ExpectEntry(Entry(Key1, Key2, 4, 0, 0, 9 + c.bound, c.best), table.Read(Slot));
    }
}

// Marking adds the threat bit and leaves age, bound, depth, moves and score alone. An entry that
// differs in just the first key word must not be marked.
TEST_F(TransTableTest, MarkThreatOnlyOnTheSamePosition) {
    table.Write(Slot, Entry(Key1, Key2, 3, 2, 1, 9 + LowerBound, 40));
    table.MarkThreat(Slot, Key1, Key2);
    ExpectEntry(Entry(Key1, Key2, 3, 2, 1, 9 + ThreatBit + LowerBound, 40), table.Read(Slot));

    const HashEntry other = Entry(OtherKey1, Key2, 3, 2, 1, 9 + LowerBound, 40);
    table.Write(Slot, other);
    table.MarkThreat(Slot, Key1, Key2);
    ExpectEntry(other, table.Read(Slot));

    // A marked entry is no longer protected from another position's move.
    table.Write(Slot, Entry(Key1, Key2, 9, 2, 1, 9 + LowerBound, 40));
    table.MarkThreat(Slot, Key1, Key2);
    // The entry has depth 9 and the current age, so it would hold its slot against a move of depth
    // 1. The threat bit alone opens it.
    table.RecordBestMove(Slot, OtherKey1, OtherKey2, 1, 4);
    EXPECT_EQ(table.Read(Slot).key1, OtherKey1);
}

// The age shares the flags byte with the threat bit and the bound, so it has to return to 0 after
// 31 instead of running into them. 32 steps lead back to the start from any age, here from 13.
TEST_F(TransTableTest, AgeRunsThroughThirtyTwoValues) {
    SetAge(table, 0);
    for (int i = 1; i <= 31; ++i) {
        table.AdvanceAge();
        EXPECT_EQ(int{table.Age()}, i);
    }
    table.AdvanceAge();
    EXPECT_EQ(int{table.Age()}, 0);

    SetAge(table, 13);
    for (int i = 0; i < 32; ++i) table.AdvanceAge();
    EXPECT_EQ(int{table.Age()}, 13);
}

// Threads write entries of their own positions into one slot as fast as they
// can while others read it. Each writer's entries tie every field to its
// key and a counter, so an entry taken for a writer's position that mixes
// two writes shows at once. Readers go through Probe too, as the
// search does.
TEST_F(TransTableTest, RacingWritersLeaveNoTornEntry) {
    // The readers do a fixed number of rounds, and the writers go on until they are told to stop.
    constexpr int Writers = 3, Readers = 2, Reads = 300000;
    // Uses w + 1 so that writer 0 does not get the key 0, which marks the empty slot. The second
    // word is the complement of the first, so halves from two writers do not fit together.
    const auto keyOf = [](int w) { return 0x9E3779B9u * static_cast<std::uint32_t>(w + 1); };
    // Writer 1 at count 60 writes depth 10, best (60 * 7 + 1) % 250 = 171, second (60 * 13 + 2) %
    // 250 = 32 and score 1010. The remainders keep the moves within 8 bits. The age is the table's
    // own, so the refresh in Probe has nothing to change.
    const auto entryOf = [&](int w, std::uint32_t c) {
        return Entry(keyOf(w), ~keyOf(w), static_cast<int>(c % 50), static_cast<int>((c * 7 + 1) % 250),
                     static_cast<int>((c * 13 + 2) % 250), 9 + ExactBound, w * 1000 + static_cast<int>(c % 50));
    };
    // Whether writer w wrote an entry with these fields; the moves repeat
    // every 250 counts, the depth every 50.
    const auto written = [&](int w, int depth, int best, int second, int score) {
        // Only the counts that give this depth can match: for depth 10 these are 10, 60, 110, 160
        // and 210.
        for (std::uint32_t c = static_cast<std::uint32_t>(depth); c < 250; c += 50) {
            const HashEntry x = entryOf(w, c);
            if (x.bestIndex == best && x.secondIndex == second && x.score == score) return true;
        }
        return false;
    };
    // Emptied before any thread starts, so a reader finds either zero keys or something a writer
    // has put there.
    table.Write(Slot, HashEntry{});
    std::atomic<bool> done{false};
    std::atomic<int> mixed{0}, accepted{0}, foreign{0};
    std::vector<std::thread> readers, writers;
    for (int w = 0; w < Writers; ++w)
        writers.emplace_back([&, w] {
            // Relaxed order is enough, as the flag just ends the loop and no data is handed over
            // through it.
            for (std::uint32_t c = 0; !done.load(std::memory_order_relaxed); ++c)
                table.Write(Slot, entryOf(w, c));
        });
    for (int r = 0; r < Readers; ++r)
        readers.emplace_back([&] {
            for (int i = 0; i < Reads; ++i) {
                const HashEntry e = table.Read(Slot);
                int owner = -1;
                for (int w = 0; w < Writers; ++w)
                    if (e.key1 == keyOf(w) && e.key2 == ~keyOf(w)) owner = w;
                if (owner >= 0) {
                    ++accepted;
                    // The keys say whose entry this is, so all its other fields must come from a
                    // single write of that writer.
                    if (e.flags != 9 + ExactBound || !written(owner, e.depth, e.bestIndex, e.secondIndex, e.score))
                        ++mixed;
                } else if (e.key1 != 0 || e.key2 != 0) {
                    // Keys that belong to no writer are what a torn entry should look like: the
                    // search would take it for another position and pass over it. They are counted
                    // and not held against the table.
                    ++foreign;
                }
                const int w = i % Writers;
                // Depth 0, an exact bound and the widest window mean that a hit must always cut
                // off. Scores of a writer lie within w * 1000 to w * 1000 + 49, so dividing by
                // 1000 gives the writer and the remainder gives the depth, which ProbeResult is
                // not asked for.
                const ProbeResult p = table.Probe(Slot, keyOf(w), ~keyOf(w), 0, 0, -100000, 100000, false);
                if (p.found && (!p.cutoff || p.score / 1000 != w ||
                                !written(w, p.score % 1000, p.bestIndex, p.secondIndex, p.score)))
                    ++mixed;
            }
        });
    // Readers first, since they end by themselves. The writers loop until done is set, so joining
    // them before that would wait forever.
    for (std::thread& t : readers) t.join();
    done = true;
    for (std::thread& t : writers) t.join();
    EXPECT_EQ(mixed.load(), 0);
    // Without any accepted entry the check for mixed ones would pass with nothing tested.
    EXPECT_GT(accepted.load(), 0);
    // A torn entry reads as some other position's; how often depends on
    // the machine, which may have a single core.
    RecordProperty("foreign", foreign.load());
}

}  // namespace

// Clearing is deferred to each group's first touch; through hundreds of
// clearings (the clearing numbers come round after 256) every entry written
// before a clearing reads as zero after it, and entries written after it stay.
TEST_F(TransTableTest, EveryClearingEmptiesTheTable) {
    const HashEntry zero{};
    for (int round = 0; round < 600; ++round) {
        SCOPED_TRACE(round);
        // Two neighbouring slots that move on by 7 each round, and the last one. A table of
        // SmallSize has slots 0 to SmallSize inclusive, hence the remainder by SmallSize + 1.
        const std::int32_t slots[] = {(round * 7) % (SmallSize + 1), (round * 7 + 1) % (SmallSize + 1), SmallSize};
        // A key that changes with the round, so an entry left from an earlier one cannot pass for
        // the entry just written.
        const std::uint32_t key2 = Key2 + static_cast<std::uint32_t>(round);
        for (const std::int32_t s : slots) table.Write(s, Entry(Key1, key2, 5, 1, 2, 3, 4));
        // Written in this clearing: kept.
        ExpectEntry(Entry(Key1, key2, 5, 1, 2, 3, 4), table.Read(slots[0]));
        table.Clear();
        // Rounds 99, 199, 299, 399 and 499 read the whole table, including slots not touched for
        // many clearings. The other rounds read just the three slots, since a full pass each time
        // would touch every group and leave nothing deferred.
        if (round % 100 == 99 && round < 500) {
            for (std::int32_t s = 0; s <= SmallSize; ++s) ExpectEntry(zero, table.Read(s));
        } else {
            for (const std::int32_t s : slots) ExpectEntry(zero, table.Read(s));
        }
    }
    // An entry left alone while the clearing numbers come round to the one
    // it was written under.
    for (const int clearings : {255, 256, 257, 512}) {
        SCOPED_TRACE(clearings);
        table.Write(Slot, Entry(Key1, Key2, 5, 1, 2, 3, 4));
        // Nothing reads the slot between the clearings, so the entry still carries its old number.
        // After 256 or 512 clearings the current number is the same again, and a comparison of
        // numbers alone would take the entry for a fresh one; 255 and 257 test either side of
        // that.
        for (int k = 0; k < clearings; ++k) table.Clear();
        ExpectEntry(zero, table.Read(Slot));
    }
}
