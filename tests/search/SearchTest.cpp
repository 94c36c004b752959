// SPDX-License-Identifier: GPL-3.0-or-later
// The search node on constructed positions and game histories.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "board/Board.h"
#include "board/Fen.h"
#include "board/GameHistory.h"
#include "board/Keys.h"
#include "board/MoveGen.h"
#include "eval/Evaluation.h"
#include "search/Limits.h"
#include "search/Ordering.h"
#include "search/Search.h"
#include "search/SearchShared.h"
#include "search/SearchThread.h"

namespace {

// The move into the searched node was a quiet knight move.
constexpr UndoInfo QuietMove = (15u << 24) | (2u << 8);

class SearchTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        RandomSeed = 5;
        InitZobrist();
        BuildPieceSquareTables();
    }

    void SetUp() override {
        // A table and control record of the test's own, and a record that
        // searches as a helper does: no clock, no progress line, no input.
        Shared = std::make_unique<SearchShared>();
        ASSERT_TRUE(Shared->table.Allocate(100000));
        Thread = std::make_unique<SearchThread>();
        Thread->shared = Shared.get();
        Thread->manager = nullptr;
        Shared->threads[0] = Thread.get();
        ResetOrderingTables(Thread->ordering);
        GoLimits unlimited{};
        unlimited.softLimit = 1000000000;
        unlimited.hardLimit = 1000000000;
        Shared->control.Begin(unlimited, 0);
    }
    void ClearTransTable() { Shared->table.Clear(); }

    // Sets up the position as a position command does: ply 1 is the root.
    Position SetUpFen(const char* fen) {
        InitTables();
        Position p = StartPosition();
        ReadFEN(p, fen);
        ResetGameHistory(Thread->history);
        RecordGamePosition(Thread->history, p, false);
        return p;
    }

    // Searches p on the test's record, as a root searches the position
    // behind one of its moves; pv receives the text of the line the search
    // gives, and keeps its text when the search leaves the line alone.
    int SearchOf(Position& p, int alpha, int beta, int depth, int ply, std::string& pv, int& report) {
        Thread->position = p;
        PrincipalVariation line;
        line.length = -1;
        const int v = Search(*Thread, ply, alpha, beta, depth, false, QuietMove, 0, &line);
        p = Thread->position;
        if (line.length >= 0) pv = LineText(p, line);
        report = Thread->stack[ply].repetitionIndex;
        return v;
    }

    int Run(Position& p, int alpha, int beta, int depth, int ply, std::string& pv, int& report) {
        const Position before = p;
        const GameHistoryRecord counters = Thread->history;
        int v = SearchOf(p, alpha, beta, depth, ply, pv, report);
        EXPECT_EQ(std::memcmp(&before, &p, sizeof p), 0);
        EXPECT_EQ(Thread->history.ply, counters.ply);
        EXPECT_EQ(Thread->history.lastIrreversible, counters.lastIrreversible);
        return v;
    }

    std::unique_ptr<SearchShared> Shared;
    std::unique_ptr<SearchThread> Thread;
};

TEST_F(SearchTest, MateDistanceBounds) {
    Position p = SetUpFen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    std::string pv;
    int report;
    EXPECT_EQ(Run(p, 99999, 100000, 3, 0, pv, report), 99999);
    EXPECT_EQ(Run(p, -100001, -100000, 3, 0, pv, report), -100000);
    EXPECT_EQ(Run(p, 99990, 99995, 3, 10, pv, report), 99989);
}

TEST_F(SearchTest, CheckmateAndStalemate) {
    struct Case {
        const char* fen;
        int depth;
        int ply;
        int expected;
    };
    const Case cases[] = {
        {"7k/6Q1/6K1/8/8/8/8/8 b - - 0 1", 1, 3, -99997},
        // In check at depth 0 the node still searches its evasions.
        {"7k/6Q1/6K1/8/8/8/8/8 b - - 0 1", 0, 0, -100000},
        // Every pseudo-legal king move is illegal: stalemate.
        {"7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", 1, 0, 0},
        {"7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", 3, 2, 0},
        // Mate with the next move, seen from the mating side.
        {"6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1", 1, 0, 99999},
        {"6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1", 3, 4, 99995},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fen);
        ClearTransTable();
        Position p = SetUpFen(c.fen);
        std::string pv = "untouched";
        int report = -1;
        EXPECT_EQ(Run(p, -1000000, 1000000, c.depth, c.ply, pv, report), c.expected);
        EXPECT_EQ(report, 0);
    }
}

