// SPDX-License-Identifier: GPL-3.0-or-later
// Evaluation: the piece-square tables, the game phase and the static score.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "board/Board.h"
#include "board/Fen.h"
#include "board/MakeMove.h"
#include "board/MoveGen.h"
#include "board/MoveText.h"
#include "board/Occupancy.h"
#include "eval/Evaluation.h"

namespace {

Square Sq(const char* text) { return MakeSquare(text[0] - 'a', text[1] - '1'); }

int Index(int piece, Square s) { return (piece + 7) * 128 + s; }

int MiddleGameEntry(int piece, const char* square) { return MiddleGameTable[Index(piece, Sq(square))]; }
int EndGameEntry(int piece, const char* square) { return EndGameTable[Index(piece, Sq(square))]; }

Square MirrorSquare(int s) { return static_cast<Square>((7 - (s >> 4)) * 16 + (s & 7)); }

// A position from FEN as the position command reads it, on a cleared record
// (the evaluation does not read the piece counts).
Position FromFen(std::string_view fen) {
    Position p;
    std::memset(&p, 0, sizeof p);
    ReadFEN(p, fen);
    return p;
}

// The same game seen from the other side: colours exchanged, the board turned
// over, rights and side to move handed across.
Position Mirrored(const Position& p) {
    Position m;
    std::memset(&m, 0, sizeof m);
    for (int s = 0; s < 128; ++s)
        if (OnBoard(s)) m.board[MirrorSquare(s)] = static_cast<std::int8_t>(-p.board[s]);
    m.castling = static_cast<std::uint8_t>(((p.castling & 3) << 2) | ((p.castling >> 2) & 3));
    m.sideToMove = static_cast<std::int8_t>(-p.sideToMove);
    m.whiteKing = MirrorSquare(p.blackKing);
    m.blackKing = MirrorSquare(p.whiteKing);
    return m;
}

Position WithOtherSideToMove(Position p) {
    p.sideToMove = static_cast<std::int8_t>(-p.sideToMove);
    return p;
}

constexpr bool MiddleGame = false, EndGame = true;

const char* const StartFen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// A fresh evaluation state for each test, and the phase the test scores in.
std::unique_ptr<EvalState> State;
bool Endgame = false;

int Evaluate(const Position& p) { return ::Evaluate(p, Endgame, *State); }
int EvaluateWithSums(const Position& p, const PlacementSums& sums) {
    return ::EvaluateWithSums(p, sums, Endgame, *State);
}
void ClearPawnTable() { ::ClearPawnTable(*State); }

class EvaluationTest : public testing::Test {
protected:
    void SetUp() override {
        BuildPieceSquareTables();
        State = std::make_unique<EvalState>();
        Endgame = false;
    }
    void TearDown() override {
        BuildPieceSquareTables();
        State.reset();
    }
};

TEST_F(EvaluationTest, TableValues) {
    struct Case {
        int piece;
        const char* square;
        int middleGame, endGame;
    };
    const Case cases[] = {
        {WhitePawn, "a2", 1060, 1035},
        {WhitePawn, "c2", 1002, 1035},
        {WhitePawn, "d2", 1010, 1035},
        {WhitePawn, "d3", 1040, 1080},
        {WhitePawn, "g3", 1040, 1080},
        {WhitePawn, "e4", 1070, 1135},
        {WhitePawn, "d5", 1080, 1200},
        {WhitePawn, "h6", 1010, 1275},
        {WhitePawn, "e7", 1100, 1360},
        {WhiteKnight, "a1", 2906, 2906},
        {WhiteKnight, "g1", 2912, 2912},
        {WhiteKnight, "c3", 3028, 3028},
        {WhiteKnight, "d4", 3033, 3033},
        {WhiteKnight, "e5", 3034, 3034},
        {WhiteKnight, "b7", 3018, 3018},
        {WhiteBishop, "a1", 3026, 3076},
        {WhiteBishop, "c1", 3036, 3086},
        {WhiteBishop, "b2", 3098, 3098},
        {WhiteBishop, "g2", 3098, 3098},
        {WhiteBishop, "d4", 3100, 3100},
        {WhiteBishop, "h7", 3082, 3082},
        {WhiteRook, "a1", 4750, 4850},
        {WhiteRook, "c1", 4780, 4880},
        {WhiteRook, "d1", 4800, 4900},
        {WhiteRook, "a7", 4950, 5050},
        {WhiteRook, "d7", 5000, 5100},
        {WhiteRook, "e8", 5010, 5110},
        {WhiteQueen, "a1", 9000, 9000},
        {WhiteQueen, "a2", 9000, 8990},
        {WhiteQueen, "d4", 9000, 9080},
        {WhiteQueen, "h8", 9000, 8960},
        {WhiteKing, "a1", 100240, 99760},
        {WhiteKing, "b1", 100240, 99820},
        {WhiteKing, "c1", 100140, 99860},
        {WhiteKing, "e1", 100120, 99880},
        {WhiteKing, "g1", 100240, 99820},
        {WhiteKing, "e4", 100000, 100000},
        {BlackPawn, "d5", -1070, -1135},
        {BlackKnight, "f6", -3028, -3028},
        {BlackBishop, "g7", -3098, -3098},
        {BlackRook, "a2", -4950, -5050},
        {BlackKing, "g8", -100240, -99820},
        // A pawn can never stand on the eighth rank, but the entries are there.
        {WhitePawn, "d8", 1110, 1455},
        {WhitePawn, "e8", 1110, 1455},
        {WhitePawn, "a8", 1014, 1455},
        {WhitePawn, "f8", 1014, 1455},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "piece " << c.piece << " on " << c.square);
        EXPECT_EQ(MiddleGameEntry(c.piece, c.square), c.middleGame);
        EXPECT_EQ(EndGameEntry(c.piece, c.square), c.endGame);
    }

