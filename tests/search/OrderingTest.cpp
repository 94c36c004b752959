// SPDX-License-Identifier: GPL-3.0-or-later
// Move ordering: scores and the two sorting passes, killer lookup, and what
// the history and killer tables learn from a node.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "board/Board.h"
#include "board/Fen.h"
#include "board/MoveGen.h"
#include "board/Occupancy.h"
#include "search/Ordering.h"

namespace {

// The tables the tests work on, a fresh record for each test.
std::unique_ptr<OrderingTables> Tables;

// Reads just two characters, so a pointer into the middle of a move text works: in "b1c3" the text
// at offset 2 gives c3.
Square Sq(const char* text) { return MakeSquare(text[0] - 'a', text[1] - '1'); }

// "" is the empty move 0.
Move M(const char* text) { return text[0] == '\0' ? 0 : MakeMoveWord(Sq(text), Sq(text + 2)); }

Position FromFen(const char* fen) {
    InitTables();
    Position p = StartPosition();
    ReadFEN(p, fen);
    return p;
}

// List number of m, 0 when the list does not hold it.
int NumberOf(const MoveList& list, Move m) {
    for (int n = 1; n <= list.count; ++n)
        if (list.moves[n] == m) return n;
    return 0;
}

// The inverse of order.order, which maps a place to a list number. Places count from 1 as well,
// and 0 says that no place holds n.
int PlaceOf(const MoveList& list, const NodeOrder& order, int n) {
    for (int place = 1; place <= list.count; ++place)
        if (order.order[place] == n) return place;
    return 0;
}

// Slot 0 of the order array is not a place, so the copy starts one past it.
std::vector<int> OrderOf(const MoveList& list, const NodeOrder& order) {
    return std::vector<int>(order.order + 1, order.order + 1 + list.count);
}

// A local NodeOrder starts with indeterminate contents. Zero in the four leader fields means "no
// hash move" or "no killer", since list numbers start at 1.
NodeOrder EmptyOrder() {
    NodeOrder order;
    std::memset(&order, 0, sizeof order);
    return order;
}

// An empty order with the hash moves and killers a table row names.
template <typename Case>
NodeOrder OrderWithLeaders(const Case& c) {
    // Being a template, this serves the local Case types of two tests; each needs only these four
    // fields under these names.
    NodeOrder order = EmptyOrder();
    order.firstHash = c.firstHash;
    order.secondHash = c.secondHash;
    order.firstKiller = c.firstKiller;
    order.secondKiller = c.secondKiller;
    return order;
}

// The slot is the piece code plus 7, then the from and to squares as 0..63. The piece is read from
// the board, so p must still have the mover on its from square; otherwise row 7, that of the empty
// square, is picked. The reference lets tests plant a value as well as read one.
std::int32_t& GoodOf(const Position& p, const char* move) {
    const Move m = M(move);
    return Tables->historyGood[p.board[FromSquare(m)] + 7][BitOfSquare(FromSquare(m))][BitOfSquare(ToSquare(m))];
}

// Same slot as GoodOf in the companion table. The score of a quiet move is 1024 * good / tried, so
// the two are planted and checked as a pair.
std::int32_t& TriedOf(const Position& p, const char* move) {
    const Move m = M(move);
    return Tables->historyTried[p.board[FromSquare(m)] + 7][BitOfSquare(FromSquare(m))][BitOfSquare(ToSquare(m))];
}

// Counter entries that differ from the values a reset leaves.
int ChangedHistoryEntries() {
    // A slot counts twice when both its counters differ. A result of 0 therefore proves that no
    // move of either colour was touched, not just the move under test.
    int changed = 0;
    for (int piece = 0; piece < 16; ++piece)
        for (int from = 0; from < 64; ++from)
            for (int to = 0; to < 64; ++to)
                changed += (Tables->historyGood[piece][from][to] != 1) + (Tables->historyTried[piece][from][to] != 2);
    return changed;
}

// ResetOrderingTables empties killer slots 0 to 2 only, so a test that needs all of them empty has
// to call this too.
void ClearAllKillers() {
    for (int ply = 0; ply < KillerPlies; ++ply) {
        Tables->firstKiller[ply] = 0;
        Tables->secondKiller[ply] = 0;
    }
}

// Distinct non-zero words, told apart from every real move of the tests.
Move FirstSentinel(int ply) { return static_cast<Move>(0x10000 + ply); }
// A range of its own keeps the two tables apart: when a first killer is shifted into the second
// slot, the value there is recognisably FirstSentinel of that ply, not a leftover.
Move SecondSentinel(int ply) { return static_cast<Move>(0x20000 + ply); }

// With a known non-zero word in each slot, a stray clear shows up as well as a stray write. Slots
// a test uses must be set after this call.
void FillKillersWithSentinels() {
    for (int ply = 0; ply < KillerPlies; ++ply) {
        Tables->firstKiller[ply] = FirstSentinel(ply);
        Tables->secondKiller[ply] = SecondSentinel(ply);
    }
}

// Quiet moves, captures, a promotion push, a push to the seventh rank and an
// en-passant capture, for each side.
constexpr const char* WhiteMix = "7k/1P6/2P2n2/3pP3/8/8/8/6K1 w - d6 0 1";
// WhiteMix with the ranks flipped and the colours swapped: b7b8 becomes b2b1, e5f6 becomes e4f3
// and e5d6 becomes e4d3.
constexpr const char* BlackMix = "6k1/8/8/8/3Pp3/2p2N2/1p6/7K b - d3 0 1";

// Each test begins with no killers and with every history pair at 1 good of 2 tried, so an
// unprepared quiet move scores 1024 * 1 / 2 = 512. Tests that loop over cases reset the tables
// again themselves, because SetUp runs once per test and not once per case.
class OrderingTest : public testing::Test {
protected:
    void SetUp() override {
        InitTables();
        Tables = std::make_unique<OrderingTables>();
        ClearAllKillers();
        ResetOrderingTables(*Tables);
    }
    void TearDown() override { Tables.reset(); }
};

// The start position lists 20 quiet moves, all of ratio 512 after a reset,
// so the order of every equal group is the one the first pass, over places
// four apart, leaves.
TEST_F(OrderingTest, EqualQuietMovesKeepTheOrderOfTheFirstPass) {
    struct Case {
        const char* name;
        int firstHash, secondHash, firstKiller, secondKiller, struck;
        std::vector<int> expected;
    };
    // Take the hash at 10 with killers 7 and 3. The pass four apart turns places 2, 6, 10 into 10,
    // 2, 6 and places 3, 7 into 7, 3, giving 1 10 7 4 5 2 3 8 9 6. The pass over neighbours then
    // moves 10, 7 and 3 to the front and leaves the equal moves as they stand: 10 7 3 1 4 5 2 8 9
    // 6.
    const Case cases[] = {
        {"no hash move or killer", 0, 0, 0, 0, 0, {1,  2,  3,  4,  5,  6,  7,  8,  9,  10,
                                                   11, 12, 13, 14, 15, 16, 17, 18, 19, 20}},
        // 5 swaps with 1 in the first pass; a stable sort would give 5 1 2 3 4.
        {"hash at 5", 5, 0, 0, 0, 0, {5, 2, 3, 4, 1, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}},
        {"hash at 9", 9, 0, 0, 0, 0, {9, 2, 3, 4, 1, 6, 7, 8, 5, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}},
        {"hashes at 5 and 6", 5, 6, 0, 0, 0, {5, 6, 3, 4, 1, 2, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}},
        {"hash at 10, killers at 7 and 3", 10, 0, 7, 3, 0, {10, 7,  3,  1,  4,  5,  2,  8,  9,  6,
                                                            11, 12, 13, 14, 15, 16, 17, 18, 19, 20}},
        // The struck-out entry 2 walks back four places at a time in the first
        // pass, and the second pass moves it past 19 and 20 only.
        {"entry 2 struck out", 0, 0, 0, 0, 2, {1, 6, 3, 4, 5, 10, 7, 8, 9, 14, 11, 12, 13, 18, 15, 16, 17, 19, 20, 2}},
    };
    const Position p = StartPosition();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MoveList list;
        GenerateMoves(p, list);
        ASSERT_EQ(list.count, 20);
        ASSERT_EQ(list.captureCount, 0);
        // Striking out zeroes the word but keeps the entry, so the count and the numbers of all
        // other entries stay the same.
        if (c.struck != 0) list.moves[c.struck] = 0;
        NodeOrder order = OrderWithLeaders(c);
        OrderMoves(*Tables, p, list, order);
        EXPECT_EQ(OrderOf(list, order), c.expected);
        for (int n = 1; n <= list.count; ++n) {
            // Leaders have fixed scores of their own. A leader field of 0 skips nothing, as n
            // starts at 1.
            if (n == c.firstHash || n == c.secondHash || n == c.firstKiller || n == c.secondKiller) continue;
            // The score -1 lies below every history ratio, even a ratio of 0, which is what sends
            // a struck-out quiet move to the end.
            EXPECT_EQ(order.score[n], n == c.struck ? -1 : 512) << "entry " << n;
        }
    }
}

