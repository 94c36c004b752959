// SPDX-License-Identifier: GPL-3.0-or-later
// Quiescence search: its capture list, the window bounds, stand pat and the
// values and node counts of small capture trees.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "board/Board.h"
#include "board/Fen.h"
#include "board/MakeMove.h"
#include "board/MoveGen.h"
#include "board/MoveText.h"
#include "eval/Evaluation.h"
#include "search/Quiesce.h"
#include "search/SearchShared.h"
#include "search/SearchThread.h"

namespace {

// A fresh search thread record for each test; it scores in the middle game.
std::unique_ptr<SearchShared> Shared;
std::unique_ptr<SearchThread> Thread;

int Evaluate(const Position& p) { return ::Evaluate(p, Thread->endgame, Thread->eval); }

Position FromFen(const char* fen) {
    InitTables();
    Position p = StartPosition();
    ReadFEN(p, fen);
    return p;
}

struct CaptureList {
    std::vector<std::string> texts;
    std::vector<int> keys;
};

CaptureList Captures(const Position& p) {
    Move moves[256];
    std::uint8_t keys[256];
    const int count = GenerateCaptures(p, moves, keys);
    CaptureList list;
    for (int k = 1; k <= count; ++k) {
        list.texts.push_back(MoveToText(p, moves[k]));
        list.keys.push_back(keys[k]);
    }
    return list;
}

// The front part of the general generator's list: the same moves, found by
// the same scan and sorted by the same keys.
CaptureList GeneralCaptures(const Position& p) {
    MoveList moves;
    std::uint8_t keys[256];
    GenerateMoves(p, moves, keys);
    CaptureList list;
    for (int k = 1; k <= moves.captureCount; ++k) {
        list.texts.push_back(MoveToText(p, moves.moves[k]));
        list.keys.push_back(keys[k]);
    }
    return list;
}

// Plain minimax over the same moves, without a window: the value that any
// window must agree with.
int ReferenceValue(Position& p) {
    int best = Evaluate(p);
    MoveList list;
    GenerateMoves(p, list);
    for (int k = 1; k <= list.captureCount; ++k) {
        UndoInfo u;
        if (!MakeMove(p, list.moves[k], u)) best = std::max(best, -ReferenceValue(p));
        UnmakeMove(p, list.moves[k], u);
    }
    return best;
}

class QuiesceTest : public testing::Test {
protected:
    static void SetUpTestSuite() { BuildPieceSquareTables(); }
    void SetUp() override {
        // A control record of the test's own, never stopped, and a record
        // that searches as a helper does.
        Shared = std::make_unique<SearchShared>();
        Thread = std::make_unique<SearchThread>();
        Thread->shared = Shared.get();
        Shared->threads[0] = Thread.get();
    }
    void TearDown() override {
        Thread.reset();
        InitTables();
    }

    // Runs Quiesce on p and checks that p comes back unchanged; nodes
    // receives the number of nodes the call counted.
    static int Run(Position& p, int alpha, int beta, std::uint64_t& nodes) {
        const Position before = p;
        Thread->position = p;
        const std::uint64_t start = Thread->nodes;
        const int v = Quiesce(*Thread, alpha, beta);
        nodes = Thread->nodes - start;
        p = Thread->position;
        EXPECT_EQ(std::memcmp(&before, &p, sizeof p), 0) << "position not restored";
        return v;
    }
};

TEST_F(QuiesceTest, WindowBeyondTheBoundsReturnsAtOnce) {
    struct Case {
        int alpha, beta, expected;
    };
    // clang-format off
    const Case cases[] = {
        {90000, 90001, 90000}, {95000, 99000, 90000}, {99999, 100000, 90000},
        {-90001, -90000, -90000}, {-100000, -95000, -90000}, {-100000, -99999, -90000},
    };
    // clang-format on
    // White is a queen up with captures on offer, nowhere near either bound.
    Position p = FromFen("r3k3/8/8/3p4/8/8/P7/3QK3 w - - 0 1");
    // Evaluate leaves its pawn-file scratch behind; where it does, the
    // scratch shows whether it ran.
    std::memset(Thread->eval.whitePawnFiles, 0xAB, sizeof Thread->eval.whitePawnFiles);
    Evaluate(p);
    const bool traceable = Thread->eval.whitePawnFiles[1] != 0xAB;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "window " << c.alpha << " " << c.beta);
        std::memset(Thread->eval.whitePawnFiles, 0xAB, sizeof Thread->eval.whitePawnFiles);
        std::uint64_t nodes = 0;
        EXPECT_EQ(Run(p, c.alpha, c.beta, nodes), c.expected);
        EXPECT_EQ(nodes, 1u);
        if (traceable) {
            EXPECT_EQ(Thread->eval.whitePawnFiles[1], 0xAB) << "Evaluate ran";
        }
    }
}

