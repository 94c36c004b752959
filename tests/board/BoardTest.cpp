// SPDX-License-Identifier: GPL-3.0-or-later
// Board and rules: tables, attacks, make/unmake, generation order, keys, FEN.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "board/Attacks.h"
#include "board/Board.h"
#include "board/Fen.h"
#include "board/Keys.h"
#include "board/MakeMove.h"
#include "board/MoveGen.h"
#include "board/MoveText.h"
#include "board/Occupancy.h"
#include "board/Rays.h"

namespace {

Square Sq(const char* text) { return MakeSquare(text[0] - 'a', text[1] - '1'); }

Move M(const char* text) { return MakeMoveWord(Sq(text), Sq(text + 2)); }

// A position from FEN on top of the start counts, as the position command
// builds it.
Position FromFen(const char* fen) {
    InitTables();
    Position p = StartPosition();
    ReadFEN(p, fen);
    return p;
}

std::vector<std::string> MoveTexts(const Position& p) {
    MoveList list;
    GenerateMoves(p, list);
    std::vector<std::string> texts;
    for (int i = 1; i <= list.count; ++i) texts.push_back(MoveToText(p, list.moves[i]));
    return texts;
}

// Off-board entries stay 0 and the king squares name the kings.
void ExpectConsistent(const Position& p) {
    for (int s = 0; s < 128; ++s)
        if (!OnBoard(s)) {
            EXPECT_EQ(p.board[s], 0) << "off-board square " << s;
        }
    EXPECT_EQ(p.board[p.whiteKing], WhiteKing);
    EXPECT_EQ(p.board[p.blackKing], BlackKing);
    EXPECT_TRUE(PositionIsConsistent(p));
}

class BoardTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        RandomSeed = 1;
        InitZobrist();
    }
    void SetUp() override { InitTables(); }
};

TEST_F(BoardTest, StartPositionAndRuleTables) {
    const Position p = StartPosition();
    EXPECT_EQ(p.castling, 15);
    EXPECT_EQ(p.epSquare, 0);
    EXPECT_EQ(p.sideToMove, 1);
    EXPECT_EQ(p.whiteKing, 4);
    EXPECT_EQ(p.blackKing, 116);
    const std::uint8_t counts[10] = {2, 2, 2, 2, 1, 1, 2, 2, 8, 8};
    EXPECT_EQ(std::memcmp(&p.whiteRooks, counts, 10), 0);
    EXPECT_EQ(p.board[Sq("d1")], WhiteQueen);
    EXPECT_EQ(p.board[Sq("g8")], BlackKnight);
    EXPECT_EQ(p.board[Sq("e7")], BlackPawn);
    ExpectConsistent(p);

    EXPECT_EQ(CaptureOrder[WhitePawn + 7][BlackQueen + 7], 158);
    EXPECT_EQ(CaptureOrder[WhiteQueen + 7][BlackPawn + 7], 22);
    EXPECT_EQ(CaptureOrder[BlackPawn + 7][WhitePawn + 7], 30);
    EXPECT_EQ(CaptureOrder[WhiteKnight + 7][BlackRook + 7], CaptureOrder[WhiteBishop + 7][BlackRook + 7]);
    EXPECT_EQ(CaptureOrder[WhitePawn + 7][BlackKing + 7], 254);
    EXPECT_EQ(CaptureOrder[WhiteKing + 7][BlackPawn + 7], 16);

    int ones = 0;
    for (std::size_t i = 0; i < 256; ++i) ones += KingStepTable[i];
    EXPECT_EQ(ones, 8);
    EXPECT_EQ(KingStepTable[128], 0);
    EXPECT_EQ(KingStepTable[7 - 0 + 128], 0);   // a1 to h1
    EXPECT_EQ(KingStepTable[17 - 0 + 128], 1);  // a1 to b2
}

TEST_F(BoardTest, OffBoardSquares) {
    for (int s = 0; s < 256; ++s) EXPECT_EQ(OnBoard(s), s < 128 && (s & 8) == 0) << s;
}

TEST_F(BoardTest, AttackedSquares) {
    struct Case {
        const char* fen;
        const char* square;
        bool byWhite;
        bool attacked;
    };
    const Case cases[] = {
        // Pawns attack diagonally forward only.
        {"4k3/8/8/8/4P3/8/8/4K3 w - -", "d5", true, true},
        {"4k3/8/8/8/4P3/8/8/4K3 w - -", "f5", true, true},
        {"4k3/8/8/8/4P3/8/8/4K3 w - -", "e5", true, false},
        {"4k3/8/8/4p3/8/8/8/4K3 w - -", "d4", false, true},
        {"4k3/8/8/4p3/8/8/8/4K3 w - -", "f4", false, true},
        {"4k3/8/8/4p3/8/8/8/4K3 w - -", "e4", false, false},
        // A defended own piece counts as attacked.
        {"4k3/8/8/8/8/8/8/R3N1K1 w - -", "e1", true, true},
        // Rays stop at the first piece of either colour.
        {"4k3/8/8/8/8/8/P7/R5K1 w - -", "a3", true, false},
        {"4k3/8/8/8/8/8/P7/R5K1 w - -", "a2", true, true},
        {"4k3/8/8/8/q1N5/8/8/6K1 w - -", "d4", false, false},
        {"4k3/8/8/8/q1N5/8/8/6K1 w - -", "c4", false, true},
        {"4k3/8/8/8/8/8/8/B5K1 w - -", "h8", true, true},
        {"4k3/8/8/8/3p4/8/8/B5K1 w - -", "h8", true, false},
        // Knights, and the king test by the recorded king square.
        {"4k3/8/8/8/8/8/8/1N4K1 w - -", "c3", true, true},
        {"4k3/8/8/8/8/8/8/1N4K1 w - -", "b3", true, false},
        {"k7/8/8/8/8/8/8/6K1 w - -", "b7", false, true},
        {"k7/8/8/8/8/8/8/6K1 w - -", "b8", false, true},
        {"k7/8/8/8/8/8/8/6K1 w - -", "h7", false, false},
        {"k7/8/8/8/8/8/8/6K1 w - -", "a8", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fen) + " " + c.square);
        Position p = FromFen(c.fen);
        EXPECT_EQ(c.byWhite ? AttackedByWhite(p, Sq(c.square)) : AttackedByBlack(p, Sq(c.square)), c.attacked);
    }

    // From the start, Black attacks all of rank 6 and nothing on ranks 1 to 5.
    InitTables();
    const Position initial = StartPosition();
    for (int s = 0; s < 0x60; ++s) {
        if (!OnBoard(s)) continue;
        EXPECT_EQ(AttackedByBlack(initial, static_cast<Square>(s)), s >= 0x50) << SquareToText(static_cast<Square>(s));
    }
}

