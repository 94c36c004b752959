// SPDX-License-Identifier: GPL-3.0-or-later
// The command procedures called directly: Hash option, position command,
// move text and the game history they build.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "board/Board.h"
#include "board/GameHistory.h"
#include "board/Keys.h"
#include "search/TransTable.h"
#include "uci/CommandLoop.h"
#include "uci/Engine.h"
#include "uci/GoCommand.h"

namespace {

// The session the tests drive, made afresh for the suite.
std::unique_ptr<Engine> E;

class EngineTest : public testing::Test {
protected:
    static void SetUpTestSuite() { E = std::make_unique<Engine>(12345); }
    static void TearDownTestSuite() { E.reset(); }
    void SetUp() override { E->PositionCommand("position startpos"); }
};

TransTable& Table() { return E->Search().Table(); }

bool KeysEqual(int a, int b) {
    for (int k = 0; k < 3; ++k)
        if (E->History().key[k][a] != E->History().key[k][b]) return false;
    return true;
}

bool KeyIsOf(int ply, const Position& p) {
    std::uint32_t w[3];
    ComputeHashKey(p, w[0], w[1], w[2]);
    for (int k = 0; k < 3; ++k)
        if (E->History().key[k][ply] != w[k]) return false;
    return true;
}

// The seed given at start-up feeds the key generator: with seed 1 the first
// draws are 2056 and 56429, worked out from seed * 134775813 + 1 and the
// upper half of 65536 * seed.
TEST_F(EngineTest, StartUpSeedFeedsTheKeys) {
    E = std::make_unique<Engine>(1);
    EXPECT_EQ(ZobristPiece[0][0], 0x0808dc6du);
    EXPECT_EQ(ZobristPiece[1][0], 0x33dc45deu);
    E = std::make_unique<Engine>(12345);
    EXPECT_NE(ZobristPiece[0][0], 0x0808dc6du);
}

TEST_F(EngineTest, TrimRemovesControlBytesAndSpacesAtBothEnds) {
    EXPECT_EQ(TrimLine("  uci \t "), "uci");
    EXPECT_EQ(TrimLine("\x01\x1f isready"), "isready");
    // Spaces inside the line must stay: the parsers treat two spaces differently from one in some
    // places, as in "position startpos  moves".
    EXPECT_EQ(TrimLine("go  infinite"), "go  infinite");
    EXPECT_EQ(TrimLine("   "), "");
}

TEST_F(EngineTest, HashOptionSizesTheTableAndClearsIt) {
    struct Case {
        const char* line;
        std::int32_t size;
        bool cleared;  // false: the line is malformed and changes nothing
    };
    const Case cases[] = {
        {"setoption name Hash value 64", 4010000, true},
        {"setoption name Hash value 1", 1930000, true},
        {"setoption name hash value 64", 4010000, true},
        {"setoption name HASH value abc", 4010000, false},
        {"setoption name Hash value", 4010000, false},
        {"setoption name Hash value 128MB", 4010000, false},
        {"setoption name Hash value -5", 1930000, true},
        {"setoption name Hash value 100000", 33130000, true},
        {"setoption name Hash value +32", 1930000, true},
        // Beyond every 32-bit count: still the largest table.
        {"setoption name Hash value 2147483648", 33130000, true},
        {"setoption name Hash value 99999999999", 33130000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        HashEntry seven = Table().Read(7), last = Table().Read(Table().Size());
        seven.key1 = 99;
        last.score = 5;
        Table().Write(7, seven);
        Table().Write(Table().Size(), last);
        const std::int32_t before = Table().Size();
        testing::internal::CaptureStdout();
        EXPECT_TRUE(E->SetOption(c.line));
        const std::string said = testing::internal::GetCapturedStdout();
        if (!c.cleared) {
            EXPECT_EQ(said, "");
            EXPECT_EQ(Table().Size(), before);
            EXPECT_EQ(Table().Read(7).key1, 99u);
            EXPECT_EQ(Table().Read(Table().Size()).score, 5);
            continue;
        }
        // Where the machine is short of memory the table stays as it was,
        // and the engine says which size it could not have.
        if (said.empty()) {
            EXPECT_EQ(Table().Size(), c.size);
        } else {
            EXPECT_EQ(said, "info string Hash " + std::to_string((c.size + 150000) / 65000) +
                                " MB not available, keeping " + std::to_string((before + 150000) / 65000) + " MB\r\n");
            EXPECT_EQ(Table().Size(), before);
        }
        bool allZero = true;
        for (std::int32_t i = 0; i <= Table().Size(); i += 4093) {
            const HashEntry e = Table().Read(i);
            allZero = allZero && e.key1 == 0 && e.key2 == 0 && e.depth == 0 && e.bestIndex == 0 && e.secondIndex == 0 &&
                      e.flags == 0 && e.score == 0;
        }
        EXPECT_TRUE(allZero);
        EXPECT_EQ(Table().Read(7).key1, 0u);
        EXPECT_EQ(Table().Read(Table().Size()).score, 0);
    }
}

// Names in any letter case; a number beyond the range is clamped, a value
// that is no number leaves the option as it was.
TEST_F(EngineTest, MultiPVOption) {
    struct Case {
        const char* line;
        bool known;
        int lines;
    };
    const Case cases[] = {
        {"setoption name MultiPV value 3", true, 3},
        {"setoption name multipv value 5", true, 5},
        {"setoption name MULTIPV value three", true, 5},
        {"setoption name MultiPV value", true, 5},
        {"setoption name MultiPV", true, 5},
        {"setoption name MultiPV value 3.5", true, 5},
        {"setoption name MultiPV value 0", true, 1},
        {"setoption name MultiPV value 257", true, 256},
        {"setoption name MultiPV value -4", true, 1},
        {"setoption name MultiPV value 99999999999999999999", true, 256},
        {"setoption name MultiPV value  7 ", true, 7},
        {"setoption name Multi PV value 2", false, 7},
        {"setoption  name  MultiPV  value  2", true, 2},
        {"setoption name MultiPVs value 3", false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(E->SetOption(c.line), c.known);
        EXPECT_EQ(E->Options().multiPV, c.lines);
    }
    E->Options().multiPV = 1;
    // Ponder is known and changes nothing.
    EXPECT_TRUE(E->SetOption("setoption name ponder value false"));
}

TEST_F(EngineTest, ClearHashEmptiesTheTableAndKeepsItsSize) {
    ASSERT_TRUE(E->SetOption("setoption name Hash value 64"));
    for (const char* line :
         {"setoption name Clear Hash", "setoption name clear hash", "setoption name Clear Hash value x"}) {
        SCOPED_TRACE(line);
        HashEntry seven = Table().Read(7), last = Table().Read(Table().Size());
        seven.key1 = 99;
        last.score = 5;
        Table().Write(7, seven);
        Table().Write(Table().Size(), last);
        EXPECT_TRUE(E->SetOption(line));
        EXPECT_EQ(Table().Size(), 4010000);
        EXPECT_EQ(Table().Read(7).key1, 0u);
        EXPECT_EQ(Table().Read(Table().Size()).score, 0);
    }
    HashEntry seven = Table().Read(7);
    seven.key1 = 99;
    Table().Write(7, seven);
    EXPECT_FALSE(E->SetOption("setoption name ClearHash"));
    EXPECT_EQ(Table().Read(7).key1, 99u);
    E->SetOption("setoption name Hash value 32");
}

// Each case starts from Move Overhead 300 and Slow Mover 250, so that a
// value left alone shows.
TEST_F(EngineTest, TimeOptionsAreClampedAndMalformedValuesIgnored) {
    struct Case {
        const char* line;
        bool named;
        int overhead;
        int slowMover;
    };
    const Case cases[] = {
        {"setoption name Move Overhead value 200", true, 200, 250},
        {"setoption name move overhead value 50", true, 50, 250},
        {"setoption name MOVE OVERHEAD value 99999999999999999999", true, 5000, 250},
        {"setoption name Move Overhead value -5", true, 0, 250},
        {"setoption name Move Overhead value 0", true, 0, 250},
        {"setoption name Move Overhead value 12x", true, 300, 250},
        {"setoption name Move Overhead value", true, 300, 250},
        {"setoption name Move Overhead", true, 300, 250},
        {"setoption name Slow Mover value 150", true, 300, 150},
        {"setoption name slow MOVER value +150", true, 300, 150},
        {"setoption name Slow Mover value 5", true, 300, 10},
        {"setoption name Slow Mover value 1001", true, 300, 1000},
        {"setoption name Slow Mover value -", true, 300, 250},
        {"setoption name Slow Mover value 1.5", true, 300, 250},
        {"setoption name Slow Mover value 150 200", true, 300, 250},
        {"setoption name Slow Mover value150", false, 300, 250},
        {"setoption  name Slow  Mover  value 150 ", true, 300, 150},
        {"setoption name Ponder value false", true, 300, 250},
        {"setoption name Move Overheads value 20", false, 300, 250},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        E->Options().moveOverhead = 300;
        E->Options().slowMover = 250;
        EXPECT_EQ(E->SetOption(c.line), c.named);
        EXPECT_EQ(E->Options().moveOverhead, c.overhead);
        EXPECT_EQ(E->Options().slowMover, c.slowMover);
    }
    // The command loop hands such lines on; the Hash line stays its own.
    E->Options().moveOverhead = 0;
    E->Options().slowMover = 100;
    EXPECT_TRUE(ExecuteCommand(*E, "setoption name Slow Mover value 300"));
    EXPECT_EQ(E->Options().slowMover, 300);
    E->Options().moveOverhead = 0;
    E->Options().slowMover = 100;
}

// Each case starts from UCI_LimitStrength true and UCI_Elo 1500.
TEST_F(EngineTest, StrengthOptionsAreClampedAndMalformedValuesIgnored) {
    struct Case {
        const char* line;
        bool named;
        bool limitStrength;
        int elo;
    };
    const Case cases[] = {
        {"setoption name UCI_LimitStrength value false", true, false, 1500},
        {"setoption name uci_limitstrength value FALSE", true, false, 1500},
        {"setoption name UCI_LimitStrength value true", true, true, 1500},
        {"setoption name UCI_LimitStrength value no", true, true, 1500},
        {"setoption name UCI_LimitStrength value", true, true, 1500},
        {"setoption name UCI_LimitStrength", true, true, 1500},
        {"setoption name UCI_Elo value 1200", true, true, 1200},
        {"setoption name uci_ELO value +1333", true, true, 1333},
        {"setoption name UCI_Elo value 500", true, true, 1000},
        {"setoption name UCI_Elo value -2000", true, true, 1000},
        {"setoption name UCI_Elo value 99999999999999999999", true, true, 1900},
        {"setoption name UCI_Elo value 12x", true, true, 1500},
        {"setoption name UCI_Elo value", true, true, 1500},
        {"setoption name UCI Elo value 1200", false, true, 1500},
        {"setoption name UCI_Elos value 1200", false, true, 1500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        E->Options().limitStrength = true;
        E->Options().elo = 1500;
        EXPECT_EQ(E->SetOption(c.line), c.named);
        EXPECT_EQ(E->Options().limitStrength, c.limitStrength);
        EXPECT_EQ(E->Options().elo, c.elo);
    }
    E->Options().limitStrength = false;
    E->Options().elo = 1900;
    EXPECT_TRUE(ExecuteCommand(*E, "setoption name UCI_Elo value 1100"));
    EXPECT_EQ(E->Options().elo, 1100);
    E->Options().limitStrength = false;
    E->Options().elo = 1900;
}

TEST_F(EngineTest, StartposMovesRecordsEveryPly) {
    E->PositionCommand("position startpos moves e2e4 e7e5 g1f3 b8c6 f3g1 c6b8");
    EXPECT_EQ(E->History().ply, 7);
    EXPECT_EQ(E->History().rootIndex, 7);
    EXPECT_EQ(E->History().lastIrreversible, 3);
    EXPECT_TRUE(KeysEqual(3, 7));
    EXPECT_FALSE(KeysEqual(2, 3));
    EXPECT_TRUE(KeyIsOf(7, E->CurrentPosition()));
}

TEST_F(EngineTest, KeysDoNotDependOnMoveOrder) {
    E->PositionCommand("position startpos moves e2e4 e7e6 d2d4");
    std::uint32_t a[3];
    ComputeHashKey(E->CurrentPosition(), a[0], a[1], a[2]);
    E->PositionCommand("position startpos moves d2d4 e7e6 e2e4");
    EXPECT_TRUE(KeyIsOf(E->History().ply, E->CurrentPosition()));
    for (int k = 0; k < 3; ++k) EXPECT_EQ(E->History().key[k][4], a[k]);
}

TEST_F(EngineTest, PositionFormsAndSeparators) {
    E->PositionCommand("position startpos moves e2e4.e7e5");
    EXPECT_EQ(E->History().ply, 3);
    EXPECT_EQ(E->CurrentPosition().board[MakeSquare(4, 4)], BlackPawn);

    // Two spaces before "moves" make it a bare "position startpos".
    E->PositionCommand("position startpos  moves e2e4");
    EXPECT_EQ(E->CurrentPosition().board[MakeSquare(4, 1)], WhitePawn);
    EXPECT_EQ(E->History().ply, 0);

    E->PositionCommand("position fen 4k3/8/8/8/8/8/8/4K1N1 w - - 0 1 moves g1f3");
    EXPECT_EQ(E->CurrentPosition().board[MakeSquare(5, 2)], WhiteKnight);
    EXPECT_EQ(E->History().ply, 2);
    EXPECT_EQ(E->History().rootIndex, 2);
    EXPECT_EQ(E->History().lastIrreversible, 1);

    // The start counts come back after a FEN.
    E->PositionCommand("position startpos");
    Position start = E->CurrentPosition();
    E->PositionCommand("position fen 8/8/8/8/8/8/8/K6k b - - 0 1");
    EXPECT_EQ(E->CurrentPosition().whiteKing, 0);
    EXPECT_EQ(E->CurrentPosition().blackKing, 7);
    EXPECT_EQ(E->CurrentPosition().sideToMove, -1);
    EXPECT_EQ(E->CurrentPosition().castling, 0);
    E->PositionCommand("position startpos");
    EXPECT_EQ(std::memcmp(&start, &E->CurrentPosition(), sizeof start), 0);
}

TEST_F(EngineTest, MoveTextPromotionsAndIrreversibleMoves) {
    E->PositionCommand("position fen 2k5/4P3/8/8/8/8/p7/4K1N1 w - - 0 1 moves e7e8n a2a1R");
    EXPECT_EQ(E->CurrentPosition().board[MakeSquare(4, 7)], WhiteKnight);
    EXPECT_EQ(E->CurrentPosition().board[MakeSquare(0, 0)], BlackRook);
    EXPECT_EQ(E->History().lastIrreversible, 3);

    // A fifth letter on a move that is no promotion changes no piece.
    E->PositionCommand("position startpos moves e2e4n e7e5q e1e2q");
    EXPECT_EQ(E->CurrentPosition().board[MakeSquare(4, 3)], WhitePawn);
    EXPECT_EQ(E->CurrentPosition().board[MakeSquare(4, 4)], BlackPawn);
    EXPECT_EQ(E->CurrentPosition().whiteKing, MakeSquare(4, 1));
    EXPECT_EQ(E->CurrentPosition().board[MakeSquare(4, 1)], WhiteKing);

    E->PositionCommand("position fen 4k3/8/8/8/8/8/8/4K1N1 w - - 0 1 moves g1f3");
    EXPECT_EQ(E->History().lastIrreversible, 1);
    E->PositionCommand("position fen 4k3/8/8/3p4/8/5N2/8/4K3 w - - 0 1 moves f3d4 e8e7 d4b5 d5d4");
    EXPECT_EQ(E->History().lastIrreversible, 5);
}

// Tokens that are not two squares with an optional fifth letter, or not a
// move the position offers, play nothing.
TEST_F(EngineTest, MalformedMoveTokensAreIgnored) {
    for (const char* token : {"1", "e9e4", "zz", "e2", "i2i4", "e2e4e5", "a0a1", "E2E4", "e2-e4", "e7e5", "e4e5",
                              "e2e5", "d2e4", "e1e2", "g1g3", "e1g1"}) {
        SCOPED_TRACE(token);
        E->PositionCommand("position startpos");
        Position before = E->CurrentPosition();
        E->ApplyMoveText(token);
        EXPECT_EQ(std::memcmp(&before, &E->CurrentPosition(), sizeof before), 0);
        EXPECT_EQ(E->History().ply, 0);
    }
    E->PositionCommand("position startpos moves 1. e2e4 e7e5 2. g1f3");
    EXPECT_EQ(E->History().ply, 4);

    // A pawn sent two ranks up another file would leave the en-passant
    // square a3 for b4, and taking b4xa3 back would put a pawn on a4.
    E->PositionCommand("position fen 4k3/8/8/8/1p6/8/P7/4K3 w - - 0 1 moves a2c4");
    EXPECT_EQ(E->CurrentPosition().board[MakeSquare(0, 1)], WhitePawn);
    EXPECT_EQ(E->CurrentPosition().epSquare, 0);
    EXPECT_EQ(E->History().ply, 1);
}

// A long shuffling game keeps the history within its bounds and still shows
// the repetition of the last positions.
TEST_F(EngineTest, ThousandsOfMovesFitTheHistory) {
    std::string line = "position startpos moves e2e4 e7e5";
    for (int i = 0; i < 1250; ++i) line += " g1f3 g8f6 f3g1 f6g8";
    E->PositionCommand(line);
    EXPECT_LE(E->History().ply, HistoryGameLimit);
    EXPECT_EQ(E->History().rootIndex, E->History().ply);
    EXPECT_GE(E->History().lastIrreversible, 1);
    EXPECT_TRUE(KeyIsOf(E->History().ply, E->CurrentPosition()));
    EXPECT_TRUE(KeysEqual(E->History().ply, E->History().ply - 4));
    EXPECT_EQ(E->CurrentPosition().board[MakeSquare(4, 3)], WhitePawn);
    EXPECT_EQ(E->CurrentPosition().board[MakeSquare(6, 0)], WhiteKnight);

    // After an irreversible move late in a long game, the kept plies start
    // at that move.
    line += " d2d4 g8f6 g1f3";
    E->PositionCommand(line);
    EXPECT_EQ(E->History().ply - E->History().lastIrreversible, 2);
    EXPECT_TRUE(KeyIsOf(E->History().lastIrreversible + 2, E->CurrentPosition()));
}

// A bare "position startpos" keeps the root index, so a new engine's first
// search reads the one it was made with: zero, whatever the memory under it
// held before (a search from the start position found a different tree when
// that memory was not zero).
TEST(EngineHistory, ANewEngineStartsFromRootIndexZero) {
    void* memory = ::operator new(sizeof(Engine), std::align_val_t{alignof(Engine)});
    std::memset(memory, 0xAB, sizeof(Engine));
    Engine* engine = new (memory) Engine(12345);
    engine->PositionCommand("position startpos");
    EXPECT_EQ(engine->History().rootIndex, 0);
    EXPECT_EQ(engine->History().ply, 0);
    EXPECT_EQ(engine->History().lastIrreversible, 1);
    engine->~Engine();
    ::operator delete(memory, std::align_val_t{alignof(Engine)});
}

}  // namespace