TEST_F(OrderingTest, HistoryRatioOfTheMoverOnItsFromSquare) {
    struct Case {
        const char* fen;
        const char* move;
        int piece, from, to;  // the counter slot, worked out by hand
        std::int32_t good, tried, expectedScore;
    };
    // The same opening with Black to move, so that a negative piece code is tested too: the black
    // knight is -2, which gives row 5.
    const char* afterE4 = "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1";
    const char* start = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
    const Case cases[] = {
        {start, "b1c3", 9, 1, 18, 2, 2, 1024},  // white knight
        {start, "g1f3", 9, 6, 21, 3, 4, 768},
        {start, "d2d3", 8, 11, 19, 1, 3, 341},  // white pawn; the ratio truncates
        {start, "e2e4", 8, 12, 28, 1, 4, 256},
        {afterE4, "g8f6", 5, 62, 45, 2, 2, 1024},  // black knight
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.move);
        ResetOrderingTables(*Tables);
        Tables->historyGood[c.piece][c.from][c.to] = c.good;
        Tables->historyTried[c.piece][c.from][c.to] = c.tried;
        // The same squares under the empty square's code and under the other
        // colour's code: whoever reads those gets a different ratio.
        Tables->historyGood[7][c.from][c.to] = 0;
        // For the white knight in row 9 this is row 14 - 9 = 5, the black knight. A good count of
        // 0 makes the ratio 0, which none of the expected scores equals.
        Tables->historyGood[14 - c.piece][c.from][c.to] = 0;
        const Position p = FromFen(c.fen);
        MoveList list;
        GenerateMoves(p, list);
        NodeOrder order = EmptyOrder();
        OrderMoves(*Tables, p, list, order);
        const int n = NumberOf(list, M(c.move));
        ASSERT_NE(n, 0);
        EXPECT_EQ(order.score[n], c.expectedScore);
    }

    // All four at once: highest ratio first, the 512s between.
    ResetOrderingTables(*Tables);
    // The fifth case belongs to another position and is left out. The start position has 20 moves,
    // so these four leave sixteen at 512.
    for (int i = 0; i < 4; ++i) {
        Tables->historyGood[cases[i].piece][cases[i].from][cases[i].to] = cases[i].good;
        Tables->historyTried[cases[i].piece][cases[i].from][cases[i].to] = cases[i].tried;
    }
    const Position p = FromFen(start);
    MoveList list;
    GenerateMoves(p, list);
    NodeOrder order = EmptyOrder();
    OrderMoves(*Tables, p, list, order);
    EXPECT_EQ(list.moves[order.order[1]], M("b1c3"));
    EXPECT_EQ(list.moves[order.order[2]], M("g1f3"));
    // 341 and 256 are below 512, so these two moves fall behind the sixteen untouched ones, which
    // fill places 3 to 18.
    EXPECT_EQ(list.moves[order.order[19]], M("d2d3"));
    EXPECT_EQ(list.moves[order.order[20]], M("e2e4"));
}