TEST_F(BoardTest, CastlingMovesTheRookAndUndoes) {
    Position p = FromFen("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
    const Position before = p;
    UndoInfo u;
    EXPECT_FALSE(MakeMove(p, M("e1g1"), u));
    EXPECT_EQ(p.board[Sq("f1")], WhiteRook);
    EXPECT_EQ(p.board[Sq("h1")], 0);
    EXPECT_EQ(p.whiteKing, 6);
    EXPECT_EQ(p.castling, 12);
    EXPECT_EQ(u, 0x0F000600u);
    UnmakeMove(p, M("e1g1"), u);
    EXPECT_EQ(std::memcmp(&before, &p, sizeof p), 0);

    p.sideToMove = -1;
    EXPECT_FALSE(MakeMove(p, M("e8c8"), u));
    EXPECT_EQ(p.board[Sq("d8")], BlackRook);
    EXPECT_EQ(p.board[Sq("a8")], 0);
    EXPECT_EQ(p.castling, 3);

    // A rook taken on its home square takes the right with it.
    p = FromFen("4k3/8/8/8/8/8/7r/R3K2R b KQ - 0 1");
    MakeMove(p, M("h2h1"), u);
    EXPECT_EQ(p.castling, 1);
    UnmakeMove(p, M("h2h1"), u);
    EXPECT_EQ(p.castling, 3);

    // A king step from d1 to c1 is no castling and moves no rook back.
    p = FromFen("4k3/8/8/8/8/8/8/R2K4 w - - 0 1");
    const Position kingOnD1 = p;
    MakeMove(p, M("d1c1"), u);
    UnmakeMove(p, M("d1c1"), u);
    EXPECT_EQ(std::memcmp(&kingOnD1, &p, sizeof p), 0);
}

TEST_F(BoardTest, PromotionAndEnPassant) {
    Position p = FromFen("3rk3/4P3/8/8/8/8/8/4K3 w - - 0 1");
    const Position before = p;
    UndoInfo u;
    MakeMove(p, M("e7e8"), u);
    EXPECT_EQ(p.board[Sq("e8")], WhiteQueen);
    UnmakeMove(p, M("e7e8"), u);
    MakeMove(p, M("e7d8"), u);
    EXPECT_EQ(p.board[Sq("d8")], WhiteQueen);
    UnmakeMove(p, M("e7d8"), u);
    EXPECT_EQ(std::memcmp(&before, &p, sizeof p), 0);

    // The en-passant square is set only when a pawn can take.
    p = FromFen("4k3/8/8/8/8/8/4P3/4K3 w - - 0 1");
    MakeMove(p, M("e2e4"), u);
    EXPECT_EQ(p.epSquare, 0);
    p = FromFen("4k3/8/8/8/3p4/8/4P3/4K3 w - - 0 1");
    MakeMove(p, M("e2e4"), u);
    EXPECT_EQ(p.epSquare, Sq("e3"));

    p = FromFen("4k3/3p4/8/4P3/8/8/8/4K3 b - - 0 1");
    MakeMove(p, M("d7d5"), u);
    EXPECT_EQ(p.epSquare, 83);
    const Position afterDoubleStep = p;
    MakeMove(p, M("e5d6"), u);
    EXPECT_EQ(u, 0x00530100u);
    EXPECT_EQ(p.board[Sq("d5")], 0);
    EXPECT_EQ(p.board[Sq("d6")], WhitePawn);
    UnmakeMove(p, M("e5d6"), u);
    EXPECT_EQ(std::memcmp(&afterDoubleStep, &p, sizeof p), 0);
}

TEST_F(BoardTest, IllegalMovesAreReportedAndUndone) {
    struct Case {
        const char* fen;
        const char* move;
        bool illegal;
    };
    const Case cases[] = {
        {"4k3/4r3/8/8/8/8/4B3/4K3 w - - 0 1", "e2d3", true},  // pinned bishop
        {"4k3/4r3/8/8/8/8/4B3/4K3 w - - 0 1", "e1d1", false},
        {"4k3/8/8/8/8/8/3r4/4K3 w - - 0 1", "e1e2", true},  // into check
        {"4k3/8/8/8/8/8/3r4/4K3 w - - 0 1", "e1d2", false},
        {"4k3/8/8/K2pP2r/8/8/8/8 w - d6 0 1", "e5d6", true},  // en passant bares the rank
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fen) + " " + c.move);
        Position p = FromFen(c.fen);
        const Position before = p;
        UndoInfo u;
        EXPECT_EQ(MakeMove(p, M(c.move), u), c.illegal);
        UnmakeMove(p, M(c.move), u);
        EXPECT_EQ(std::memcmp(&before, &p, sizeof p), 0);
    }
}