TEST_F(QuiesceTest, StandPatAtOrAboveBetaIsReturnedItself) {
    Position p = FromFen("r3k3/8/8/3p4/8/8/P7/3QK3 w - - 0 1");
    const int standPat = Evaluate(p);
    struct Case {
        int alpha, beta;
    };
    const Case cases[] = {
        {standPat - 1, standPat}, {standPat - 2000, standPat - 700}, {-100000, standPat - 1}, {-89999, -89998}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "window " << c.alpha << " " << c.beta);
        std::uint64_t nodes = 0;
        EXPECT_EQ(Run(p, c.alpha, c.beta, nodes), standPat);
        EXPECT_EQ(nodes, 1u);
    }
}

TEST_F(QuiesceTest, NoUsefulMoveGivesTheStandPatScore) {
    struct Case {
        const char* name;
        const char* fen;
    };
    const Case cases[] = {
        {"quiet start position", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"},
        {"quiet, Black to move", "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1"},
        {"in check, the only capture leaves the king attacked", "4r2k/8/8/8/8/p7/8/1N2K3 w - - 0 1"},
        {"the only capture is by a pinned bishop", "4r2k/8/8/8/8/3p4/4B3/4K3 w - - 0 1"},
        {"in check, Black's capture does not help", "4k3/8/8/8/1p6/2P5/8/4R2K b - - 0 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Position p = FromFen(c.fen);
        const int standPat = Evaluate(p);
        std::uint64_t nodes = 0;
        EXPECT_EQ(Run(p, -100000, 100000, nodes), standPat);
        EXPECT_EQ(nodes, 1u) << "no child may be searched";
    }
}

// Fail-soft: below alpha the best score found is returned, not alpha.
TEST_F(QuiesceTest, FailLowReturnsTheBestScore) {
    {
        SCOPED_TRACE("quiet position");
        Position p = FromFen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
        const int standPat = Evaluate(p);
        std::uint64_t nodes = 0;
        EXPECT_EQ(Run(p, standPat + 100, standPat + 500, nodes), standPat);
    }
    {
        // Qxd5 wins a pawn but stays far below alpha; Black stands pat at
        // once, and that score, seen from White, is the result.
        SCOPED_TRACE("one capture below alpha");
        Position p = FromFen("r6k/8/4p3/3p4/8/8/P7/3Q3K w - - 0 1");
        const int standPat = Evaluate(p);
        Position afterCapture = FromFen("r6k/8/4p3/3Q4/8/8/P7/7K b - - 0 1");
        const int expected = -Evaluate(afterCapture);
        ASSERT_GT(expected, standPat);
        std::uint64_t nodes = 0;
        EXPECT_EQ(Run(p, standPat + 5000, standPat + 6000, nodes), expected);
        EXPECT_EQ(nodes, 2u);
    }
}

TEST_F(QuiesceTest, CaptureListOrder) {
    struct Case {
        const char* name;
        const char* fen;
        std::vector<std::string> texts;
        std::vector<int> keys;
    };
    // clang-format off
    const Case cases[] = {
        {"White promotion push ahead of every capture", "7R/4P3/8/2n2k1q/1P6/8/8/K7 w - - 0 1",
         {"e7e8q", "h8h5", "b4c5"}, {255, 154, 62}},
        {"Black promotion push although scanned later", "7k/8/8/Q7/8/7K/3p4/r7 b - - 0 1", {"d2d1q", "a1a5"},
         {255, 154}},
        {"a blocked pawn on the seventh only captures", "6nr/6P1/8/8/8/8/8/K6k w - - 0 1", {"g7h8q"}, {94}},
        {"White en passant after the board captures", "k7/7p/8/3Pp3/2p5/1P6/8/6KR w - e6 0 1",
         {"b3c4", "d5e6", "h1h7"}, {30, 30, 26}},
        {"Black en passant after the board captures", "7k/8/8/6p1/3Pp2P/8/8/K7 b - d3 0 1", {"g5h4", "e4d3"},
         {30, 30}},
        {"White en passant from both sides", "k7/8/8/3PpP2/8/8/8/K7 w - e6 0 1", {"d5e6", "f5e6"}, {30, 30}},
        {"Black en passant from both sides", "k7/8/8/8/3pPp2/8/8/K7 b - e3 0 1", {"f4e3", "d4e3"}, {30, 30}},
        {"White equal keys from the higher square down", "7k/6p1/7B/3p4/8/2N5/6B1/K7 w - - 0 1",
         {"h6g7", "c3d5", "g2d5"}, {28, 28, 28}},
        {"Black equal keys from the lower square up", "k7/6b1/2n5/8/3P4/7b/6P1/7K b - - 0 1",
         {"h3g2", "c6d4", "g7d4"}, {28, 28, 28}},
        {"rays end at the first piece of either colour", "k2r4/8/8/7r/8/2p2p2/n2P4/1K1Q4 w - - 0 1",
         {"b1a2", "d2c3", "d1f3"}, {48, 30, 22}},
        {"no quiet moves, no castling", "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", {"h1h8", "a1a8"}, {90, 90}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CaptureList list = Captures(FromFen(c.fen));
        EXPECT_EQ(list.texts, c.texts);
        EXPECT_EQ(list.keys, c.keys);
    }
}

// Along random games from varied positions the list must equal the capture
// part of the general move list, move for move and key for key.
TEST_F(QuiesceTest, CaptureListMatchesTheGeneralGenerator) {
    const char* starts[] = {
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
        "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
        "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
        "4k3/1P4P1/8/2pP4/8/8/1p4p1/4K3 w - c6 0 1",
    };
    std::mt19937 random(20240611u);
    int compared = 0;
    for (const char* fen : starts) {
        Position p = FromFen(fen);
        for (int ply = 0; ply < 80; ++ply) {
            SCOPED_TRACE(testing::Message() << fen << " after " << ply << " random moves");
            const CaptureList general = GeneralCaptures(p);
            const CaptureList own = Captures(p);
            ASSERT_EQ(own.texts, general.texts);
            ASSERT_EQ(own.keys, general.keys);
            ++compared;

            MoveList list;
            GenerateMoves(p, list);
            std::vector<Move> legal;
            for (int k = 1; k <= list.count; ++k) {
                UndoInfo u;
                if (!MakeMove(p, list.moves[k], u)) legal.push_back(list.moves[k]);
                UnmakeMove(p, list.moves[k], u);
            }
            if (legal.empty()) break;
            UndoInfo u;
            MakeMove(p, legal[random() % legal.size()], u);
        }
    }
    EXPECT_GT(compared, 200);

    // Placements no game reaches: crowds of leapers and sliders with long
    // runs of equal keys, pawns on the first and last ranks, both sides.
    const char* madeUp[] = {
        "rQnNbNqQ/QbNnNrQk/rNnNbNqN/NbNnNrNk/rNnNbNqN/NbNnNrNk/rNnNbNqQ/QbNnNrQk w - - 0 1",
        "RqNnBnQq/qBnNnRqK/RnNnBnQn/nBnNnRnK/RnNnBnQn/nBnNnRnK/RnNnBnQq/qBnNnRqK b - - 0 1",
        "PpP1pPpP/1P1p1P1p/8/2QqQq2/2qQqQ2/8/p1P1p1P1/pPp1PpPp w - - 0 1",
        "PpP1pPpP/1P1p1P1p/8/2QqQq2/2qQqQ2/8/p1P1p1P1/pPp1PpPp b - - 0 1",
        "nnnnnnnn/NNNNNNNN/bbbbbbbb/BBBBBBBB/rrrrrrrr/RRRRRRRR/kkkkkkkk/KKKKKKKK w - - 0 1",
        "nnnnnnnn/NNNNNNNN/bbbbbbbb/BBBBBBBB/rrrrrrrr/RRRRRRRR/kkkkkkkk/KKKKKKKK b - - 0 1",
    };
    for (const char* fen : madeUp) {
        SCOPED_TRACE(fen);
        const Position p = FromFen(fen);
        const CaptureList own = Captures(p);
        EXPECT_GT(own.texts.size(), 10u);
        EXPECT_EQ(own.texts, GeneralCaptures(p).texts);
        EXPECT_EQ(own.keys, GeneralCaptures(p).keys);
    }
}

// A fail-soft result r for the window (alpha, beta) says: the value is at
// most r when r <= alpha, at least r when r >= beta, and exactly r between.
TEST_F(QuiesceTest, ResultAgreesWithPlainMinimaxInEveryWindow) {
    const char* fens[] = {
        "r3k3/8/8/3p4/8/8/P7/3QK3 w - - 0 1",
        "r6k/8/4p3/3p4/8/8/P7/3Q3K w - - 0 1",
        "7k/8/8/3qQ3/8/8/8/K7 b - - 0 1",
        "k7/4P3/8/8/8/8/8/K7 w - - 0 1",
        "4k3/8/8/8/8/8/3p4/2R3K1 b - - 0 1",
        "k7/7p/8/3Pp3/2p5/1P6/8/6KR w - e6 0 1",
        "2r3k1/1q3ppp/p2p4/1p1Pn3/1P2Q3/P3B2P/5PP1/2R3K1 w - - 0 1",
        "r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 4 4",
        "3r2k1/pp3ppp/2n5/3Np3/1bB1P3/8/PP3PPP/3R2K1 b - - 0 1",
        "8/8/3k4/3p4/2PKP3/8/8/8 w - - 0 1",
    };
    for (const char* fen : fens) {
        SCOPED_TRACE(fen);
        Position p = FromFen(fen);
        const int value = ReferenceValue(p);
        const int windows[][2] = {{-100000, 100000},      {value - 1, value + 1},      {value - 1, value},
                                  {value, value + 1},     {value + 300, value + 1300}, {value - 1300, value - 300},
                                  {-100000, value - 200}, {value + 200, 100000},       {value - 2, value + 500}};
        for (const auto& w : windows) {
            SCOPED_TRACE(testing::Message() << "window " << w[0] << " " << w[1] << ", value " << value);
            std::uint64_t nodes = 0;
            const int r = Run(p, w[0], w[1], nodes);
            if (r <= w[0]) {
                EXPECT_LE(value, r);
            } else if (r >= w[1]) {
                EXPECT_GE(value, r);
            } else {
                EXPECT_EQ(r, value);
            }
        }
    }
}

TEST_F(QuiesceTest, PromotionPushIsPlayedAsAQueen) {
    Position p = FromFen("k7/4P3/8/8/8/8/8/K7 w - - 0 1");
    Position promoted = FromFen("k3Q3/8/8/8/8/8/8/K7 b - - 0 1");
    const int expected = std::max(Evaluate(p), -Evaluate(promoted));
    std::uint64_t nodes = 0;
    EXPECT_EQ(Run(p, -100000, 100000, nodes), expected);
    EXPECT_EQ(nodes, 2u);
}

// A capture that scores exactly beta ends the list: the captures after it
// are never tried. beta is the score after that capture, where the other
// side has no capture left and stands pat.
TEST_F(QuiesceTest, CaptureEqualToBetaCutsOff) {
    struct Case {
        const char* name;
        const char* fen;
        const char* afterCapture;
        std::uint64_t nodes;
    };
    const Case cases[] = {
        // cxd5 takes the queen: the root and that child. Rxa6 would be a
        // third node.
        {"the first capture", "7k/8/p7/3q4/2P5/8/8/R5K1 w - - 0 1", "7k/8/p7/3P4/8/8/8/R5K1 b - - 0 1", 2},
        // Nxd5 stays below alpha in four nodes (exd5 wins the knight back,
        // and White's Rxa6 and Qxd5 there do not make up for it); then
        // Rxa6, the free pawn, reaches beta: six nodes. Qxd5 would follow.
        {"a later capture", "7k/8/p3p3/3p4/8/2N5/8/R2Q2K1 w - - 0 1", "7k/8/R3p3/3p4/8/2N5/8/3Q2K1 b - - 0 1", 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Position p = FromFen(c.fen);
        Position after = FromFen(c.afterCapture);
        const int beta = -Evaluate(after);
        ASSERT_LT(Evaluate(p), beta - 50) << "the stand pat must stay below the window";
        std::uint64_t nodes = 0;
        EXPECT_EQ(Run(p, beta - 50, beta, nodes), beta);
        EXPECT_EQ(nodes, c.nodes);
    }
}

// The node counts of two small trees show the window each child gets.
TEST_F(QuiesceTest, ChildWindowIsTheNegatedRaisedWindow) {
    // White (queen and pawn against rook and two pawns) stands pat, which
    // raises alpha. Its one capture Qxd5 wins a pawn; Black's stand pat is
    // below its beta, so it tries exd5 first, which wins the queen and
    // reaches beta = -(White's stand pat): Rxa2 is never tried. Three nodes.
    // A child window taken from the alpha before stand pat would let Black
    // go on to Rxa2, a fourth node.
    {
        SCOPED_TRACE("stand pat raises alpha");
        Position p = FromFen("r6k/8/4p3/3p4/8/8/P7/3Q3K w - - 0 1");
        const int standPat = Evaluate(p);
        std::uint64_t nodes = 0;
        EXPECT_EQ(Run(p, -100000, 100000, nodes), standPat);
        EXPECT_EQ(nodes, 3u);
    }
    // White (rook and pawn against queen and two pawns) first takes the
    // queen with cxd5, Black has no capture there, and alpha rises to that
    // score. Then Rxa6 wins only a pawn: Black's stand pat there is already
    // at its beta = -alpha and it returns at once. Three nodes. A window
    // still based on the stand pat would let Black search bxa6 and Qxc4.
    {
        SCOPED_TRACE("an earlier move raises alpha");
        Position p = FromFen("7k/1p6/p7/3q4/2P5/8/8/R5K1 w - - 0 1");
        std::uint64_t nodes = 0;
        const int v = Run(p, -100000, 100000, nodes);
        EXPECT_EQ(nodes, 3u);
        Position afterCapture = FromFen("7k/1p6/p7/3P4/8/8/8/R5K1 b - - 0 1");
        EXPECT_EQ(v, -Evaluate(afterCapture));
    }
}

}  // namespace