    // The end-game queen formula starts on the second rank; the first keeps the
    // plain value, and pawns on their own back rank are worth a bare pawn.
    for (int file = 0; file < 8; ++file) {
        const Square first = MakeSquare(file, 0), last = MakeSquare(file, 7);
        SCOPED_TRACE(testing::Message() << "file " << file);
        EXPECT_EQ(MiddleGameTable[Index(WhiteQueen, first)], 9000);
        EXPECT_EQ(EndGameTable[Index(WhiteQueen, first)], 9000);
        EXPECT_EQ(MiddleGameTable[Index(BlackQueen, last)], -9000);
        EXPECT_EQ(EndGameTable[Index(BlackQueen, last)], -9000);
        EXPECT_EQ(MiddleGameTable[Index(WhitePawn, first)], 1000);
        EXPECT_EQ(EndGameTable[Index(WhitePawn, first)], 1000);
        EXPECT_EQ(MiddleGameTable[Index(BlackPawn, last)], -1000);
        EXPECT_EQ(EndGameTable[Index(BlackPawn, last)], -1000);
    }
}

TEST_F(EvaluationTest, StartPositionSums) {
    const Position p = FromFen(StartFen);
    int middleGame = 0, endGame = 0, whiteMiddleGame = 0, whiteEndGame = 0;
    for (int s = 0; s < 128; ++s) {
        if (!OnBoard(s) || p.board[s] == 0) continue;
        middleGame += MiddleGameTable[Index(p.board[s], static_cast<Square>(s))];
        endGame += EndGameTable[Index(p.board[s], static_cast<Square>(s))];
        if (p.board[s] > 0) {
            whiteMiddleGame += MiddleGameTable[Index(p.board[s], static_cast<Square>(s))];
            whiteEndGame += EndGameTable[Index(p.board[s], static_cast<Square>(s))];
        }
    }
    EXPECT_EQ(middleGame, 0);
    EXPECT_EQ(endGame, 0);
    // Pawns 4 * 1060 + 2 * 1002 + 2 * 1010, knights 2 * 2912, bishops 2 * 3036,
    // rooks 2 * 4750, queen 9000, king 100120.
    EXPECT_EQ(whiteMiddleGame, 138780);
    // Pawns 8 * 1035, knights 2 * 2912, bishops 2 * 3086, rooks 2 * 4850,
    // queen 9000, king 99880.
    EXPECT_EQ(whiteEndGame, 138856);
}

TEST_F(EvaluationTest, MirrorRuleUnusedEntriesAndRebuild) {
    for (const std::int32_t* table : {MiddleGameTable, EndGameTable}) {
        for (int piece = WhitePawn; piece <= WhiteKing; ++piece)
            for (int s = 0; s < 128; ++s)
                if (OnBoard(s)) {
                    EXPECT_EQ(table[Index(piece, static_cast<Square>(s))], -table[Index(-piece, MirrorSquare(s))])
                        << "piece " << piece << " square " << s;
                }
        // Row 0, the empty code's row, rows 14 and 15, the off-board columns and
        // the last entry are never filled.
        for (int i = 0; i < 2049; ++i) {
            const int row = i / 128, column = i % 128;
            const bool used = row >= 1 && row <= 13 && row != 7 && OnBoard(column);
            if (!used) {
                EXPECT_EQ(table[i], 0) << "index " << i;
            }
        }
    }

    std::int32_t middleGame[2049], endGame[2049];
    std::memcpy(middleGame, MiddleGameTable, sizeof middleGame);
    std::memcpy(endGame, EndGameTable, sizeof endGame);
    BuildPieceSquareTables();
    EXPECT_EQ(std::memcmp(middleGame, MiddleGameTable, sizeof middleGame), 0);
    EXPECT_EQ(std::memcmp(endGame, EndGameTable, sizeof endGame), 0);
}