// MakeMoveKnowingCheck, told what FindCheckers finds in p, and
// MakeMoveWithSets, given the other side's sets read from p's planes, must
// do what MakeMove does: the same answer, the same board and the same undo
// word. Returns MakeMove's answer.
bool ExpectKnownCheckAgrees(const Position& p, Move m) {
    Position full = p, fast = p, withSets = p;
    UndoInfo fullUndo = 0, fastUndo = 0, setsUndo = 0;
    const bool illegal = MakeMove(full, m, fullUndo);
    const CheckInfo check = FindCheckers(p);
    EXPECT_EQ(check.count != 0, InCheck(p)) << MoveToText(p, m);
    EXPECT_EQ(MakeMoveKnowingCheck(fast, m, fastUndo, check), illegal) << MoveToText(p, m);
    EXPECT_EQ(fastUndo, fullUndo) << MoveToText(p, m);
    EXPECT_EQ(std::memcmp(&full, &fast, sizeof full), 0) << MoveToText(p, m);
    const AttackerSets enemy = AttackerSetsOf(ReadPiecePlanes(p), -p.sideToMove);
    EXPECT_EQ(MakeMoveWithSets(withSets, m, setsUndo, enemy), illegal) << MoveToText(p, m) << " with sets";
    EXPECT_EQ(setsUndo, fullUndo) << MoveToText(p, m);
    EXPECT_EQ(std::memcmp(&full, &withSets, sizeof full), 0) << MoveToText(p, m);
    return illegal;
}

void ExpectKnownCheckAgreesOnEveryMove(const Position& p) {
    MoveList list;
    GenerateMoves(p, list);
    for (int i = 1; i <= list.count; ++i) ExpectKnownCheckAgrees(p, list.moves[i]);
}

TEST_F(BoardTest, KnownCheckStateGivesMakeMovesAnswer) {
    struct Case {
        const char* fen;
        const char* move;
        bool illegal;
        bool noEnemySliderCounts;  // the counts, which gate the attack tests, say the enemy has no sliders
    };
    const Case cases[] = {
        // Pins along a file, a rank and a diagonal; moving along the pin
        // line or taking the pinner is legal.
        {"4k3/4r3/8/8/8/8/4B3/4K3 w - - 0 1", "e2d3", true, false},
        {"4k3/4r3/8/8/8/8/4R3/4K3 w - - 0 1", "e2d2", true, false},
        {"4k3/4r3/8/8/8/8/4R3/4K3 w - - 0 1", "e2e5", false, false},
        {"4k3/4r3/8/8/8/8/4R3/4K3 w - - 0 1", "e2e7", false, false},
        {"4k3/8/8/8/8/8/8/q2NK3 w - - 0 1", "d1c3", true, false},
        {"4k3/8/8/8/7q/8/5N2/4K3 w - - 0 1", "f2d3", true, false},
        {"4k3/8/8/8/7b/8/5Q2/4K3 w - - 0 1", "f2g3", false, false},
        {"4k3/4b3/8/8/8/8/8/4R1K1 b - - 0 1", "e7d6", true, false},
        {"4k3/3b4/8/1Q6/8/8/8/6K1 b - - 0 1", "d7c6", false, false},
        {"4k3/3b4/8/1Q6/8/8/8/6K1 b - - 0 1", "d7e6", true, false},
        {"4k3/8/2b5/8/Q7/8/8/6K1 b - - 0 1", "c6e4", true, false},
        {"k7/1n6/8/8/8/8/8/6KB b - - 0 1", "b7d6", true, false},
        // The first piece on the line decides: another own piece still
        // shields, an enemy piece in front of the slider shields, a slider
        // of the wrong kind does not attack, a far slider does.
        {"4k3/4r3/8/8/4N3/8/4B3/4K3 w - - 0 1", "e2d3", false, false},
        {"4k3/4r3/8/8/4N3/8/4B3/4K3 w - - 0 1", "e4f6", false, false},
        {"4k3/4r3/4n3/8/8/8/4B3/4K3 w - - 0 1", "e2d3", false, false},
        {"4k3/4b3/8/8/8/8/4R3/4K3 w - - 0 1", "e2d2", false, false},
        {"4k3/8/8/8/7r/8/5N2/4K3 w - - 0 1", "f2d3", false, false},
        {"k6q/8/8/8/8/8/1B6/K7 w - - 0 1", "b2c1", true, false},
        // A pin the counts hide is no pin for the attack tests either.
        {"4k3/8/8/b7/8/8/3N4/4K3 w - - 0 1", "d2b3", true, false},
        {"4k3/8/8/b7/8/8/3N4/4K3 w - - 0 1", "d2b3", false, true},
        {"4k3/4r3/8/8/8/8/4B3/4K3 w - - 0 1", "e2d3", false, true},
        {"4k3/3b4/8/1Q6/8/8/8/6K1 b - - 0 1", "d7e6", false, true},
        // En passant empties a second square: the rank or the diagonal of
        // the taken pawn opens.
        {"4k3/8/8/K2pP2r/8/8/8/8 w - d6 0 1", "e5d6", true, false},
        {"8/8/1k6/8/3Pp3/8/8/6BK b - d3 0 1", "e4d3", true, false},
        {"8/8/8/8/k2Pp2Q/8/8/7K b - d3 0 1", "e4d3", true, false},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5d6", false, false},
        // King moves, castling among them, are tested in full.
        {"4k3/8/8/8/8/8/3r4/4K3 w - - 0 1", "e1e2", true, false},
        {"4k3/8/8/8/8/8/3r4/4K3 w - - 0 1", "e1d2", false, false},
        {"4k3/8/8/8/8/8/8/r3K3 w - - 0 1", "e1f1", true, false},
        {"4k3/8/8/8/8/8/8/4K2r w - - 0 1", "e1d1", true, false},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1g1", false, false},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "e8c8", false, false},
        // A promotion leaves its rank like any pawn move.
        {"8/K1P4r/8/8/8/8/8/4k3 w - - 0 1", "c7c8", true, false},
        {"1n6/K1P4r/8/8/8/8/8/4k3 w - - 0 1", "c7b8", true, false},
        {"8/8/8/8/8/8/K1p4k/1R6 b - - 0 1", "c2b1", false, false},
        // In check most moves fail, whatever line they leave.
        {"4k3/4r3/8/8/8/8/3N4/4K3 w - - 0 1", "d2b3", true, false},
        {"4k3/4r3/8/8/8/8/3N4/4K3 w - - 0 1", "d2e4", false, false},
        {"4k3/8/8/8/8/8/3N4/3qK3 w - - 0 1", "d2b3", true, false},
        {"4k3/8/8/8/8/5n2/3B4/4K3 w - - 0 1", "d2c3", true, false},
        // Out of check by taking the checker or stepping between, unless
        // the piece is pinned; against two checkers only the king can move.
        {"4k3/8/8/8/4r3/8/3N4/4K3 w - - 0 1", "d2e4", false, false},
        {"4k3/8/8/8/4r3/8/3N4/4K3 w - - 0 1", "d2f3", true, false},
        {"4k3/8/8/b7/4r3/8/3N4/4K3 w - - 0 1", "d2e4", true, false},
        {"4k3/8/8/8/8/5B2/8/r3K3 w - - 0 1", "f3d1", false, false},
        {"4k3/8/8/8/8/5B2/8/r3K3 w - - 0 1", "f3e2", true, false},
        {"4k3/8/8/b7/8/8/2P5/4K3 w - - 0 1", "c2c3", false, false},
        {"4k3/8/8/b7/8/8/2P5/4K3 w - - 0 1", "c2c4", true, false},
        {"4k3/8/8/8/8/8/3p4/3QK3 w - - 0 1", "d1d2", false, false},
        {"4r1k1/8/8/8/8/5n2/8/3QK3 w - - 0 1", "d1f3", true, false},
        {"4r1k1/8/8/8/8/5n2/8/3QK3 w - - 0 1", "d1e2", true, false},
        {"8/8/8/2k5/3Pp3/8/8/4K3 b - d3 0 1", "e4d3", false, false},
        // Without a Black king its square is a1, and the attack tests count
        // a king there whatever the board holds: taking the bishop on a1
        // does not help.
        {"R7/8/8/8/8/8/8/bK6 w - - 0 1", "a8a1", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fen) + " " + c.move);
        Position p = FromFen(c.fen);
        if (c.noEnemySliderCounts) {
            auto& rooks = p.sideToMove > 0 ? p.blackRooks : p.whiteRooks;
            auto& bishops = p.sideToMove > 0 ? p.blackBishops : p.whiteBishops;
            auto& queens = p.sideToMove > 0 ? p.blackQueens : p.whiteQueens;
            rooks = bishops = queens = 0;
        }
        EXPECT_EQ(ExpectKnownCheckAgrees(p, M(c.move)), c.illegal);
        ExpectKnownCheckAgreesOnEveryMove(p);
    }
}