// List: 1 a7a8 (promotion), 2..5 knight captures, 6..9 knight moves, 10..14
// king moves e1d2 e1e2 e1f2 e1f1 e1d1.
TEST_F(OrderingTest, HashMovesThenCapturesInGeneratorOrderThenKillers) {
    const Position p = FromFen("7k/P7/2p1p3/1p3p2/3N4/8/8/4K3 w - - 0 1");
    MoveList list;
    GenerateMoves(p, list);
    ASSERT_EQ(list.count, 14);
    // The first captureCount entries form the capture part. The promotion a7a8 takes nothing, yet
    // it belongs there and is scored like a capture.
    ASSERT_EQ(list.captureCount, 5);
    ASSERT_EQ(list.moves[1], M("a7a8"));
    ASSERT_EQ(list.moves[3], M("d4f5"));
    ASSERT_EQ(list.moves[6], M("d4f3"));
    ASSERT_EQ(list.moves[12], M("e1f2"));
    ASSERT_EQ(list.moves[14], M("e1d1"));

    NodeOrder order = EmptyOrder();
    // One hash move comes from the capture part and one from the quiet part; the killers are given
    // in the reverse of their list order, so neither pair can come out right by list order alone.
    order.firstHash = 3;
    order.secondHash = 12;
    order.firstKiller = 14;
    order.secondKiller = 6;
    OrderMoves(*Tables, p, list, order);
    // The quiet tail 7 9 11 8 13 10 is the order of the first pass.
    const std::vector<int> expected = {3, 12, 1, 2, 4, 5, 14, 6, 7, 9, 11, 8, 13, 10};
    // The pass four apart leaves 1 2 3 12 5 14 7 4 9 6 11 8 13 10: entry 12 has moved ahead of 4
    // and 8, and 14 ahead of 6 and 10. The second pass brings the high scores forward and does not
    // reorder the 512s among themselves.
    EXPECT_EQ(OrderOf(list, order), expected);
    EXPECT_EQ(order.score[3], 10000);
    EXPECT_EQ(order.score[12], 9999);
    // A capture scores 9999 minus its list number, so 1 gets 9998 and 5 gets 9994. That keeps
    // generator order, below both hash moves and above the killers at 9000 and 8999.
    EXPECT_EQ(order.score[1], 9998);
    EXPECT_EQ(order.score[5], 9994);
    EXPECT_EQ(order.score[14], 9000);
    EXPECT_EQ(order.score[6], 8999);
}

