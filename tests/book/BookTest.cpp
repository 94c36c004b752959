// SPDX-License-Identifier: GPL-3.0-or-later
// Book moves turned into the engine's, the entries of a key, and the moves a
// position is offered.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "board/Board.h"
#include "board/Fen.h"
#include "board/MoveGen.h"
#include "board/MoveText.h"
#include "book/Book.h"
#include "book/PolyglotKey.h"

namespace {

// Checks three steps of book use on positions read from FEN and small books built in memory:
// decoding a move word, finding the range of entries under a key, and listing the playable moves
// with their weights. Each test makes its own position and entries, so none depends on another.
// Engine moves are compared as text, with an empty string standing for no move.
Position FromFen(const char* fen) {
    InitTables();
    Position p = StartPosition();
    ReadFEN(p, fen);
    return p;
}

// A book move word from coordinate text and the format's promotion piece
// (knight 1 .. queen 4).
std::uint16_t Word(const char* text, int promotion = 0) {
    // Squares are numbered 0 to 63 here, file plus eight times rank, not as the engine's 16-wide
    // squares. For b7b8 with promotion 4, from is 1 + 48 = 49 and to is 57, so the word is 16384 +
    // 3136 + 57 = 19577.
    const int from = (text[0] - 'a') + 8 * (text[1] - '1');
    const int to = (text[2] - 'a') + 8 * (text[3] - '1');
    return static_cast<std::uint16_t>(promotion << 12 | from << 6 | to);
}

TEST(Book, MovesBecomeTheEnginesOrNone) {
    struct Case {
        const char* name;
        const char* fen;
        const char* move;
        int promotion;
        const char* expected;  // "" for no move
    };
    const char* castles = "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1";
    const char* blackCastles = "r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1";
    // The word e1h1 means castling only when a king stands on e1; with a rook there it is a plain
    // move, so decoding has to look at the board. The promotion cases accept a queen alone, and
    // only on a pawn move that reaches the last rank.
    const Case cases[] = {
        {"king takes rook: short castling", castles, "e1h1", 0, "e1g1"},
        {"king takes rook: long castling", castles, "e1a1", 0, "e1c1"},
        {"Black short castling", blackCastles, "e8h8", 0, "e8g8"},
        {"Black long castling", blackCastles, "e8a8", 0, "e8c8"},
        {"no right to castle", "r3k2r/8/8/8/8/8/8/R3K2R w - - 0 1", "e1h1", 0, ""},
        {"castling through an attacked square", "r3k2r/8/8/8/8/8/5r2/R3K2R w KQkq - 0 1", "e1h1", 0, ""},
        {"a rook on e1 moving to h1", "4k3/8/8/8/8/8/8/K3R3 w - - 0 1", "e1h1", 0, "e1h1"},
        {"promotion to a queen", "4k3/1P6/8/8/8/8/8/4K3 w - - 0 1", "b7b8", 4, "b7b8q"},
        {"Black promotion to a queen", "4k3/8/8/8/8/8/1p6/4K3 b - - 0 1", "b2b1", 4, "b2b1q"},
        {"promotion to a knight", "4k3/1P6/8/8/8/8/8/4K3 w - - 0 1", "b7b8", 1, ""},
        {"promotion to a rook", "4k3/1P6/8/8/8/8/8/4K3 w - - 0 1", "b7b8", 3, ""},
        {"promotion piece beyond the queen", "4k3/1P6/8/8/8/8/8/4K3 w - - 0 1", "b7b8", 5, ""},
        {"last rank without a piece", "4k3/1P6/8/8/8/8/8/4K3 w - - 0 1", "b7b8", 0, ""},
        {"a piece on a move that promotes nothing", "4k3/1P6/8/8/8/8/8/4K3 w - - 0 1", "e1e2", 4, ""},
        {"en passant", "4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5d6", 0, "e5d6"},
        {"a pinned knight", "4k3/4r3/8/8/8/8/4N3/4K3 w - - 0 1", "e2c3", 0, ""},
        {"the king beside the pin", "4k3/4r3/8/8/8/8/4N3/4K3 w - - 0 1", "e1d1", 0, "e1d1"},
        {"a king stepping into check", "4k3/4r3/8/8/8/8/8/3K4 w - - 0 1", "d1e1", 0, ""},
        {"the other side's pawn", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "e7e5", 0, ""},
        {"an empty from-square", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "e3e4", 0, ""},
        {"a pawn three squares on", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "e2e5", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Position p = FromFen(c.fen);
        const Move m = DecodeBookMove(p, Word(c.move, c.promotion));
        EXPECT_EQ(MoveToText(p, m), c.expected);
    }
}

TEST(Book, FindsEveryEntryOfAKey) {
    OpeningBook book;
    // Keys go in ascending order with duplicates side by side, so the entries of one key form a
    // single run.
    for (std::uint64_t key : std::initializer_list<std::uint64_t>{1, 1, 3, 3, 3, 7, 9})
        book.entries.push_back({key, 0, 1, 0});
    struct Case {
        std::uint64_t key;
        std::size_t first, count;
    };
    // An absent key gives a count of 0 and the index where it would be inserted: 2 falls before
    // the first 3 at index 2, and 10 gives 7, the number of entries.
    const Case cases[] = {{0, 0, 0}, {1, 0, 2}, {2, 2, 0}, {3, 2, 3}, {7, 5, 1}, {9, 6, 1}, {10, 7, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        const BookRange r = FindBookKey(book, c.key);
        EXPECT_EQ(r.count, c.count);
        EXPECT_EQ(r.first, c.first);
    }
    EXPECT_EQ(FindBookKey(OpeningBook{}, 1).count, 0u);
}

// Entries of other positions, of weight 0 and of moves that cannot be played
// are left out; two entries of one move (castling written both ways) add
// up, to the most an entry can weigh.
TEST(Book, OffersEachLegalMoveOnceWithItsWeight) {
    const Position p = FromFen("r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R w KQkq - 0 1");
    const std::uint64_t key = PolyglotKey(p);
    OpeningBook book;
    // The neighbours key - 1 and key + 1 catch a range that runs one entry too far. The illegal
    // e2e5 carries a large weight, so it would stand out if offered.
    book.entries = {
        {key - 1, Word("a2a3"), 9, 0}, {key, Word("e1h1"), 40000, 0}, {key, Word("a2a4"), 0, 0},
        {key, Word("e2e5"), 60000, 0}, {key, Word("h2h3"), 7, 0},     {key, Word("e1g1"), 40000, 0},
        {key, Word("e1a1"), 3, 0},     {key + 1, Word("b2b3"), 9, 0},
    };
    BookMoveList list;
    ListBookMoves(book, p, list);
    std::vector<std::string> offered;
    // This list counts from 0, unlike MoveList, whose moves start at index 1.
    for (int i = 0; i < list.count; ++i)
        offered.push_back(MoveToText(p, list.moves[i].move) + " " + std::to_string(list.moves[i].weight));
    // The two castling entries sum to 80000, which is held at 65535, the largest 16-bit value. The
    // order is checked too: the merged move stands before h2h3, although its second entry comes
    // after it.
    EXPECT_EQ(offered, (std::vector<std::string>{"e1g1 65535", "h2h3 7", "e1c1 3"}));

    // The heaviest, the first of equal weights.
    list.moves[1].weight = 65535;
    // Now h2h3 at index 1 ties with castling at index 0, so a choice that let an equal weight
    // replace the earlier one would return h2h3.
    EXPECT_EQ(MoveToText(p, ChooseBookMove(list, true).move), "e1g1");
}

}  // namespace