// With two kings of a colour the king square follows whichever king last
// moved, even when the move is taken back; checkers found with the old
// square say nothing after that, whether it is the mover's king square or
// the other side's.
TEST_F(BoardTest, KnownCheckStateFollowsTheKingSquares) {
    struct Case {
        const char* fen;
        const char* kingMoves[2];  // a move of each king of the colour with two
        const char* move;
    };
    const Case cases[] = {
        {"n4k2/8/4P3/8/8/5K2/3q4/4K3 w - - 0 1", {"f3g3", "e1f1"}, "e6e7"},
        {"8/8/1q4Kk/8/8/8/4K3/8 b - - 0 1", {"g6g7", "e2e3"}, "b6c6"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fen);
        Position p = FromFen(c.fen);
        const CheckInfo check = FindCheckers(p);
        // Play and take back a move of the king that the square does not name.
        const Move other = p.whiteKing == FromSquare(M(c.kingMoves[0])) || p.blackKing == FromSquare(M(c.kingMoves[0]))
                               ? M(c.kingMoves[1])
                               : M(c.kingMoves[0]);
        const Position before = p;
        UndoInfo u;
        MakeMove(p, other, u);
        UnmakeMove(p, other, u);
        ASSERT_NE(std::memcmp(&before, &p, sizeof p), 0);
        Position full = p;
        UndoInfo fullUndo = 0;
        EXPECT_EQ(MakeMoveKnowingCheck(p, M(c.move), u, check), MakeMove(full, M(c.move), fullUndo));
        EXPECT_EQ(u, fullUndo);
    }
}

// InCheckAfterMove, in a position whose side not to move is not attacked,
// must say what InCheck says after the move. Returns InCheck's answer, or
// false for an illegal move.
bool ExpectCheckAfterMoveAgrees(const Position& p, Move m) {
    Position q = p;
    UndoInfo u;
    if (MakeMove(q, m, u)) return false;
    const bool check = InCheck(q);
    EXPECT_EQ(InCheckAfterMove(q, m, u), check) << MoveToText(p, m);
    return check;
}

bool OtherSideAttacked(const Position& p) {
    return p.sideToMove > 0 ? AttackedByWhite(p, p.blackKing) : AttackedByBlack(p, p.whiteKing);
}

