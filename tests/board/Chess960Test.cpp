// SPDX-License-Identifier: GPL-3.0-or-later
// Chess960: the castling field in its three forms and the rights it drops,
// castling with the rook on any file made and taken back, its text, and
// keys that tell the castling rooks apart.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "board/Board.h"
#include "board/Fen.h"
#include "board/Keys.h"
#include "board/MakeMove.h"
#include "board/MoveGen.h"
#include "board/MoveText.h"

namespace {

Square Sq(const char* text) { return MakeSquare(text[0] - 'a', text[1] - '1'); }

class Chess960Test : public testing::Test {
protected:
    static void SetUpTestSuite() {
        RandomSeed = 1;
        InitZobrist();
    }
    void SetUp() override { InitTables(); }

    static Position FromFen(const std::string& fen, bool kingTakesRook = false) {
        Position p = StartPosition();
        p.kingTakesRook = kingTakesRook ? 1 : 0;
        ReadFEN(p, fen);
        return p;
    }

    // The generated move whose text (king takes rook) is text; 0 for none.
    static Move Find(const Position& p, const std::string& text) {
        MoveList list;
        GenerateMoves(p, list);
        for (int i = 1; i <= list.count; ++i)
            if (MoveToText(p, list.moves[i]) == text) return list.moves[i];
        return 0;
    }
};

// Each right is read with its rook, in every form of the field; a right the
// placement cannot have is dropped; rights of king and rooks on their
// standard squares read as standard chess, whatever the form.
TEST_F(Chess960Test, CastlingFieldForms) {
    struct Case {
        const char* what;
        const char* fen;
        int castling;
        const char* rooks[4];  // by right: white queen side, king side, black queen side, king side; "" unused
    };
    const Case cases[] = {
        {"Shredder-FEN", "bbqnnrkr/pppppppp/8/8/8/8/PPPPPPPP/BBQNNRKR w HFhf - 0 1", 31, {"f1", "h1", "f8", "h8"}},
        {"X-FEN KQkq: the outermost rooks",
         "bbqnnrkr/pppppppp/8/8/8/8/PPPPPPPP/BBQNNRKR w KQkq - 0 1",
         31,
         {"f1", "h1", "f8", "h8"}},
        {"X-FEN file letters for the inner rooks",
         "1rr1k3/8/8/8/8/8/8/1RR1K3 w Cc - 0 1",
         16 | 1 | 4,
         {"c1", "", "c8", ""}},
        {"X-FEN Q with two rooks on the queen side",
         "1rr1k3/8/8/8/8/8/8/1RR1K3 w Qq - 0 1",
         16 | 1 | 4,
         {"b1", "", "b8", ""}},
        {"king beside the rook", "2rk3r/8/8/8/8/8/8/2RK3R w HChc - 0 1", 31, {"c1", "h1", "c8", "h8"}},
        {"standard chess in KQkq", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 15, {}},
        {"standard chess in Shredder-FEN", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w HAha - 0 1", 15, {}},
        {"one colour standard, the other not", "1r2k2r/8/8/8/8/8/8/4K2R w Kb - 0 1", 16 | 2 | 4, {"", "h1", "b8", ""}},
        {"a file without a rook",
         "bbqnnrkr/pppppppp/8/8/8/8/PPPPPPPP/BBQNNRKR w GFgf - 0 1",
         16 | 1 | 4,
         {"f1", "", "f8", ""}},
        {"the king's own file", "4k3/8/8/8/8/8/8/4K1R1 w EG - 0 1", 16 | 2, {"", "g1", "", ""}},
        {"no rook on the king's side", "4k3/8/8/8/8/8/8/R3K3 w K - 0 1", 0, {}},
        {"a rook of the other colour", "4k3/8/8/8/8/8/8/r3K1R1 w AG - 0 1", 16 | 2, {"", "g1", "", ""}},
        {"the king off its first rank", "r3k2r/8/8/8/8/8/4K3/R6R w HAha - 0 1", 12, {}},
        {"a black king off its first rank", "1r4r1/4k3/8/8/8/8/8/1R2K1R1 w GBgb - 0 1", 16 | 3, {"b1", "g1", "", ""}},
        {"no castling field: the standard squares decide", "1r2k1r1/8/8/8/8/8/8/R3K2R w", 3, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Position p = FromFen(c.fen);
        EXPECT_EQ(p.castling, c.castling);
        EXPECT_TRUE(PositionIsConsistent(p));
        for (int i = 0; i < 4; ++i) {
            const bool held = (c.castling & Chess960Castling) != 0 && (c.castling >> i & 1) != 0;
            if (held) {
                EXPECT_EQ(p.castlingRooks[i], Sq(c.rooks[i])) << "right " << i;
            }
            if ((c.castling & Chess960Castling) == 0) {
                EXPECT_EQ(p.castlingRooks[i], StandardCastlingRooks[i]);
            }
        }
    }
}

// Castling puts king and rook on g1/f1 or c1/d1 (g8/f8, c8/d8) from any
// start, ends both rights of its colour, gives the key of the board it
// leaves, and is taken back exactly; written as the king taking its rook
// with kingTakesRook, as the king's move to its target without.
TEST_F(Chess960Test, CastlingMovesKingAndRook) {
    struct Case {
        const char* what;
        const char* fen;
        const char* move;      // king takes rook
        const char* kingStep;  // the text without kingTakesRook
        const char* after;     // the placement after the move
        int rightsAfter;
    };
    const Case cases[] = {
        {"long castling, king b1 one step", "rk5r/pppppppp/8/8/8/8/PPPPPPPP/RK5R w HAha - 0 1", "b1a1", "b1c1",
         "rk5r/pppppppp/8/8/8/8/PPPPPPPP/2KR3R b ha - 1 1", 16 | 4 | 8},
        {"short castling, the king stays on g1", "r5kr/pppppppp/8/8/8/8/PPPPPPPP/R5KR w HAha - 0 1", "g1h1", "g1g1",
         "r5kr/pppppppp/8/8/8/8/PPPPPPPP/R4RK1 b ha - 1 1", 16 | 4 | 8},
        {"long castling swaps king d1 and rook c1", "2rk3r/pppppppp/8/8/8/8/PPPPPPPP/2RK3R w HChc - 0 1", "d1c1",
         "d1c1", "2rk3r/pppppppp/8/8/8/8/PPPPPPPP/2KR3R b hc - 1 1", 16 | 4 | 8},
        {"short castling swaps king f1 and rook g1", "r4kr1/pppppppp/8/8/8/8/PPPPPPPP/R4KR1 w GAga - 0 1", "f1g1",
         "f1g1", "r4kr1/pppppppp/8/8/8/8/PPPPPPPP/R4RK1 b ga - 1 1", 16 | 4 | 8},
        {"the rook on f1 stays", "3rkr2/pppppppp/8/8/8/8/PPPPPPPP/3RKR2 w FDfd - 0 1", "e1f1", "e1g1",
         "3rkr2/pppppppp/8/8/8/8/PPPPPPPP/3R1RK1 b fd - 1 1", 16 | 4 | 8},
        {"Black, long castling past the rook's target", "1r4kr/pppppppp/8/8/8/8/PPPPPPPP/1R4KR b HBhb - 0 1", "g8b8",
         "g8c8", "2kr3r/pppppppp/8/8/8/8/PPPPPPPP/1R4KR w HB - 1 2", 16 | 1 | 2},
        {"the last right goes: a standard position after", "4k3/8/8/8/8/8/8/1R4K1 w B - 0 1", "g1b1", "g1c1",
         "4k3/8/8/8/8/8/8/2KR4 b - - 1 1", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Position p = FromFen(c.fen, true);
        const Position before = p;
        const Move m = Find(p, c.move);
        ASSERT_NE(m, 0u);
        Position plain = p;
        plain.kingTakesRook = 0;
        EXPECT_EQ(MoveToText(plain, m), c.kingStep);

        KeyWords key;
        ComputeHashKey(p, key.w[0], key.w[1], key.w[2]);
        UndoInfo u;
        EXPECT_FALSE(MakeMove(p, m, u));
        Position expected = FromFen(c.after, true);
        EXPECT_EQ(std::memcmp(p.board, expected.board, sizeof p.board), 0);
        EXPECT_EQ(p.castling, c.rightsAfter);
        EXPECT_EQ(p.whiteKing, expected.whiteKing);
        EXPECT_EQ(p.blackKing, expected.blackKing);
        EXPECT_EQ(UndoCaptured(u), 0);
        EXPECT_TRUE(PositionIsConsistent(p));
        const KeyWords carried = KeyAfterMove(key, p, m, u);
        KeyWords fresh;
        ComputeHashKey(p, fresh.w[0], fresh.w[1], fresh.w[2]);
        EXPECT_EQ(std::memcmp(carried.w, fresh.w, sizeof fresh.w), 0);

        UnmakeMove(p, m, u);
        EXPECT_EQ(std::memcmp(&before, &p, sizeof p), 0);
    }
}

// Castling is legal only when every square on either piece's way is free
// but for the two, and the king is attacked on none of its squares, its
// target after the rook has moved included (the rook may have shielded it).
TEST_F(Chess960Test, CastlingIsLegalOnlyWhereTheRulesSay) {
    struct Case {
        const char* what;
        const char* fen;
        const char* move;
        bool legal;
    };
    const Case cases[] = {
        {"nothing in the way", "4k3/8/8/8/8/8/8/1K5R w H - 0 1", "b1h1", true},
        {"a piece on the king's way", "4k3/8/8/8/8/8/8/1K1n3R w H - 0 1", "b1h1", false},
        {"a square on the king's way attacked", "3rk3/8/8/8/8/8/8/1K5R w H - 0 1", "b1h1", false},
        {"the king's target attacked", "6r1/4k3/8/8/8/8/8/1K5R w H - 0 1", "b1h1", false},
        {"in check", "4k3/8/8/8/8/8/2b5/1K5R w H - 0 1", "b1h1", false},
        {"the king stays, the rook steps to d1", "4k3/8/8/8/8/8/8/R1K5 w A - 0 1", "c1a1", true},
        {"the rook's target taken", "4k3/8/8/8/8/8/8/R1KN4 w A - 0 1", "c1a1", false},
        {"the other rook on the rook's target", "4k3/8/8/8/8/8/8/5RKR w HF - 0 1", "g1h1", false},
        {"the rook shields the king from a rook on a1", "4k3/8/8/8/8/8/8/rRK5 w B - 0 1", "c1b1", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Position p = FromFen(c.fen, true);
        const Move m = Find(p, c.move);
        bool legal = false;
        if (m != 0) {
            UndoInfo u;
            legal = !MakeMove(p, m, u);
            UnmakeMove(p, m, u);
        }
        EXPECT_EQ(legal, c.legal);
    }
}

// Two placements alike but for the rook a right castles with have
// different keys.
TEST_F(Chess960Test, KeysCarryTheCastlingRooks) {
    auto key = [](const Position& p) {
        KeyWords k;
        ComputeHashKey(p, k.w[0], k.w[1], k.w[2]);
        return std::vector<std::uint32_t>{k.w[0], k.w[1], k.w[2]};
    };
    const Position outer = FromFen("1rr1k3/8/8/8/8/8/8/1RR1K3 w Bb - 0 1");
    const Position inner = FromFen("1rr1k3/8/8/8/8/8/8/1RR1K3 w Cc - 0 1");
    ASSERT_EQ(outer.castling, inner.castling);
    EXPECT_NE(key(outer), key(inner));
}

}  // namespace