// The search places a node's first moves one by one: LeadingScoredMove
// must name the move LeadingMove finds from all the scores, place after
// place, up to the first tie, in the same list as above.
TEST_F(OrderingTest, LeadingScoredMoveAgreesWithLeadingMove) {
    struct Case {
        const char* name;
        int firstHash, secondHash, firstKiller, secondKiller, struck;
        bool favourOneQuietMove;
        std::vector<int> leads;  // the moves placed before a tie ends the walk (a 0)
    };
    // In the first case the leaders and captures are used up after entry 6. Entries 7, 8, 9, 10,
    // 11 and 13 then tie at 512, so the next lead is 0. In the history case entry 11 leads alone
    // with 1024 before the rest tie.
    const Case cases[] = {
        {"hash moves among the captures and the quiet ones", 3, 12, 14, 6, 0, false, {3, 12, 1, 2, 4, 5, 14, 6, 0}},
        {"no hash move", 0, 0, 14, 6, 0, false, {1, 2, 3, 4, 5, 14, 6, 0}},
        {"a quiet hash move only", 9, 0, 0, 0, 0, false, {9, 1, 2, 3, 4, 5, 0}},
        {"first killer only", 0, 0, 7, 0, 0, false, {1, 2, 3, 4, 5, 7, 0}},
        {"a quiet move ahead of the others by its history", 0, 0, 14, 0, 0, true, {1, 2, 3, 4, 5, 14, 11, 0}},
        {"a struck-out capture keeps its place", 2, 0, 0, 0, 4, false, {2, 1, 3, 4, 5, 0}},
    };
    const Position p = FromFen("7k/P7/2p1p3/1p3p2/3N4/8/8/4K3 w - - 0 1");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetOrderingTables(*Tables);
        if (c.favourOneQuietMove) GoodOf(p, "e1e2") = 2;  // ratio 1024 against 512 for the others
        MoveList list;
        GenerateMoves(p, list);
        ASSERT_EQ(list.count, 14);
        ASSERT_EQ(list.captureCount, 5);
        ASSERT_EQ(list.moves[11], M("e1e2"));
        // Entry 4 is in the capture part, where a struck-out move keeps its capture score. This
        // differs from a quiet one, which drops to -1.
        if (c.struck != 0) list.moves[c.struck] = 0;
        NodeOrder order = OrderWithLeaders(c);
        // Only the scores are filled in here; both functions under test pick from them without a
        // sorted order.
        ScoreMoves(*Tables, p, list, order);
        std::vector<int> leads;
        // Bit n - 1 stands for list entry n, so the 14 entries fit easily in one 64-bit word.
        std::uint64_t placed = 0;
        for (int place = 1; place <= list.count; ++place) {
            const int lead = LeadingScoredMove(order, list.count, list.captureCount, placed);
            EXPECT_EQ(lead, LeadingMove(order, list.count, placed)) << "place " << place;
            leads.push_back(lead);
            // This has to come before the shift below, as a lead of 0 would shift by -1, which is
            // undefined.
            if (lead == 0) break;
            placed |= 1ull << (lead - 1);
        }
        EXPECT_EQ(leads, c.leads);
    }
}