TEST_F(BoardTest, CheckAfterAMoveGivesInChecksAnswer) {
    struct Case {
        const char* fen;
        const char* move;
        bool check;
        bool noMoverCounts;  // the counts say the mover has no knights or sliders
    };
    const Case cases[] = {
        // Direct checks by a knight, a pawn and sliders, and near misses.
        {"4k3/8/8/4N3/8/8/8/4K3 w - - 0 1", "e5f6", true, false},
        {"4k3/8/8/4N3/8/8/8/4K3 w - - 0 1", "e5c6", false, false},
        {"4k3/8/8/4N3/8/8/8/4K3 w - - 0 1", "e5f6", false, true},
        {"4k3/8/3P4/8/8/8/8/4K3 w - - 0 1", "d6d7", true, false},
        {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", "a1a8", true, false},
        {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", "a1a7", false, false},
        {"2n1k3/8/8/8/8/8/8/R3K3 w - - 0 1", "a1a8", false, false},
        {"4k3/8/8/8/8/8/8/4KB2 w - - 0 1", "f1b5", true, false},
        {"4k3/8/8/8/8/8/8/4K2R w - - 0 1", "h1h5", false, false},
        {"4k3/8/8/8/8/8/8/3QK3 w - - 0 1", "d1h5", true, false},
        {"4k3/8/8/8/8/8/8/3QK3 w - - 0 1", "d1h5", false, true},
        // Discovered checks, a piece that stays on the line, a line shut
        // by another piece, a line the counts hide.
        {"4k3/8/8/8/4N3/8/8/4R1K1 w - - 0 1", "e4c5", true, false},
        {"4k3/8/8/8/4B3/8/8/4R1K1 w - - 0 1", "e4d5", true, false},
        {"7k/8/8/8/3N4/8/8/B3K3 w - - 0 1", "d4f5", true, false},
        {"4k3/8/8/8/8/4P3/8/4R1K1 w - - 0 1", "e3e4", false, false},
        {"4k3/4n3/8/8/4N3/8/8/4R1K1 w - - 0 1", "e4c5", false, false},
        {"4k3/8/8/8/4N3/8/8/4R1K1 w - - 0 1", "e4c5", false, true},
        {"4K3/8/8/8/4n3/8/8/k3r3 b - - 0 1", "e4f2", true, false},
        // A king stepping off the line of its own rook gives check, one
        // stepping along it does not.
        {"4k3/8/8/8/8/8/4K3/4R3 w - - 0 1", "e2d2", true, false},
        {"4k3/8/8/8/8/8/4K3/4R3 w - - 0 1", "e2e3", false, false},
        // Moves the full test decides: en passant opening a line through
        // the taken pawn, a promotion, castling.
        {"8/8/8/R2pP2k/8/8/8/4K3 w - d6 0 1", "e5d6", true, false},
        {"6k1/8/8/3pP3/8/8/B7/4K3 w - d6 0 1", "e5d6", true, false},
        {"2k5/4P3/8/8/8/8/8/4K3 w - - 0 1", "e7e8", true, false},
        {"5k2/8/8/8/8/8/8/4K2R w K - 0 1", "e1g1", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fen) + " " + c.move);
        Position p = FromFen(c.fen);
        if (c.noMoverCounts) {
            if (p.sideToMove > 0)
                p.whiteKnights = p.whiteBishops = p.whiteRooks = p.whiteQueens = 0;
            else
                p.blackKnights = p.blackBishops = p.blackRooks = p.blackQueens = 0;
        }
        ASSERT_FALSE(OtherSideAttacked(p));
        EXPECT_EQ(ExpectCheckAfterMoveAgrees(p, M(c.move)), c.check);
        MoveList list;
        GenerateMoves(p, list);
        for (int i = 1; i <= list.count; ++i) ExpectCheckAfterMoveAgrees(p, list.moves[i]);
    }
}

// Along random games from every position of the perft data, through checks,
// pins, en passant, castling and promotions, the known check state gives
// MakeMove's answer for every generated move, and InCheckAfterMove InCheck's
// for every legal one.
TEST_F(BoardTest, KnownCheckStateAgreesAlongRandomGames) {
    std::ifstream file(std::string(TAVRILO_TEST_DATA_ROOT) + "/perft.txt");
    ASSERT_TRUE(file.good());
    std::mt19937 random(3);
    std::string line;
    while (std::getline(file, line)) {
        if (line.rfind("#slow ", 0) == 0) line = line.substr(6);
        if (line.empty() || line[0] == '#') continue;
        const std::string fen = line.substr(0, line.find(';'));
        SCOPED_TRACE(fen);
        for (int game = 0; game < 4; ++game) {
            Position p = FromFen(fen.c_str());
            for (int ply = 0; ply < 60; ++ply) {
                MoveList list;
                GenerateMoves(p, list);
                std::vector<Move> legal;
                const bool otherSafe = !OtherSideAttacked(p);
                for (int i = 1; i <= list.count; ++i)
                    if (!ExpectKnownCheckAgrees(p, list.moves[i])) {
                        legal.push_back(list.moves[i]);
                        if (otherSafe) ExpectCheckAfterMoveAgrees(p, list.moves[i]);
                    }
                if (testing::Test::HasFailure()) return;
                if (legal.empty()) break;
                UndoInfo u;
                MakeMove(p, legal[random() % legal.size()], u);
            }
        }
    }
}

TEST_F(BoardTest, GenerationOrder) {
    struct Case {
        const char* setup;  // a FEN, or moves from the start position
        std::vector<std::string> prefix;
        int count;
        int captureCount;
    };
    const Case cases[] = {
        {"",
         {"h2h3", "h2h4", "g2g3", "g2g4", "f2f3", "f2f4", "e2e3", "e2e4", "d2d3", "d2d4",
          "c2c3", "c2c4", "b2b3", "b2b4", "a2a3", "a2a4", "g1f3", "g1h3", "b1a3", "b1c3"},
         20,
         0},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1",
         {"a7a6", "a7a5", "b7b6", "b7b5", "c7c6", "c7c5", "d7d6", "d7d5", "e7e6", "e7e5",
          "f7f6", "f7f5", "g7g6", "g7g5", "h7h6", "h7h5", "b8c6", "b8a6", "g8h6", "g8f6"},
         20,
         0},
        {"rnbqkbnr/ppp1pppp/8/3p4/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 2", {"e4d5", "e4e5", "h2h3", "h2h4"}, 31, 1},
        // A push to the last rank sorts ahead of every capture.
        {"3r3k/4P3/8/8/8/8/8/4K3 w - - 0 1", {"e7e8q", "e7d8q"}, 7, 2},
        // Equal keys keep the order of the scan (bishop on f3 found before the knight on c3).
        {"4k3/8/8/3p4/8/2N2B2/8/4K3 w - - 0 1", {"f3d5", "c3d5"}, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setup);
        Position p = FromFen(*c.setup ? c.setup : "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
        MoveList list;
        GenerateMoves(p, list);
        std::vector<std::string> texts = MoveTexts(p);
        ASSERT_GE(texts.size(), c.prefix.size());
        EXPECT_EQ(std::vector<std::string>(texts.begin(), texts.begin() + static_cast<long>(c.prefix.size())),
                  c.prefix);
        if (c.count) {
            EXPECT_EQ(list.count, c.count);
        }
        EXPECT_EQ(list.captureCount, c.captureCount);
    }

    auto castles = [](const char* fen) {
        std::vector<std::string> found;
        for (const std::string& t : MoveTexts(FromFen(fen)))
            if (t == "e1c1" || t == "e1g1" || t == "e8c8" || t == "e8g8") found.push_back(t);
        return found;
    };
    // Castling is not offered through attacked squares or out of check;
    // queen-side is offered with b1 attacked.
    EXPECT_EQ(castles("1r2k3/8/8/8/8/8/8/R3K2R w KQ - 0 1"), (std::vector<std::string>{"e1c1", "e1g1"}));
    EXPECT_EQ(castles("2r1k3/8/8/8/8/8/8/R3K2R w KQ - 0 1"), (std::vector<std::string>{"e1g1"}));
    EXPECT_EQ(castles("4k3/8/8/8/8/8/8/R3K1rR w KQ - 0 1"), (std::vector<std::string>{}));
    EXPECT_EQ(castles("4k3/8/8/8/8/8/5r2/R3K2R w KQ - 0 1"), (std::vector<std::string>{"e1c1"}));
    EXPECT_EQ(castles("4r1k1/8/8/8/8/8/8/R3K2R w KQ - 0 1"), (std::vector<std::string>{}));
    EXPECT_EQ(castles("r3k2r/8/8/8/8/8/8/1R2K3 b kq - 0 1"), (std::vector<std::string>{"e8c8", "e8g8"}));
    EXPECT_EQ(castles("r3k2r/8/8/8/8/8/8/2R1K3 b kq - 0 1"), (std::vector<std::string>{"e8g8"}));

    // A king can be captured in a position reached by an illegal move.
    Position p = FromFen("4k3/8/8/8/8/8/8/4R1K1 w - - 0 1");
    MoveList list;
    std::uint8_t keys[256];
    GenerateMoves(p, list, keys);
    ASSERT_GE(list.captureCount, 1);
    EXPECT_EQ(MoveToText(p, list.moves[1]), "e1e8");
    EXPECT_GE(keys[1], 240);
}

TEST_F(BoardTest, EnPassantIsGeneratedAfterBoardCaptures) {
    Position p = FromFen("4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1");
    EXPECT_EQ(p.epSquare, Sq("d6"));
    std::vector<std::string> texts = MoveTexts(p);
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts[0], "e5d6");
}

