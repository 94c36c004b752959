// SPDX-License-Identifier: GPL-3.0-or-later
// Polyglot keys against the format's published ones.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "board/Board.h"
#include "board/Fen.h"
#include "board/MakeMove.h"
#include "board/MoveGen.h"
#include "board/MoveText.h"
#include "book/PolyglotKey.h"

namespace {

// The start position after the moves, given in coordinate text.
Position AfterMoves(const std::string& moves) {
    InitTables();
    Position p = StartPosition();
    std::istringstream words(moves);
    std::string text;
    while (words >> text) {
        MoveList list;
        GenerateMoves(p, list);
        int i = 1;
        while (i <= list.count && MoveToText(p, list.moves[i]) != text) ++i;
        if (i > list.count) ADD_FAILURE() << "no move " << text;
        UndoInfo u;
        MakeMove(p, list.moves[i], u);
    }
    return p;
}

Position FromFen(const char* fen) {
    InitTables();
    Position p = StartPosition();
    ReadFEN(p, fen);
    return p;
}

TEST(Polyglot, PublishedKeysAfterMoves) {
    struct Case {
        const char* moves;
        std::uint64_t key;
    };
    const Case cases[] = {
        {"", 0x463b96181691fc9cull},
        {"e2e4", 0x823c9b50fd114196ull},
        {"e2e4 d7d5", 0x0756b94461c50fb0ull},
        {"e2e4 d7d5 e4e5", 0x662fafb965db29d4ull},
        {"e2e4 d7d5 e4e5 f7f5", 0x22a48b5a8e47ff78ull},
        {"e2e4 d7d5 e4e5 f7f5 e1e2", 0x652a607ca3f242c1ull},
        {"e2e4 d7d5 e4e5 f7f5 e1e2 e8f7", 0x00fdd303c946bdd9ull},
        {"a2a4 b7b5 h2h4 b5b4 c2c4", 0x3c8123ea7b067637ull},
        {"a2a4 b7b5 h2h4 b5b4 c2c4 b4c3 a1a3", 0x5c3f9b829b279560ull},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.moves);
        EXPECT_EQ(PolyglotKey(AfterMoves(c.moves)), c.key);
    }
}

// A FEN names an en-passant square after every double step; the key counts
// its file only where a pawn of the side to move stands ready to take.
TEST(Polyglot, PublishedKeysFromFen) {
    struct Case {
        const char* fen;
        std::uint64_t key;
    };
    const Case cases[] = {
        {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1", 0x823c9b50fd114196ull},
        {"rnbqkbnr/ppp1pppp/8/3p4/4P3/8/PPPP1PPP/RNBQKBNR w KQkq d6 0 2", 0x0756b94461c50fb0ull},
        {"rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3", 0x22a48b5a8e47ff78ull},
        {"rnbq1bnr/ppp1pkpp/8/3pPp2/8/8/PPPPKPPP/RNBQ1BNR w - - 0 4", 0x00fdd303c946bdd9ull},
        {"rnbqkbnr/p1pppppp/8/8/PpP4P/8/1P1PPPP1/RNBQKBNR b KQkq c3 0 3", 0x3c8123ea7b067637ull},
        {"rnbqkbnr/p1pppppp/8/8/P6P/R1p5/1P1PPPP1/1NBQKBNR b Kkq - 0 4", 0x5c3f9b829b279560ull},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fen);
        EXPECT_EQ(PolyglotKey(FromFen(c.fen)), c.key);
    }

    // The key does not lean on the record's own rule that keeps such a
    // square only where it can be used.
    Position p = FromFen("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1");
    p.epSquare = MakeSquare(4, 2);
    EXPECT_EQ(PolyglotKey(p), 0x823c9b50fd114196ull);
}

// The en-passant file is hashed only where a pawn of the side to move
// stands beside the pawn that has just stepped, on either side of it. The
// keys are the book keys of Debian's polyglot for the position before the
// last move of each game of tests/data/book/en-passant.pgn:
//   /usr/games/polyglot make-book -pgn en-passant.pgn -bin en-passant.bin -min-game 1
// (an entry is 16 bytes, the key the first 8, big-endian).
TEST(Polyglot, EnPassantFileWithACapturerOnEitherSide) {
    struct Case {
        const char* what;
        const char* moves;
        int epFile, epRank;  // the square behind the pawn that stepped
        std::uint64_t key;
    };
    const Case cases[] = {
        {"a black pawn on the right, f4", "a2a3 f7f5 a3a4 f5f4 e2e4", 4, 2, 0xc07f7acd5b0a8b5full},
        {"a black pawn on the left, d4", "a2a3 d7d5 a3a4 d5d4 e2e4", 4, 2, 0xb915ceb265933719ull},
        {"a white pawn on the right, e5", "e2e4 a7a6 e4e5 d7d5", 3, 5, 0xa8418099be4341a9ull},
        {"a black pawn two files away, g4", "a2a3 g7g5 a3a4 g5g4 e2e4", 4, 2, 0x95865f4a2a9e6eb4ull},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Position p = AfterMoves(c.moves);
        EXPECT_EQ(PolyglotKey(p), c.key);
        // The same with the square named whether or not it can be used.
        p.epSquare = MakeSquare(c.epFile, c.epRank);
        EXPECT_EQ(PolyglotKey(p), c.key);
    }
}

}  // namespace