// List: 1 a1a7 (the capture), the pinned knight's moves (all illegal), then
// rook and king moves.
TEST_F(OrderingTest, FindKillers) {
    struct Case {
        const char* name;
        int ply;
        const char* killers[4];  // first and second of ply, then of ply - 2
        const char* firstHash;
        const char* secondHash;
        const char* expectedFirst;
        const char* expectedSecond;
        std::vector<const char*> struck;
    };
    // Candidates are taken in the order first and second of the ply, then first and second of ply
    // - 2, until two are found. In "illegal killers" e2c3 is struck out, h1h2 becomes the first
    // killer, e2g1 is struck out and no second remains. In "the same move twice" the repeated a1a2
    // is passed over and h1g1 fills the second slot.
    const Case cases[] = {
        {"killers of the ply", 4, {"a1a2", "h1h2", "", ""}, "", "", "a1a2", "h1h2", {}},
        {"two at most", 4, {"a1a2", "h1h2", "a1b1", "h1g1"}, "", "", "a1a2", "h1h2", {}},
        {"ply - 2 when the ply has none", 2, {"", "", "a1b1", "h1g1"}, "", "", "a1b1", "h1g1", {}},
        {"one of each", 4, {"", "h1h2", "a1b1", ""}, "", "", "h1h2", "a1b1", {}},
        {"equal to the first hash move", 4, {"a1a2", "h1h2", "a1b1", ""}, "a1a2", "", "h1h2", "a1b1", {}},
        {"equal to the second hash move", 4, {"a1a2", "h1h2", "a1b1", ""}, "a1a7", "h1h2", "a1a2", "a1b1", {}},
        {"illegal killers", 4, {"e2c3", "h1h2", "e2g1", ""}, "", "", "h1h2", "", {"e2c3", "e2g1"}},
        {"a capture is no killer", 4, {"a1a7", "a1a2", "", ""}, "", "", "a1a2", "", {}},
        {"the same move twice", 4, {"a1a2", "", "a1a2", "h1g1"}, "", "", "a1a2", "h1g1", {}},
        {"moves not in the list", 4, {"a1h8", "e1g1", "h1h2", ""}, "", "", "h1h2", "", {}},
        {"no ply - 2 below ply 2", 1, {"", "h1h2", "", ""}, "", "", "h1h2", "", {}},
    };
    // The rook on e8 pins the knight on e2 to its king. There are no castling rights, so e1g1 is
    // not in the list although king and rook stand ready for it.
    Position p = FromFen("4r1k1/p7/8/8/8/8/4N3/R3K2R w - - 0 1");
    const Position before = p;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClearAllKillers();
        Tables->firstKiller[c.ply] = M(c.killers[0]);
        Tables->secondKiller[c.ply] = M(c.killers[1]);
        // Below ply 2 the index would be negative.
        if (c.ply >= 2) {
            Tables->firstKiller[c.ply - 2] = M(c.killers[2]);
            Tables->secondKiller[c.ply - 2] = M(c.killers[3]);
        }
        MoveList list;
        GenerateMoves(p, list);
        // Taken before any entry is struck out. In the changed list a struck killer could no
        // longer be found by its move, and an expected "" would match the zeroed entry instead of
        // giving 0.
        const MoveList generated = list;
        NodeOrder order = EmptyOrder();
        order.firstHash = NumberOf(list, M(c.firstHash));
        order.secondHash = NumberOf(list, M(c.secondHash));
        FindKillers(*Tables, p, list, c.ply, order);

        EXPECT_EQ(std::memcmp(&p, &before, sizeof p), 0) << "position not restored";
        EXPECT_EQ(order.firstKiller, NumberOf(generated, M(c.expectedFirst)));
        EXPECT_EQ(order.secondKiller, NumberOf(generated, M(c.expectedSecond)));
        std::vector<int> struck;
        for (const char* move : c.struck) struck.push_back(NumberOf(generated, M(move)));
        for (int n = 1; n <= list.count; ++n) {
            const bool isStruck = std::find(struck.begin(), struck.end(), n) != struck.end();
            // Covers the whole list, so an illegal move that is not a killer, such as the pinned
            // knight's other moves, must be left in place.
            EXPECT_EQ(list.moves[n], isStruck ? 0 : generated.moves[n]) << "entry " << n;
        }

        // A struck-out killer sorts behind every move left in the list.
        OrderMoves(*Tables, p, list, order);
        for (std::size_t i = 0; i < struck.size(); ++i) {
            const int place = PlaceOf(list, order, struck[i]);
            // With two struck out of N moves, both must stand at place N - 1 or N; their order
            // between themselves is left open.
            EXPECT_GT(place, list.count - static_cast<int>(struck.size()));
            EXPECT_EQ(order.score[struck[i]], -1);
        }
    }
}