TEST_F(BoardTest, ReadFenFields) {
    struct Case {
        const char* fen;
        int castling;
        const char* ep;  // "" for none
        int side;
    };
    const Case cases[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 15, "", 1},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w - - 0 1", 0, "", 1},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w", 15, "", 1},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBN1 w KQkq - 0 1", 13, "", 1},
        {"r3k2r/8/8/8/8/8/8/R3K2R b Kq - 0 1", 6, "", -1},
        {"r3k2r/8/8/8/8/8/8/R3K2R B", 15, "", -1},
        {"r3k2r/8/8/8/8/8/8/R3K2R w moves e1g1", 15, "", 1},
        {"8/8/8/8/8/8/8/K6k b - - 0 1", 0, "", -1},
        // The en-passant field counts only when the capture is there.
        {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1", 15, "", -1},
        {"rnbqkbnr/ppp1pppp/8/8/3pP3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1", 15, "e3", -1},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", 0, "d6", 1},
        {"4k3/8/8/3pP3/8/8/8/4K3 b - d6 0 1", 0, "", -1},
        {"4k3/8/8/3p1P2/8/8/8/4K3 w - d6 0 1", 0, "", 1},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d3 0 1", 0, "", 1},
        {"4k3/8/8/Pp6/8/8/8/4K3 w - b6 0 1", 0, "b6", 1},
        {"4k3/8/8/pP6/8/8/8/4K3 w - a6 0 1", 0, "a6", 1},
        {"4k3/8/8/6pP/8/8/8/4K3 w - g6 0 1", 0, "g6", 1},
        {"4k3/8/8/8/6Pp/8/8/4K3 b - g3 0 1", 0, "g3", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fen);
        Position p = FromFen(c.fen);
        EXPECT_EQ(p.castling, c.castling);
        EXPECT_EQ(p.epSquare, *c.ep ? Sq(c.ep) : 0);
        EXPECT_EQ(p.sideToMove, c.side);
    }

    Position start = FromFen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    InitTables();
    const Position initial = StartPosition();
    EXPECT_EQ(std::memcmp(&start, &initial, sizeof start), 0);

    Position p = FromFen("8/8/8/8/8/8/8/K6k b - - 0 1");
    EXPECT_EQ(p.whiteKing, 0);
    EXPECT_EQ(p.blackKing, 7);
}

// Whatever the text, the reader stays inside the text and the 64 squares.
TEST_F(BoardTest, ReadFenSurvivesMalformedText) {
    // clang-format off
    const std::string texts[] = {
        "", "r", "rnbqkbnr/pppp", "/////////////", "rnbqkbnrrnbqkbnrrnbqk/8/8/8/8/8/8/8 w", "9/9/9/9/9/9/9/9 w",
        "0/0/0/0/0/0/0/0 b", "8/8/8/8/8/8/8/8/8/8/8/8 w", std::string(1000, 'Q'), std::string(100000, '9'),
        "KKKKKKKKKK/kkkkkkkkkk w KQkq e3", "8/8/8/8/8/8/8/7", "\x80\xff\x01\t 8/8 w",
    };
    // clang-format on
    for (const std::string& text : texts) {
        SCOPED_TRACE(text.substr(0, 40));
        Position p = FromFen("8/8/8/8/8/8/8/8 w");
        ReadFEN(p, text);
        for (int s = 0; s < 128; ++s)
            if (!OnBoard(s)) {
                EXPECT_EQ(p.board[s], 0);
            }
        EXPECT_TRUE(OnBoard(p.whiteKing));
        EXPECT_TRUE(OnBoard(p.blackKing));
    }
    // A letter past the eighth file writes nothing; the file counter moves on.
    Position p = FromFen("rnbqkbnrQ/8/8/8/8/8/8/7K w");
    EXPECT_EQ(p.board[Sq("h8")], BlackRook);
    EXPECT_EQ(p.board[Sq("h1")], WhiteKing);
}