// Expected scores worked out by hand, White to move; each position is also
// scored with Black to move, which must give the negation. "Kings cancel"
// means Ke1 against ke8, whose entries are equal and opposite in both tables.
// In the middle game a "-" castling field costs both sides 100, which
// cancels, and uncastled kings without queens get no shelter term.
TEST_F(EvaluationTest, ScoresOfPositions) {
    struct Case {
        const char* name;
        const char* fen;
        bool endgame;
        int expected;
    };
    const Case cases[] = {
        {"start position, middle game", StartFen, MiddleGame, 0},
        {"start position, end game", StartFen, EndGame, 0},

        // Bd4 3100, reaching 4 + 3 + 3 + 3 squares: 3100 + 13 * 5.
        {"bishop mobility", "4k3/8/8/8/3B4/8/8/4K3 w - -", MiddleGame, 3165},
        // Ra1 4750 + Ra4 4750 - ra8 4750. Ra1: a2..a8 through its own rook, 7 * 10,
        // b1..e1, 4 * 3. Ra4: a5..a8, 4 * 10, a3..a1, 3 * 10, b4..h4, 7 * 3. ra8:
        // a7..a4, 4 * 10, b8..e8, 4 * 3. 4750 + 82 + 91 - 52.
        {"rook mobility through its own rook", "r3k3/8/8/8/R7/8/8/R3K3 w - -", MiddleGame, 4871},
        // K+R against K is no draw: Ra1 4850 + 7 * 10 + 4 * 3.
        {"rook mobility, end game", "4k3/8/8/8/8/8/8/R3K3 w - -", EndGame, 4932},

        // Qd1 9000, 7 squares from e8: - 28; a White queen on the board: + 450.
        {"queen and king distance", "4k3/8/8/8/8/8/8/3QK3 w - -", MiddleGame, 9422},
        // Qd4 9000, 4 squares from e8: - 16; + 450.
        {"central queen, middle game", "4k3/8/8/8/3Q4/8/8/4K3 w - -", MiddleGame, 9434},
        // Qd4 9080, no distance term and no shelter in the end game.
        {"central queen, end game", "4k3/8/8/8/3Q4/8/8/4K3 w - -", EndGame, 9080},

        // Kg1 100240 - ke8 100120, f2 1002, g2 1060, h2 1060, qd8 - 9000: - 5758.
        // qd8 7 squares from g1: + 28. Black queen - 450, castled king-side + 300,
        // h2 and g2 + 300.
        {"king-side shelter against a queen", "3qk3/8/8/8/8/8/5PPP/6K1 w - -", MiddleGame, -5580},
        // Kb1 100240 - ke8 100120, a3 1040, b3 1040, c2 1002, qd8 - 9000: - 5798.
        // qd8 7 squares from b1: + 28. - 450, castled queen-side + 300, a3 with b3
        // and c2 + 300.
        {"queen-side shelter against a queen", "3qk3/8/8/8/8/PP6/2P5/1K6 w - -", MiddleGame, -5620},
        // Kh2 100180 - kg8 100240, g3 1040, h3 1040, f2 1002, qd8 - 9000: - 5978.
        // qd8 6 squares from h2: + 24. - 450, castled on h2 + 300, h3 with g3 and
        // f2 + 300. No White queen, Black castled king-side: - 200.
        {"shelter of a king on h2", "3q2k1/8/8/8/8/6PP/5P1K/8 w - -", MiddleGame, -6004},
        // As above without h3 (- 1040): the pawn cover is incomplete, - 300.
        {"shelter without the h-pawn", "3q2k1/8/8/8/8/6P1/5P1K/8 w - -", MiddleGame, -7344},
        // As above with h3 but without f2 (- 1002): g3 alone does not cover g2, - 300.
        {"shelter without the f-pawn", "3q2k1/8/8/8/8/6PP/7K/8 w - -", MiddleGame, -7306},
        // Kg1 100240 - ke8 100120, Rh1 4750 + h2..h8 7 * 10 + g1 3. The rook still in
        // the corner means the king is not castled.
        {"king beside its unmoved rook", "4k3/8/8/8/8/8/8/6KR w - -", MiddleGame, 4943},
        // Kg1 100240 - ke8 100120, Rf1 4780 + f2..f8 7 * 10 + e1..a1 5 * 3 + g1 3;
        // castled without a Black queen on the board: + 200.
        {"castled king without queens", "4k3/8/8/8/8/8/8/5RK1 w - -", MiddleGame, 5188},
        // Ke1 100120 - ka7 100180, a6 - 1040, b6 - 1040, Qd1 9000: 6860. Qd1 6 squares
        // from a7: - 24. White queen + 450; ka7 counts as castled queen-side, - 300,
        // but b7 is empty and c7 does not back b6: no second - 300.
        {"black queen-side shelter with a hole", "8/k7/pp6/8/8/8/8/3QK3 w - -", MiddleGame, 6986},
        // Ke1 100120 - kg8 100240, f7 - 1002, g6 - 1040, h6 - 1040, Qd1 9000: 5798.
        // Qd1 7 squares from g8: - 28. + 450, castled king-side - 300, h6 with g6
        // and f7 - 300.
        {"black king-side shelter on the third rank", "6k1/5p2/6pp/8/8/8/8/3QK3 w - -", MiddleGame, 5620},
        // As above without f7 (+ 1002): g6 alone does not cover g7, no second - 300.
        {"black king-side shelter without the f-pawn", "6k1/8/6pp/8/8/8/8/3QK3 w - -", MiddleGame, 6922},
        // Tables and mobility cancel; Black has lost its queen-side right: + 50.
        {"castling rights", "r3k2r/8/8/8/8/8/8/R3K2R w KQk -", MiddleGame, 50},
        // Ka1 100240 - ke4 100000; no Black queen, and a king on a1 counts as
        // castled queen-side: + 200.
        {"bare kings, middle game", "8/8/8/8/4k3/8/8/K7 w - -", MiddleGame, 440},

        // b7 1012, c7 1012, a6 1010, d6 1090: 4124. b7 guarded from a6: 700 + 1000;
        // c7 guarded from d6, beside b7: 700 + 1000 + 1000. a6 and d6 free: 400 each.
        {"pawns on the seventh and sixth", "4k3/1PP5/P2P4/8/8/8/8/4K3 w - -", MiddleGame, 9324},
        // b7 1012, a6 1010, c6 1010: 3032. b7 guarded twice still gets 700 once:
        // 1700. a6 and c6 free and not side by side: 400 each.
        {"a pawn guarded twice", "4k3/1P6/P1P5/8/8/8/8/4K3 w - -", MiddleGame, 5532},
        // e5 1080, f6 1010, g6 1010, g7 - 1060: 2040. f6 free and guarded by e5:
        // 400 + 600. g6 blocked by g7 but beside f6: 1000.
        {"a blocked pawn on the sixth", "4k3/6p1/5PP1/4P3/8/8/8/4K3 w - -", MiddleGame, 4040},
        // Ke1 100120 - ke7 100060, e6 1090: 1150. Only a pawn blocks: + 400.
        {"a pawn on the sixth in front of the king", "8/4k3/4P3/8/8/8/8/4K3 w - -", MiddleGame, 1550},
        // e3 - 1090, f3 - 1010, g2 - 1012, h2 - 1012: - 4124. g2 guarded from f3:
        // - 700 - 1000; h2 beside g2: - 1000 - 1000. e3 and f3 free: - 400 each,
        // f3 beside e3: - 1000.
        {"black pawns on the second and third", "4k3/8/8/8/8/4pp2/6pp/4K3 w - -", MiddleGame, -9624},
        // b2 1060, b3 - 1010, c3 - 1010, d4 - 1080: - 2040. b3 is blocked by b2;
        // c3 free, guarded by d4 and beside b3: - 400 - 600 - 1000.
        {"a blocked black pawn on the third", "4k3/8/8/8/3p4/1pp5/1P6/4K3 w - -", MiddleGame, -4040},
        // Ke2 100060 - ke8 100120, e3 - 1090: - 1150. Only a pawn blocks: - 400.
        {"a pawn on the third in front of the king", "4k3/8/8/8/8/4p3/4K3/8 w - -", MiddleGame, -1550},
        // b4 1006, c4 1006, d4 1070, e4 1070, d5 1080, e5 1080: 6312. c4-d4 and d4-e4
        // + 60 (b4-c4 lies outside the centre), d5-e5 + 40. Doubled d- and e-pawns
        // with neighbours: - 128 each.
        {"white centre duos", "4k3/8/8/3PP3/1PPPP3/8/8/4K3 w - -", MiddleGame, 6156},
        // c5 - 1006, d5 - 1070, e5 - 1070, e4 - 1080, f4 - 1008: - 5234. c5-d5 and
        // d5-e5 - 60, e4-f4 - 40. Doubled e-pawns with neighbours: + 128.
        {"black centre duos", "4k3/8/8/2ppp3/4pp2/8/8/4K3 w - -", MiddleGame, -5206},

        // Bishops a7, b8, h7, g8 3082 each, b6 - 1040, c7 - 1002, g6 - 1040,
        // f7 - 1002: 8244. Each bishop reaches 2 squares: + 40. Four trapped
        // bishops: - 6000.
        {"trapped white bishops", "1B2k1B1/B1p2p1B/1p4p1/8/8/8/8/4K3 w - -", MiddleGame, 2284},
        // Bishops 3082 each, b6 - 1080, c7 - 1035, g6 - 1080, f7 - 1035: 8098; + 40;
        // - 6000.
        {"trapped white bishops, end game", "1B2k1B1/B1p2p1B/1p4p1/8/8/8/8/4K3 w - -", EndGame, 2138},
        // The same position with colours exchanged.
        {"trapped black bishops", "4k3/8/8/8/8/1P4P1/b1P2P1b/1b2K1b1 w - -", MiddleGame, -2284},

        // d2 1010, e2 1010, Be3 3098, Ne6 3033, d7 - 1010, e7 - 1010, nd3 - 3033:
        // 3098. Be3 reaches f4-h6, d4-a7, d2, f2-g1: + 50. e2 behind its own
        // bishop - 350, d2 behind a Black knight - 500, e7 behind a White knight
        // + 500.
        {"blocked centre pawns", "4k3/3pp3/4N3/8/8/3nB3/3PP3/4K3 w - -", MiddleGame, 2798},
        // d2 1035, e2 1035, Be3 3098, d7 - 1035, e7 - 1035, nd3 - 3033: 65. + 50. Only
        // the Black knight on d3 counts in the end game: - 200.
        {"blocked centre pawns, end game", "4k3/3pp3/8/8/8/3nB3/3PP3/4K3 w - -", EndGame, -85},
        // e7 - 1010, be6 - 3098: - 4108. be6 reaches f7-g8, d7-c8, d5-a2, f5-h3:
        // - 55. e7 behind its own bishop: + 350. e7 has no pawn beside or behind
        // it: + 100.
        {"black pawn behind its own bishop", "4k3/4p3/4b3/8/8/8/8/4K3 w - -", MiddleGame, -3713},
        // c2 1002, f2 1002, Nf6 3031, nc3 - 3031, bf3 - 3096, f7 - 1002: - 2094. bf3
        // reaches g4-h5, e4-a8, e2-d1, g2-h1: - 55. c2 and f2 blockaded - 200, f7
        // blockaded + 100. Lagging: c2 - 100 with the knight on c3 - 200, f2 - 100,
        // f7 + 100 with the knight on f6 + 200.
        {"blockaded c- and f-pawns", "4k3/5p2/5N2/8/8/2n2b2/2P2P2/4K3 w - -", MiddleGame, -2349},
        // c2 1035, f2 1035, Nf6 3031, nc3 - 3031, bf3 - 3096, f7 - 1035: - 2061; the
        // same - 55, - 100 and - 100.
        {"blockaded c- and f-pawns, end game", "4k3/5p2/5N2/8/8/2n2b2/2P2P2/4K3 w - -", EndGame, -2316},
        // b2 1060, b3 1040, b4 1006, g7 - 1060, h7 - 1060, g6 - 1040: - 54. Three
        // isolated b-pawns: - 2 * 128 - 2 * 512; doubled g-pawns beside h7: + 128.
        {"doubled pawns", "4k3/6pp/6p1/8/1P6/1P6/1P6/4K3 w - -", MiddleGame, -1206},
        // b2 1035, b3 1080, b4 1135, g7 - 1035, h7 - 1035, g6 - 1080: 100; - 1152.
        {"doubled pawns, end game", "4k3/6pp/6p1/8/1P6/1P6/1P6/4K3 w - -", EndGame, -1052},
        // a7 - 1060, a6 - 1040; doubled and isolated: + 128 + 512.
        {"doubled black pawns", "4k3/p7/p7/8/8/8/8/4K3 w - -", MiddleGame, -1460},
        // b7 1360 on the seventh: + 1000.
        {"passed pawn on the seventh, end game", "4k3/1P6/8/8/8/8/8/4K3 w - -", EndGame, 2360},

        // Ka1 99760 - ke4 100000 would be - 240.
        {"bare kings", "8/8/8/8/4k3/8/8/K7 w - -", EndGame, 0},
        {"king and knight against king", "4k3/8/8/8/3N4/8/8/4K3 w - -", EndGame, 0},
        {"king against king and knight", "4k3/8/8/3n4/8/8/8/4K3 w - -", EndGame, 0},
        // The draw rules belong to the end game alone: Nd4 3033.
        {"king and knight against king, middle game", "4k3/8/8/8/3N4/8/8/4K3 w - -", MiddleGame, 3033},
        // Bc1 3086 + 35 - nd5 3033 would be 88.
        {"king and bishop against king and knight", "4k3/8/8/3n4/8/8/8/2B1K3 w - -", EndGame, 0},
        // Qd4 9080 - qd8 9000 would be 80.
        {"king and queen against king and queen", "3qk3/8/8/8/3Q4/8/8/4K3 w - -", EndGame, 0},
        {"king and rook against king and rook", "r3k3/8/8/8/8/8/8/3RK3 w - -", EndGame, 0},
        // Ra1 4850 + 82 - qd8 9000: different pieces, no draw.
        {"king and rook against king and queen", "3qk3/8/8/8/8/8/8/R3K3 w - -", EndGame, -4068},
        // Nd4 3033 - ra8 4850 - 82: a lone knight's deficit stands.
        {"king and knight against king and rook", "r3k3/8/8/8/3N4/8/8/4K3 w - -", EndGame, -1899},
        // Nc5 3032 - c7 1035 = 1997 becomes 998 - 1250 = - 252; then c7, alone on
        // its wing, lags with the knight in front: + 100 + 200.
        {"king and knight against king and pawn", "4k3/2p5/8/2N5/8/8/8/4K3 w - -", EndGame, 48},
        // Nd4 3033 - a7 1035 - a6 1080 = 918 becomes 459 - 1250 = - 791; only then
        // the doubled isolated pawns: + 640.
        {"king and knight against two pawns", "4k3/p7/p7/8/3N4/8/8/4K3 w - -", EndGame, -151},
        // Bc1 3086 + 35 - a7 1035 = 2086 becomes 1043 - 1250.
        {"king and bishop against king and pawn", "4k3/p7/8/8/8/8/8/2B1K3 w - -", EndGame, -207},
        // a2 1035 - bc8 3086 - 35 = - 2086 becomes (- 2086 + 2500) / 2.
        {"king and pawn against king and bishop", "2b1k3/8/8/8/8/8/P7/4K3 w - -", EndGame, 207},
        // d2 1035 - nd4 3034 = - 1999 becomes 501 / 2 = 250; then d2 lags, - 100,
        // with the knight in front, - 200.
        {"king and pawn against king and knight", "4k3/8/8/8/3n4/8/3P4/4K3 w - -", EndGame, -50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Endgame = c.endgame;
        const Position p = FromFen(c.fen);
        EXPECT_EQ(Evaluate(p), c.expected);
        EXPECT_EQ(Evaluate(WithOtherSideToMove(p)), -c.expected);
    }
}

// No placement of a lone minor piece reaches every balance around the draw
// limits, so the minor's table entry is set to give the wanted balance V. The
// kings on e1 and e8 cancel, the pawn on a7 or a2 is worth 1035 in the end
// game and nothing else scores.
TEST_F(EvaluationTest, DrawRuleLimits) {
    struct Case {
        const char* name;
        const char* fen;
        int minor;
        const char* square;
        int rest;  // V without the minor piece
        int balance;
        int expected;
    };
    const char* knightAndPawn = "4k3/p7/8/8/3N4/8/8/4K3 w - -";
    const char* knightAlone = "4k3/8/8/8/3N4/8/8/4K3 w - -";
    const char* pawnAndKnight = "4k3/8/8/3n4/8/8/P7/4K3 w - -";
    const char* blackKnightAlone = "4k3/8/8/3n4/8/8/8/4K3 w - -";
    const Case cases[] = {
        // Above 2500 a lone knight cannot win even against a pawn; up to 2500 the
        // balance is halved and moved 1250 towards the pawn, and what is left
        // of the knight's edge is a draw.
        {"N v P", knightAndPawn, WhiteKnight, "d4", -1035, 2501, 0},
        {"N v P", knightAndPawn, WhiteKnight, "d4", -1035, 2500, 0},
        {"N v P", knightAndPawn, WhiteKnight, "d4", -1035, 2499, -1},
        {"N v P", knightAndPawn, WhiteKnight, "d4", -1035, 2498, -1},
        {"N v P", knightAndPawn, WhiteKnight, "d4", -1035, 1000, -750},
        {"N v P", knightAndPawn, WhiteKnight, "d4", -1035, 1, -1250},
        {"N v P", knightAndPawn, WhiteKnight, "d4", -1035, 0, -1250},
        {"N v P", knightAndPawn, WhiteKnight, "d4", -1035, -1, -1},
        {"N v -", knightAlone, WhiteKnight, "d4", 0, 2501, 0},
        {"N v -", knightAlone, WhiteKnight, "d4", 0, 1000, 0},
        {"N v -", knightAlone, WhiteKnight, "d4", 0, 0, 0},
        {"N v -", knightAlone, WhiteKnight, "d4", 0, -1, -1},
        // The same for a lone Black knight, with (V + 2500) / 2 rounding towards
        // zero: - 2499 gives 0 and is a draw.
        {"P v N", pawnAndKnight, BlackKnight, "d5", 1035, -2501, 0},
        {"P v N", pawnAndKnight, BlackKnight, "d5", 1035, -2500, 0},
        {"P v N", pawnAndKnight, BlackKnight, "d5", 1035, -2499, 0},
        {"P v N", pawnAndKnight, BlackKnight, "d5", 1035, -2498, 1},
        {"P v N", pawnAndKnight, BlackKnight, "d5", 1035, -1000, 750},
        {"P v N", pawnAndKnight, BlackKnight, "d5", 1035, -1, 1249},
        {"P v N", pawnAndKnight, BlackKnight, "d5", 1035, 0, 1250},
        {"P v N", pawnAndKnight, BlackKnight, "d5", 1035, 1, 1},
        {"- v N", blackKnightAlone, BlackKnight, "d5", 0, -2501, 0},
        {"- v N", blackKnightAlone, BlackKnight, "d5", 0, -1000, 0},
        {"- v N", blackKnightAlone, BlackKnight, "d5", 0, 0, 0},
        {"- v N", blackKnightAlone, BlackKnight, "d5", 0, 1, 1},
    };
    Endgame = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << " with V " << c.balance);
        BuildPieceSquareTables();
        EndGameTable[Index(c.minor, Sq(c.square))] = c.balance - c.rest;
        const Position p = FromFen(c.fen);
        EXPECT_EQ(Evaluate(p), c.expected);
        EXPECT_EQ(Evaluate(WithOtherSideToMove(p)), -c.expected);
    }
}