// The start position without hash moves keeps the order 1 h2h3, 2 h2h4,
// 3 g2g3, 4 g2g4, 5 f2f3, ...
TEST_F(OrderingTest, UpdateHistoryCountsTheMovesTriedUpToTheBest) {
    const Position p = StartPosition();
    MoveList list;
    GenerateMoves(p, list);
    NodeOrder order = EmptyOrder();
    order.firstHash = 1;
    OrderMoves(*Tables, p, list, order);
    ASSERT_EQ(PlaceOf(list, order, 4), 4);
    // Done after sorting, so the entry still occupies place 2, ahead of the best move, and
    // UpdateHistory has to step over it.
    list.moves[2] = 0;  // pruned in the move loop
    // Depth 5 gives a weight of 4. The quiet moves up to the best one gain it in their tried
    // count, 2 + 4 = 6, and only the best gains it in its good count, 1 + 4 = 5.
    UpdateHistory(*Tables, p, list, order, 5, 4, 4, 5, false);

    EXPECT_EQ(TriedOf(p, "h2h3"), 2);  // the hash move
    EXPECT_EQ(TriedOf(p, "h2h4"), 2);  // struck out
    EXPECT_EQ(TriedOf(p, "g2g3"), 6);
    EXPECT_EQ(GoodOf(p, "g2g3"), 1);
    EXPECT_EQ(TriedOf(p, "g2g4"), 6);
    EXPECT_EQ(GoodOf(p, "g2g4"), 5);
    EXPECT_EQ(TriedOf(p, "f2f3"), 2);  // after the best move
    // The three are the tried counts of g2g3 and g2g4 and the good count of g2g4.
    EXPECT_EQ(ChangedHistoryEntries(), 3);
}

TEST_F(OrderingTest, UpdateHistoryOnlyForAQuietFailHigh) {
    struct Case {
        const char* name;
        const char* fen;
        const char* best;
        int depth, legalMoves;
        bool inCheck;
        const char* firstHash;
        const char* secondHash;
        bool strikeBest;
        bool counted;
    };
    // Each refused case changes one condition of the first, counted one. Counting needs at least
    // three legal moves. Whether a move captures is judged by its to-square, so en passant counts
    // as quiet, and of the pawn pushes only those reaching the last rank are refused.
    const Case cases[] = {
        {"quiet king move", WhiteMix, "g1f2", 3, 3, false, "", "", false, true},
        {"depth 2", WhiteMix, "g1f2", 2, 3, false, "", "", false, true},
        {"depth 1", WhiteMix, "g1f2", 1, 3, false, "", "", false, false},
        {"two legal moves", WhiteMix, "g1f2", 3, 2, false, "", "", false, false},
        {"in check", WhiteMix, "g1f2", 3, 3, true, "", "", false, false},
        {"first hash move", WhiteMix, "g1f2", 3, 3, false, "g1f2", "", false, false},
        {"second hash move", WhiteMix, "g1f2", 3, 3, false, "e5e6", "g1f2", false, false},
        {"struck out", WhiteMix, "g1f2", 3, 3, false, "", "", true, false},
        {"capture", WhiteMix, "e5f6", 3, 3, false, "", "", false, false},
        {"promotion push", WhiteMix, "b7b8", 3, 3, false, "", "", false, false},
        {"push to the seventh rank", WhiteMix, "c6c7", 3, 3, false, "", "", false, true},
        {"en passant captures nothing on its square", WhiteMix, "e5d6", 3, 3, false, "", "", false, true},
        {"black quiet king move", BlackMix, "g8g7", 4, 3, false, "", "", false, true},
        {"black capture", BlackMix, "e4f3", 4, 3, false, "", "", false, false},
        {"black promotion push", BlackMix, "b2b1", 4, 3, false, "", "", false, false},
        {"black push to the second rank", BlackMix, "c3c2", 4, 3, false, "", "", false, true},
        {"black en passant", BlackMix, "e4d3", 4, 3, false, "", "", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetOrderingTables(*Tables);
        const Position p = FromFen(c.fen);
        MoveList list;
        GenerateMoves(p, list);
        NodeOrder order = EmptyOrder();
        order.firstHash = NumberOf(list, M(c.firstHash));
        order.secondHash = NumberOf(list, M(c.secondHash));
        OrderMoves(*Tables, p, list, order);
        const int best = NumberOf(list, M(c.best));
        ASSERT_NE(best, 0);
        const int bestPlace = PlaceOf(list, order, best);
        // The number and place of the best move are looked up first; once its word is 0 it could
        // not be found by its move.
        if (c.strikeBest) list.moves[best] = 0;
        UpdateHistory(*Tables, p, list, order, c.depth, best, bestPlace, c.legalMoves, c.inCheck);
        if (c.counted) {
            // Only the best move's own slots are checked here, since quiet moves placed before it
            // may rightly have gained tries. A refused case must leave both tables wholly
            // unchanged.
            EXPECT_EQ(GoodOf(p, c.best), 1 + (c.depth - 1));
            EXPECT_EQ(TriedOf(p, c.best), 2 + (c.depth - 1));
        } else {
            EXPECT_EQ(ChangedHistoryEntries(), 0);
        }
    }
}

// Best move h2h4 at place 2 behind h2h3, at depth 3 (weight 2).
TEST_F(OrderingTest, UpdateHistoryHalvesCountersAbove32000) {
    struct Case {
        const char* name;
        const char* move;
        std::int32_t triedBefore, goodBefore, triedAfter, goodAfter;
    };
    // The weight is added first, then the sum is tested: 31999 + 2 = 32001 is above 32000 and
    // halves to 16000, and 20001 + 2 = 20003 halves to 10001. 31998 + 2 = 32000 is not above, so
    // it stays. A move before the best gains no good count, but its 7 is halved with the tries, to
    // 3.
    const Case cases[] = {
        {"best move above the limit", "h2h4", 31999, 20001, 16000, 10001},
        {"best move at the limit", "h2h4", 31998, 20000, 32000, 20002},
        {"move before the best above the limit", "h2h3", 31999, 7, 16000, 3},
    };
    const Position p = StartPosition();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetOrderingTables(*Tables);
        MoveList list;
        GenerateMoves(p, list);
        NodeOrder order = EmptyOrder();
        OrderMoves(*Tables, p, list, order);
        ASSERT_EQ(list.moves[order.order[1]], M("h2h3"));
        ASSERT_EQ(list.moves[order.order[2]], M("h2h4"));
        // Planted only after sorting. With 20001 good of 31999 tried, h2h4 would score 640 and
        // overtake h2h3, and the places asserted above would no longer hold.
        TriedOf(p, c.move) = c.triedBefore;
        GoodOf(p, c.move) = c.goodBefore;
        UpdateHistory(*Tables, p, list, order, 3, order.order[2], 2, 20, false);
        EXPECT_EQ(TriedOf(p, c.move), c.triedAfter);
        EXPECT_EQ(GoodOf(p, c.move), c.goodAfter);
    }
}