TEST_F(SearchTest, VariationTexts) {
    // The mating move's variation is just that move: the mated child has none.
    Position p = SetUpFen("6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1");
    std::string pv;
    int report;
    EXPECT_EQ(Run(p, -1000000, 1000000, 2, 0, pv, report), 99999);
    EXPECT_EQ(pv, " d1d8");

    // Outside its window a node leaves the variation as the caller passed it.
    ClearTransTable();
    pv = "untouched";
    EXPECT_GE(Run(p, -1000000, 50000, 2, 0, pv, report), 50000);
    EXPECT_EQ(pv, "untouched");

    // A longer variation: each move preceded by one space.
    ClearTransTable();
    p = SetUpFen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    pv.clear();
    int v = Run(p, -1000000, 1000000, 3, 0, pv, report);
    EXPECT_GT(v, -1000);
    EXPECT_LT(v, 1000);
    ASSERT_EQ(pv.size(), 15u) << pv;
    for (int i = 0; i < 15; i += 5) EXPECT_EQ(pv[static_cast<std::size_t>(i)], ' ');
}

// A repetition of an earlier position since the last irreversible move is a
// draw; it is reported when the earlier position lies beyond the root.
TEST_F(SearchTest, RepetitionsScoreZero) {
    struct Case {
        int root;            // root index of the history
        int repeatedAt;      // index holding the searched position's key
        int expectedReport;  // 0: not reported
        int expectedScore;
    };
    const Case cases[] = {
        {1, 2, 2, 0},    // on the search path
        {3, 2, 0, 0},    // in the game before the root
        {1, 3, 0, 500},  // three plies back: no repetition
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.repeatedAt);
        ClearTransTable();
        Position p = SetUpFen("4k3/8/8/8/8/8/8/R3K3 w - - 0 1");
        std::uint32_t w[3];
        ComputeHashKey(p, w[0], w[1], w[2]);
        // Five plies of the game: the searched position is the sixth.
        GameHistoryRecord& history = Thread->history;
        history.ply = 5;
        history.lastIrreversible = 1;
        history.rootIndex = c.root;
        for (int i = 1; i <= 5; ++i)
            for (int k = 0; k < 3; ++k)
                history.key[k][i] = i == c.repeatedAt ? w[k] : 0x1234u + static_cast<std::uint32_t>(i);
        std::string pv;
        int report = -1;
        int v = Run(p, -400, 600, 2, 1, pv, report);
        if (c.expectedScore == 0) {
            EXPECT_EQ(v, 0);
        } else {
            EXPECT_GT(v, 0);
        }
        EXPECT_EQ(report, c.expectedReport);
    }
}

TEST_F(SearchTest, StopReturnsAlphaAndStoresNothing) {
    Position p = SetUpFen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    Shared->control.RequestStop();
    std::string pv = "untouched";
    int report;
    EXPECT_EQ(Run(p, -123, 456, 4, 0, pv, report), -123);
    EXPECT_EQ(pv, "untouched");
    bool empty = true;
    for (std::int32_t i = 0; i <= Shared->table.Size(); ++i) {
        const HashEntry e = Shared->table.Read(i);
        empty = empty && e.key1 == 0 && e.key2 == 0;
    }
    EXPECT_TRUE(empty);
}

// A path that reaches the end of the game history or of the ply tables is
// scored without being entered, and nothing is written beyond the history.
TEST_F(SearchTest, PathsBeyondTheTablesAreCutOff) {
    Position p = SetUpFen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    Thread->history.ply = HistorySize - 1;
    Thread->history.lastIrreversible = HistorySize - 1;
    Thread->history.key[1][0] = 0xABCDu;
    std::string pv;
    int report;
    int v = Run(p, -1000000, 1000000, 5, 10, pv, report);
    EXPECT_GT(v, -1000);
    EXPECT_EQ(Thread->history.key[1][0], 0xABCDu);

    p = SetUpFen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    v = Run(p, -1000000, 1000000, 5, MaxSearchPly, pv, report);
    EXPECT_GT(v, -1000);
}

// With two kings of a colour the king square follows whichever king last
// moved, even when the move is taken back, so a search can leave the squares
// elsewhere than it found them; what a node knew of checks must then be
// found again. Sanitizer builds compare every such answer with the attack
// tests and stop on a difference.
TEST_F(SearchTest, SetUpsWithTwoKingsOfAColour) {
    const char* const fens[] = {
        "3KKr/8/8/8/8/8/8/8 w - - 0 1",
        "4k3/8/8/8/8/8/8/KK5r w - - 0 1",
        "kk6/8/8/8/8/8/8/3QK3 b - - 0 1",
        "1k6/8/8/8/8/2K5/8/1q2K3 w - - 0 1",
    };
    for (const char* fen : fens) {
        SCOPED_TRACE(fen);
        Position p = SetUpFen(fen);
        std::int8_t board[128];
        std::memcpy(board, p.board, sizeof board);
        std::string pv;
        int report;
        const int v = SearchOf(p, -1000000, 1000000, 5, 0, pv, report);
        EXPECT_EQ(std::memcmp(board, p.board, sizeof board), 0);
        EXPECT_LE(std::abs(v), MateScore);
    }
}

}  // namespace