// A position and its colour-exchanged mirror image are the same game: the
// side to move must score the same in both. Only the two lone-minor formulas
// may differ by one, as they round in opposite directions.
TEST_F(EvaluationTest, ColourSymmetry) {
    const char* const fens[] = {
        StartFen,
        "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1",
        "rnbqkbnr/pp1ppppp/8/2p5/4P3/8/PPPP1PPP/RNBQKBNR w KQkq c6 0 2",
        "r1bqkbnr/pppp1ppp/2n5/1B2p3/4P3/5N2/PPPP1PPP/RNBQK2R b KQkq - 3 3",
        "rnbqkb1r/ppp2ppp/4pn2/3p4/2PP4/2N5/PP2PPPP/R1BQKBNR w KQkq - 2 4",
        "rnbq1rk1/ppp1ppbp/3p1np1/8/2PPP3/2N2N2/PP3PPP/R1BQKB1R w KQ - 1 6",
        "rnbqk1nr/ppp2ppp/4p3/3pP3/1b1P4/2N5/PPP2PPP/R1BQKBNR b KQkq - 1 4",
        "rnbqkbnr/pp2pppp/2p5/3p4/3PP3/8/PPP2PPP/RNBQKBNR w KQkq - 0 3",
        "rnbqkb1r/1p2pppp/p2p1n2/8/3NP3/2N5/PPP2PPP/R1BQKB1R w KQkq - 0 6",
        "r1bq1rk1/pppp1ppp/2n2n2/2b1p3/2B1P3/2PP1N2/PP3PPP/RNBQ1RK1 w - - 1 6",
        "r1b2rk1/2q1bppp/p2p1n2/np2p3/3PP3/2P2N1P/PPB2PP1/RNBQR1K1 w - - 0 12",
        "2kr3r/ppp2ppp/2n1bq2/2b1p3/4P3/2NP1N2/PPPQBPPP/R4RK1 w - - 4 11",
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
        "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
        "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
        "rn1qkbnr/Bpp2ppp/1p6/3pp3/8/8/PPPPPPPP/RN1QKBNR b KQkq - 0 4",
        "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
        "1K1k4/1P6/8/8/8/8/r7/2R5 w - - 0 1",
        "4k3/8/r7/4PK2/8/8/8/3R4 b - - 0 1",
        "8/8/8/4k3/8/8/4P3/4K3 w - - 0 1",
        "8/5pk1/6p1/R6p/7P/6P1/5PK1/r7 w - - 0 40",
        "8/5k2/3b4/8/3P4/4B3/5K2/8 w - - 0 50",
        "8/8/4k3/3n4/8/2P5/1P3K2/8 b - - 0 45",
        "8/8/8/4k3/8/8/3QK3/7r w - - 0 60",
        "8/8/8/8/8/2k5/8/KBN5 w - - 0 1",
        "8/1P3k2/P7/8/8/8/5pp1/6K1 w - - 0 55",
        "8/8/3k4/8/8/2N5/6p1/4K3 w - - 0 70",
    };
    int nonZero = 0;
    for (const char* fen : fens) {
        const Position p = FromFen(fen);
        const Position mirrored = Mirrored(p);
        for (bool endgame : {false, true}) {
            SCOPED_TRACE(testing::Message() << fen << (endgame ? " in the end game" : " in the middle game"));
            Endgame = endgame;
            const int score = Evaluate(p);
            EXPECT_LE(std::abs(Evaluate(mirrored) - score), endgame ? 1 : 0);
            EXPECT_EQ(Evaluate(WithOtherSideToMove(p)), -score);
            if (score != 0) ++nonZero;
        }
    }
    // The property says little if the positions mostly score 0.
    EXPECT_GT(nonZero, static_cast<int>(std::size(fens)));
}