// WhiteMix lists 1 b7b8 (promotion), 2 e5f6, 3 e5d6 (en passant), then the
// quiet moves c6c7 g1f2 g1g2 g1h2 g1h1 g1f1 e5e6.
TEST_F(OrderingTest, UpdateKillers) {
    struct Case {
        const char* name;
        const char* firstBefore;
        const char* secondBefore;
        const char* best;
        bool inCheck;
        bool allQuiet;  // the list's captureCount set to 0, leaving the to-square test alone
        const char* firstAfter;
        const char* secondAfter;
    };
    // A new killer enters the first slot and pushes the old first into the second; the old second
    // is lost. A move equal to the second killer thereby swaps the two, and one equal to the first
    // changes nothing, so the slots never hold the same move twice.
    const Case cases[] = {
        {"new quiet move", "g1h2", "g1h1", "g1f2", false, false, "g1f2", "g1h2"},
        {"empty slots", "", "", "g1f2", false, false, "g1f2", ""},
        {"equal to the first killer", "g1h2", "g1h1", "g1h2", false, false, "g1h2", "g1h1"},
        {"equal to the second killer", "g1h2", "g1h1", "g1h1", false, false, "g1h1", "g1h2"},
        {"in check", "g1h2", "g1h1", "g1f2", true, false, "g1h2", "g1h1"},
        {"capture", "g1h2", "g1h1", "e5f6", false, false, "g1h2", "g1h1"},
        {"promotion push from the capture part", "g1h2", "g1h1", "b7b8", false, false, "g1h2", "g1h1"},
        {"en passant from the capture part", "g1h2", "g1h1", "e5d6", false, false, "g1h2", "g1h1"},
        {"to-square test: en passant lands on an empty square", "g1h2", "", "e5d6", false, true, "e5d6", "g1h2"},
        {"to-square test: a capture does not", "g1h2", "", "e5f6", false, true, "g1h2", ""},
    };
    const Position p = FromFen(WhiteMix);
    const int ply = 5;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FillKillersWithSentinels();
        Tables->firstKiller[ply] = M(c.firstBefore);
        Tables->secondKiller[ply] = M(c.secondBefore);
        MoveList list;
        GenerateMoves(p, list);
        ASSERT_EQ(list.captureCount, 3);
        // With no capture part, a move's list number no longer gives it away, and only a piece on
        // its to-square can. The capture on f6 is still refused, while en passant to the empty d6
        // gets through.
        if (c.allQuiet) list.captureCount = 0;
        UpdateKillers(*Tables, p, list, ply, NumberOf(list, M(c.best)), c.inCheck);
        EXPECT_EQ(Tables->firstKiller[ply], M(c.firstAfter));
        EXPECT_EQ(Tables->secondKiller[ply], M(c.secondAfter));
        // Two plies either way are watched because the killer functions also work with the slots
        // of ply - 2 and ply + 2.
        for (int other : {ply - 2, ply - 1, ply + 1, ply + 2}) {
            EXPECT_EQ(Tables->firstKiller[other], FirstSentinel(other));
            EXPECT_EQ(Tables->secondKiller[other], SecondSentinel(other));
        }
    }
    // Checked once after all cases: updating killers must leave the history counters alone, and a
    // change by any case would still be visible here.
    EXPECT_EQ(ChangedHistoryEntries(), 0);
}