TEST_F(BoardTest, ConsistencyCheckCatchesBrokenRecords) {
    const Position good = FromFen("r3k2r/8/8/3pP3/8/8/8/R3K2R w KQkq d6 0 1");
    EXPECT_TRUE(PositionIsConsistent(good));
    struct Case {
        const char* name;
        void (*breakIt)(Position&);
    };
    const Case cases[] = {
        {"piece off the board", [](Position& p) { p.board[8] = WhitePawn; }},
        {"right without its rook", [](Position& p) { p.board[0] = 0; }},
        {"en-passant square on the wrong rank", [](Position& p) { p.epSquare = Sq("d3"); }},
        {"king square beside the king", [](Position& p) { p.whiteKing = Sq("d1"); }},
        {"side to move 0", [](Position& p) { p.sideToMove = 0; }},
    };
    for (const Case& c : cases) {
        Position p = good;
        c.breakIt(p);
        EXPECT_FALSE(PositionIsConsistent(p)) << c.name;
    }
}

TEST_F(BoardTest, SquareAndMoveText) {
    EXPECT_EQ(SquareToText(0), "a1");
    EXPECT_EQ(SquareToText(0x34), "e4");
    EXPECT_EQ(SquareToText(0x77), "h8");
    Position p = FromFen("4k3/4P3/8/8/8/8/3p4/4K3 w - - 0 1");
    EXPECT_EQ(MoveToText(p, M("e7e8")), "e7e8q");
    EXPECT_EQ(MoveToText(p, M("d2d1")), "d2d1q");
    EXPECT_EQ(MoveToText(p, M("e1f1")), "e1f1");
    EXPECT_EQ(MoveToText(p, 0), "");
    UndoInfo u;
    MakeMove(p, M("e7e8"), u);
    EXPECT_EQ(MoveToText(p, M("e7e8")), "e7e8");
}

TEST_F(BoardTest, KeysFromTheGenerator) {
    // With the seed 1 the first draws are 2056 and 56429 (0x0808, 0xdc6d),
    // worked out from seed * 134775813 + 1 and the upper half of n * seed.
    EXPECT_EQ(ZobristPiece[0][0], 0x0808dc6du);
    EXPECT_EQ(ZobristPiece[1][0], 0x33dc45deu);
    EXPECT_EQ(ZobristPiece[2][0], 0xabf15195u);
    EXPECT_EQ(ZobristPiece[0][1], 0x296b5f4bu);

    auto key = [](const Position& p) {
        std::uint32_t w[3];
        ComputeHashKey(p, w[0], w[1], w[2]);
        return std::vector<std::uint32_t>(w, w + 3);
    };
    Position a = FromFen("r3k2r/8/8/3pP3/8/8/8/R3K2R w KQkq d6 0 1");
    Position side = a, rights = a, ep = a;
    side.sideToMove = -1;
    rights.castling = 7;
    ep.epSquare = 0;
    EXPECT_NE(key(a), key(side));
    EXPECT_NE(key(a), key(rights));
    EXPECT_NE(key(a), key(ep));
}

// Keys carried through random games of moves and null moves equal the keys
// computed from scratch, after every generated move, at every step and on
// the way back.
TEST_F(BoardTest, CarriedKeysEqualFreshKeys) {
    std::mt19937 random(11);
    auto fresh = [](const Position& p) {
        KeyWords k;
        ComputeHashKey(p, k.w[0], k.w[1], k.w[2]);
        return k;
    };
    auto same = [](const KeyWords& a, const KeyWords& b) { return std::memcmp(a.w, b.w, sizeof a.w) == 0; };
    const char* fens[] = {
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
        "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
        "rnbqkb1r/ppp1pppp/5n2/3pP3/8/8/PPPP1PPP/RNBQKBNR w KQkq d6 0 3",
        // Chess960: castling with the rooks of the castling field
        "bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 2 9",
        "2rk3r/pppppppp/8/8/8/8/PPPPPPPP/2RK3R w HChc - 0 1",
        "r5kr/8/8/8/8/8/8/R5KR w HAha - 0 1",
    };
    for (const char* fen : fens) {
        SCOPED_TRACE(fen);
        for (int game = 0; game < 30; ++game) {
            Position p = FromFen(fen);
            KeyWords key = fresh(p);
            struct Step {
                Move move;  // 0 for a null move
                UndoInfo undo;
                std::uint8_t ep;
                KeyWords key;
            };
            std::vector<Step> steps;
            for (int ply = 0; ply < 120; ++ply) {
                MoveList list;
                GenerateMoves(p, list);
                std::vector<Move> legal;
                for (int i = 1; i <= list.count; ++i) {
                    UndoInfo u;
                    const std::uint32_t slotWord = SlotWordAfterMove(key.w[2], p, list.moves[i]);
                    const std::uint8_t castling = p.castling;
                    const bool illegal = MakeMove(p, list.moves[i], u);
                    ASSERT_TRUE(same(KeyAfterMove(key, p, list.moves[i], u), fresh(p)))
                        << "after " << MoveToText(p, list.moves[i]);
                    // The word for fetching ahead is exact for a move that
                    // changes only its two squares and the side to move.
                    const bool ordinary = !Castled(list.moves[i], u) && !TookEnPassant(list.moves[i], u) &&
                                          p.board[ToSquare(list.moves[i])] == UndoMoved(u) &&
                                          p.castling == castling && p.epSquare == 0;
                    if (ordinary) {
                        ASSERT_EQ(slotWord, fresh(p).w[2]) << "slot word after " << MoveToText(p, list.moves[i]);
                    }
                    UnmakeMove(p, list.moves[i], u);
                    if (!illegal) legal.push_back(list.moves[i]);
                }
                if (legal.empty()) break;
                Step step{0, 0, p.epSquare, key};
                if (random() % 5 == 0) {
                    p.sideToMove = static_cast<std::int8_t>(-p.sideToMove);
                    p.epSquare = 0;
                    key = KeyAfterNullMove(key, step.ep);
                } else {
                    step.move = legal[random() % legal.size()];
                    MakeMove(p, step.move, step.undo);
                    key = KeyAfterMove(key, p, step.move, step.undo);
                }
                ASSERT_TRUE(same(key, fresh(p))) << "at ply " << ply;
                steps.push_back(step);
            }
            while (!steps.empty()) {
                const Step step = steps.back();
                steps.pop_back();
                if (step.move == 0) {
                    p.sideToMove = static_cast<std::int8_t>(-p.sideToMove);
                    p.epSquare = step.ep;
                } else {
                    UnmakeMove(p, step.move, step.undo);
                }
                ASSERT_TRUE(same(step.key, fresh(p)));
            }
        }
    }
}