TEST_F(EvaluationTest, PawnFilesAreRecountedEachCall) {
    // White e2, e4, h2; Black a7, a6, b7.
    const Position p = FromFen("4k3/pp6/p7/8/4P3/8/4P2P/4K3 w - -");
    const std::uint8_t white[10] = {0, 0, 0, 0, 0, 2, 0, 0, 1, 0};
    const std::uint8_t black[10] = {0, 2, 1, 0, 0, 0, 0, 0, 0, 0};
    for (bool endgame : {false, true}) {
        Endgame = endgame;
        const int first = Evaluate(p);
        EXPECT_EQ(Evaluate(p), first);
        EXPECT_EQ(std::memcmp(State->whitePawnFiles, white, 10), 0);
        EXPECT_EQ(std::memcmp(State->blackPawnFiles, black, 10), 0);
    }
    Evaluate(FromFen("4k3/8/8/8/8/8/8/R3K3 w - -"));
    const std::uint8_t none[10] = {};
    EXPECT_EQ(std::memcmp(State->whitePawnFiles, none, 10), 0);
    EXPECT_EQ(std::memcmp(State->blackPawnFiles, none, 10), 0);
}

TEST_F(EvaluationTest, PawnFilesOfCrowdedFiles) {
    // Made-up boards: full files, pawns on the first and last ranks, and
    // counts on neighbouring files that must not spill into each other.
    struct Case {
        const char* fen;
        std::uint8_t white[10];
        std::uint8_t black[10];
    };
    const Case cases[] = {
        {"P6p/P6p/P6p/P6p/P6p/P6p/P6p/P6p w - -", {0, 8, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0, 8, 0}},
        {"PPPPPPPP/8/8/8/8/8/8/pppppppp w - -", {0, 1, 1, 1, 1, 1, 1, 1, 1, 0}, {0, 1, 1, 1, 1, 1, 1, 1, 1, 0}},
        {"1PPPP3/1PPPP3/1PPPP3/1PPPP3/1PPPP3/1PPPP3/1PPPP3/1PPPPppp w - -",
         {0, 0, 8, 8, 8, 8, 0, 0, 0, 0},
         {0, 0, 0, 0, 0, 0, 1, 1, 1, 0}},
        {"k6K/pP6/pP6/pP6/pP6/pP6/pP6/pP6 w - -", {0, 0, 7, 0, 0, 0, 0, 0, 0, 0}, {0, 7, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        std::memset(State->whitePawnFiles, 0xAB, sizeof State->whitePawnFiles);
        std::memset(State->blackPawnFiles, 0xAB, sizeof State->blackPawnFiles);
        Evaluate(FromFen(c.fen));
        EXPECT_EQ(std::memcmp(State->whitePawnFiles, c.white, 10), 0) << c.fen;
        EXPECT_EQ(std::memcmp(State->blackPawnFiles, c.black, 10), 0) << c.fen;
    }
}

TEST_F(EvaluationTest, StoredPawnTermsMatchTheBoard) {
    // Structures that share one colour's pawns, the same pawns behind other
    // pieces, and pawnless boards: what one leaves in the pawn table must
    // not be read for another.
    const char* const fens[] = {
        "4k3/pp6/p7/8/4P3/8/4P2P/4K3 w - -",
        "4k3/pp6/8/8/4P3/8/4P2P/4K3 w - -",
        "4k3/pp6/p7/8/4P3/8/3P3P/4K3 w - -",
        "r3k3/pp6/p7/8/4P3/8/4P2P/4K1N1 b - -",
        "4k3/1p3p2/2p5/3P4/8/8/PP6/4K3 w - -",
        "4k3/4P3/3P4/8/8/8/8/4K3 w - -",
        "4k3/8/8/8/8/8/8/R3K3 w - -",
        "4k3/8/8/3n4/8/8/8/4K3 w - -",
        StartFen,
        "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq -",
        "rnbqkb1r/pppp1ppp/5n2/4p3/4P3/2N5/PPPP1PPP/R1BQKBNR w KQkq -",
    };
    struct Fresh {
        int score;
        std::uint8_t white[10], black[10];
    };
    std::vector<Fresh> fresh;
    for (bool endgame : {false, true}) {
        Endgame = endgame;
        fresh.clear();
        for (const char* fen : fens) {
            ClearPawnTable();
            Fresh f;
            f.score = Evaluate(FromFen(fen));
            std::memcpy(f.white, State->whitePawnFiles, 10);
            std::memcpy(f.black, State->blackPawnFiles, 10);
            fresh.push_back(f);
        }
        // Every position right after every other one, the table never emptied.
        for (std::size_t a = 0; a < std::size(fens); ++a)
            for (std::size_t b = 0; b < std::size(fens); ++b) {
                SCOPED_TRACE(testing::Message() << fens[b] << " after " << fens[a] << (endgame ? ", end game" : ""));
                Evaluate(FromFen(fens[a]));
                EXPECT_EQ(Evaluate(FromFen(fens[b])), fresh[b].score);
                EXPECT_EQ(std::memcmp(State->whitePawnFiles, fresh[b].white, 10), 0);
                EXPECT_EQ(std::memcmp(State->blackPawnFiles, fresh[b].black, 10), 0);
            }
    }
}

TEST_F(EvaluationTest, GamePhase) {
    struct Case {
        const char* name;
        const char* fen;
        bool endgame;
    };
    const Case cases[] = {
        {"start position, 34 each", StartFen, false},
        {"queen and rook 17 against rook, bishop and knight 11", "r1b1k1n1/pppppppp/8/8/8/8/PPPPPPPP/3QK2R w - -",
         true},
        {"White complete, Black 11", "r1b1k1n1/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQ -", true},
        {"queen and knight 15 each", "3qk1n1/8/8/8/8/8/8/3QK1N1 w - -", false},
        {"two knights, bishop and rook 14 each", "1nb1k1nr/8/8/8/8/8/8/1NB1K1NR w - -", false},
        {"two rooks and a knight 13 each", "r3k1nr/8/8/8/8/8/8/R3K1NR w - -", true},
        {"pawns and kings count nothing", "4k3/pppppppp/8/8/8/8/PPPPPPPP/4K3 w - -", true},
        // The tally is a byte: 22 queens count 264, which wraps to 8.
        {"22 White queens against queen and rook", "QQQQQQQQ/QQQQQQQQ/QQQQQQ2/8/qr6/8/8/k6K w - -", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IsEndgame(FromFen(c.fen)), c.endgame);
    }
}

// The placement sums carried from move to move agree with the sums of the
// board after every move the generator offers, castling, en passant and
// promotions included, and the score from carried sums is the score.
void CheckSumsBelow(Position& p, int depth) {
    MoveList list;
    GenerateMoves(p, list);
    const PlacementSums before = ComputePlacementSums(p);
    const PhaseTallies talliesBefore = ComputePhaseTallies(p);
    for (int i = 1; i <= list.count; ++i) {
        const Move m = list.moves[i];
        UndoInfo u;
        const bool illegal = MakeMove(p, m, u);
        const PhaseTallies tallies = TalliesAfterMove(talliesBefore, p, m, u), freshTallies = ComputePhaseTallies(p);
        EXPECT_EQ(tallies.white, freshTallies.white) << MoveToText(p, m);
        EXPECT_EQ(tallies.black, freshTallies.black) << MoveToText(p, m);
        const PlacementSums carried = SumsAfterMove(before, p, m, u);
        const PlacementSums fresh = ComputePlacementSums(p);
        if (carried.middle != fresh.middle || carried.end != fresh.end) {
            ADD_FAILURE() << MoveToText(p, m) << ": carried " << carried.middle << "/" << carried.end << ", board "
                          << fresh.middle << "/" << fresh.end;
        }
        // The capture part of the list holds the moves of the capture
        // generator: captures, en passant and pushes to the last rank.
        if (i <= list.captureCount) {
            const PlacementSums capture = SumsAfterCapture(before, p, m, u);
            EXPECT_TRUE(capture.middle == fresh.middle && capture.end == fresh.end) << MoveToText(p, m);
        }
        for (bool mode : {MiddleGame, EndGame}) {
            Endgame = mode;
            EXPECT_EQ(EvaluateWithSums(p, carried), Evaluate(p));
        }
        if (!illegal && depth > 1) CheckSumsBelow(p, depth - 1);
        UnmakeMove(p, m, u);
    }
}

// The sums and the phase tallies carried over a move (and the sums over a
// capture, as the quiescence search carries them) equal those counted on
// the board after it, through captures, promotions, en passant and castling,
// and through tallies that wrap round on a board crowded with queens.
TEST_F(EvaluationTest, PlacementSumsAndTalliesFollowTheMoves) {
    InitTables();
    {
        Position crowded = FromFen("QQQQQQQQ/QQQQQQQQ/QQQQQQ2/3p4/1P6/8/qqqq4/k3K3 w - - 0 1");
        const PhaseTallies t = ComputePhaseTallies(crowded);
        EXPECT_EQ(t.white, static_cast<std::uint8_t>(22 * 12));
        CheckSumsBelow(crowded, 1);
    }
    std::ifstream file(std::string(TAVRILO_TEST_DATA_ROOT) + "/perft.txt");
    std::string line;
    int positions = 0;
    while (std::getline(file, line)) {
        if (line.empty() || line[0] == '#') continue;
        const std::string fen = line.substr(0, line.find(';'));
        SCOPED_TRACE(fen);
        Position p = FromFen(fen);
        CheckSumsBelow(p, 2);
        ++positions;
    }
    EXPECT_GT(positions, 30);
}

}  // namespace

// The reach tables against a walk over the 0x88 board, for every square and
// sets from sparse to crowded.
TEST(SliderReach, AgreesWithAWalkOfTheBoard) {
    const auto walk = [](std::uint64_t occupied, int bit, std::initializer_list<int> steps) {
        int reached = 0;
        for (const int step : steps)
            for (int s = (SquareOfBit(bit) + step) & 0xFF; OnBoard(s); s = (s + step) & 0xFF) {
                ++reached;
                if ((occupied >> BitOfSquare(s) & 1) != 0) break;
            }
        return reached;
    };
    std::uint64_t seed = 12345;
    const auto next = [&seed] {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        return seed;
    };
    for (int round = 0; round < 400; ++round) {
        // Each square occupied with a chance of 1/2, 1/4 or 1/8 in turn.
        std::uint64_t occupied = next();
        for (int k = 0; k < round % 3; ++k) occupied &= next();
        if (round == 0) occupied = 0;
        if (round == 1) occupied = ~0ull;
        for (int bit = 0; bit < 64; ++bit) {
            SCOPED_TRACE(testing::Message() << "set " << std::hex << occupied << std::dec << ", bit " << bit);
            // Whether the slider's own square is in the set makes no difference.
            for (const std::uint64_t set : {occupied | 1ull << bit, occupied & ~(1ull << bit)}) {
                EXPECT_EQ(RankReach(set, bit), walk(set, bit, {1, -1}));
                EXPECT_EQ(FileReach(set, bit), walk(set, bit, {16, -16}));
                EXPECT_EQ(BishopReach(set, bit), walk(set, bit, {17, -17, 15, -15}));
            }
        }
    }
}