TEST_F(OrderingTest, KillerSlotsStayInsideTheTables) {
    Position p = FromFen(WhiteMix);
    MoveList list;
    GenerateMoves(p, list);
    const int best = NumberOf(list, M("g1f2"));

    struct Case {
        int ply;
        int clearedSlot;  // -1: none
    };
    // Clearing at a ply empties the slots of ply + 2. The last slot is 1000, so 998 is the highest
    // ply with something to clear; from 999 on, the call must do nothing.
    const Case clears[] = {{0, 2}, {255, 257}, {998, 1000}, {999, -1}, {1000, -1}};
    for (const Case& c : clears) {
        SCOPED_TRACE(c.ply);
        FillKillersWithSentinels();
        ClearKillerSlots(*Tables, c.ply);
        for (int ply = 0; ply < KillerPlies; ++ply) {
            EXPECT_EQ(Tables->firstKiller[ply], ply == c.clearedSlot ? 0 : FirstSentinel(ply)) << "slot " << ply;
            EXPECT_EQ(Tables->secondKiller[ply], ply == c.clearedSlot ? 0 : SecondSentinel(ply)) << "slot " << ply;
        }
    }

    // The last slot takes a killer; beyond it nothing is read or written,
    // not even the slots of ply - 2.
    FillKillersWithSentinels();
    // The old first killer, a sentinel, is shifted into the second slot just as at any lower ply.
    UpdateKillers(*Tables, p, list, 1000, best, false);
    EXPECT_EQ(Tables->firstKiller[1000], M("g1f2"));
    EXPECT_EQ(Tables->secondKiller[1000], FirstSentinel(1000));
    UpdateKillers(*Tables, p, list, 1001, best, false);
    // A move that is in the list. Had slot 999 kept its sentinel, a lookup falling back from ply
    // 1001 to 999 would find no match and go unnoticed; with g1h2 there it would report a killer.
    Tables->firstKiller[999] = M("g1h2");
    NodeOrder order = EmptyOrder();
    FindKillers(*Tables, p, list, 1001, order);
    EXPECT_EQ(order.firstKiller, 0);
    EXPECT_EQ(order.secondKiller, 0);
    // Slot 1000 is checked again because the calls at ply 1001 come right after it in the tables.
    EXPECT_EQ(Tables->firstKiller[1000], M("g1f2"));
    EXPECT_EQ(Tables->secondKiller[1000], FirstSentinel(1000));
    // Stops short of slot 999, which holds the planted move.
    for (int ply = 0; ply < 999; ++ply) {
        EXPECT_EQ(Tables->firstKiller[ply], FirstSentinel(ply)) << "slot " << ply;
        EXPECT_EQ(Tables->secondKiller[ply], SecondSentinel(ply)) << "slot " << ply;
    }
}

TEST_F(OrderingTest, ResetOrderingTables) {
    FillKillersWithSentinels();
    for (int piece = 0; piece < 16; ++piece)
        for (int from = 0; from < 64; ++from)
            for (int to = 0; to < 64; ++to) {
                // These run from 7 to 22 and the tried values from 9 to 72, so none equals the
                // reset values 1 and 2 and each counter has to be rewritten to pass.
                Tables->historyGood[piece][from][to] = 7 + piece;
                Tables->historyTried[piece][from][to] = 9 + to;
            }
    ResetOrderingTables(*Tables);
    EXPECT_EQ(ChangedHistoryEntries(), 0);
    for (int ply = 0; ply < KillerPlies; ++ply) {
        // Slots above 2 must keep their sentinels: the reset leaves deeper plies to
        // ClearKillerSlots, which empties the slots two plies ahead.
        EXPECT_EQ(Tables->firstKiller[ply], ply <= 2 ? 0 : FirstSentinel(ply)) << "slot " << ply;
        EXPECT_EQ(Tables->secondKiller[ply], ply <= 2 ? 0 : SecondSentinel(ply)) << "slot " << ply;
    }
}

}  // namespace