// Long random games: every make/unmake pair restores the record exactly.
TEST_F(BoardTest, MakeUnmakeRestoresEveryField) {
    std::mt19937 random(7);
    const char* fens[] = {
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
        // Chess960: the king lands on its rook's square, stays, or swaps with it
        "rk5r/pppppppp/8/8/8/8/PPPPPPPP/RK5R w HAha - 0 1",
        "r4kr1/pppppppp/8/8/8/8/PPPPPPPP/R4KR1 w GAga - 0 1",
        "3rkr2/pppppppp/8/8/8/8/PPPPPPPP/3RKR2 w FDfd - 0 1",
    };
    for (const char* fen : fens) {
        for (int game = 0; game < 40; ++game) {
            Position p = FromFen(fen);
            Move played[200];
            UndoInfo undo[200];
            Position saved[200];
            int n = 0;
            for (; n < 200; ++n) {
                MoveList list;
                GenerateMoves(p, list);
                std::vector<Move> legal;
                for (int i = 1; i <= list.count; ++i) {
                    Position before = p;
                    UndoInfo u;
                    if (!MakeMove(p, list.moves[i], u)) legal.push_back(list.moves[i]);
                    UnmakeMove(p, list.moves[i], u);
                    ASSERT_EQ(std::memcmp(&before, &p, sizeof p), 0) << MoveToText(p, list.moves[i]);
                }
                if (legal.empty()) break;
                saved[n] = p;
                played[n] = legal[random() % legal.size()];
                MakeMove(p, played[n], undo[n]);
                ExpectConsistent(p);
            }
            while (n-- > 0) {
                UnmakeMove(p, played[n], undo[n]);
                ASSERT_EQ(std::memcmp(&saved[n], &p, sizeof p), 0);
            }
        }
    }
}

// The occupancy sets name exactly the squares a scan of the board finds, and
// walking them gives the scan's order in both directions.
TEST_F(BoardTest, OccupancySetsFollowTheBoard) {
    const char* fens[] = {
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
        "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
        "7k/8/8/8/8/8/8/K7 w - - 0 1",
        "qqqqqqqq/QQQQQQQQ/8/8/8/8/kkkkkkkk/KKKKKKKK w - - 0 1",
    };
    std::mt19937 random(11);
    for (const char* fen : fens) {
        Position p = FromFen(fen);
        for (int step = 0; step < 60; ++step) {
            SCOPED_TRACE(std::string(fen) + " step " + std::to_string(step));
            std::vector<int> all, white, black;
            for (int s = 0; s < 128; ++s) {
                if (!OnBoard(s) || p.board[s] == 0) continue;
                all.push_back(s);
                (p.board[s] > 0 ? white : black).push_back(s);
            }
            auto upwards = [](std::uint64_t set) {
                std::vector<int> squares;
                while (set != 0) squares.push_back(PopLowestSquare(set));
                return squares;
            };
            auto downwards = [](std::uint64_t set) {
                std::vector<int> squares;
                while (set != 0) squares.insert(squares.begin(), PopHighestSquare(set));
                return squares;
            };
            EXPECT_EQ(upwards(OccupiedSquares(p)), all);
            EXPECT_EQ(downwards(OccupiedSquares(p)), all);
            EXPECT_EQ(upwards(SideSquares(p, 1)), white);
            EXPECT_EQ(downwards(SideSquares(p, 1)), white);
            EXPECT_EQ(upwards(SideSquares(p, -1)), black);
            // Each piece's squares, one code at a time and all at once.
            const PiecePlanes planes = ReadPiecePlanes(p);
            const PieceSets pieces = SplitPieces(planes);
            EXPECT_EQ(pieces.occupied, OccupiedSquares(p));
            for (int code = -6; code <= 6; ++code) {
                std::vector<int> holding;
                for (int sq : all)
                    if (p.board[sq] == code) holding.push_back(sq);
                if (code == 0) continue;
                EXPECT_EQ(upwards(PieceSquares(planes, code)), holding) << "code " << code;
                EXPECT_EQ(upwards(pieces.piece[code + 6]), holding) << "code " << code;
            }
            // Change a random square to a random piece, or empty it.
            const int s = MakeSquare(static_cast<int>(random() % 8), static_cast<int>(random() % 8));
            p.board[s] = static_cast<std::int8_t>(static_cast<int>(random() % 13) - 6);
        }
    }
}

// On random occupancies the ray tables meet the same first square, and reach
// as far, as a walk along the 0x88 board.
TEST_F(BoardTest, RaysAgreeWithBoardWalks) {
    std::mt19937_64 random(5);
    for (int trial = 0; trial < 300; ++trial) {
        // Sparse and crowded sets alike.
        std::uint64_t set = random();
        if (trial % 3 == 1) set &= random();
        if (trial % 3 == 2) set &= random() & random();
        for (int i = 0; i < 64; ++i)
            for (int r = 0; r < 8; ++r) {
                int first = -1, reach = 0;
                for (int s = (SquareOfBit(i) + RaySteps[r]) & 0xFF; OnBoard(s); s = (s + RaySteps[r]) & 0xFF) {
                    ++reach;
                    const int bit = (s & 7) | ((s >> 1) & 0x38);
                    if ((set >> bit) & 1) {
                        first = bit;
                        break;
                    }
                }
                ASSERT_EQ(FirstOnRay(set, r, i), first) << "bit " << i << " direction " << r;
                ASSERT_EQ(RayReach(set, r, i), reach) << "bit " << i << " direction " << r;
            }
    }
}

}  // namespace
