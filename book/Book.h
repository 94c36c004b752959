// SPDX-License-Identifier: GPL-3.0-or-later
// Polyglot opening books: reading and checking a book file, finding a
// position's entries, turning their moves into the engine's and choosing one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "board/Board.h"

// One entry of a book, its fields as the file holds them (big-endian there).
struct BookEntry {
    std::uint64_t key;
    std::uint16_t move;  // to-square in bits 0..5, from-square in 6..11, promotion in 12..14
    std::uint16_t weight;
    std::uint32_t learn;
};
static_assert(sizeof(BookEntry) == 16, "a book entry is the 16 bytes of the file");

// A book read into memory: its entries in the file's order, sorted by key.
struct OpeningBook {
    std::vector<BookEntry> entries;
};

// Reads the book at path into book: a regular file of whole 16-byte entries
// with their keys in ascending order. Returns "" when book holds it, else
// what is wrong (missing, a directory or another kind of file, unreadable,
// empty, a size that is no multiple of 16, unsorted keys, too large for
// memory), book then empty.
std::string LoadBook(OpeningBook& book, const std::string& path);

// The entries filed under key: the index of the first and how many.
struct BookRange {
    std::size_t first;
    std::size_t count;
};
BookRange FindBookKey(const OpeningBook& book, std::uint64_t key);

// The engine's move for a book move word in p, or 0 when the word names no
// legal move of p. Castling, written as the king taking its own rook, is
// the king's two-square move; a promotion counts only to a queen.
Move DecodeBookMove(const Position& p, std::uint16_t word);

// A move the book offers, with its weight.
struct BookMove {
    Move move;
    std::uint32_t weight;
};

// The moves the book offers in a position: each legal move once, in the
// order of its first entry, with the weights of its entries added up (at
// most 65535, the most one entry can hold). Moves of weight 0 are left out.
struct BookMoveList {
    int count;
    BookMove moves[256];
};
void ListBookMoves(const OpeningBook& book, const Position& p, BookMoveList& list);

// One move of a list of count >= 1: the heaviest (the first of equals) when
// heaviest is set, else one at random with a chance in proportion to its
// weight, drawn with NextRandom.
BookMove ChooseBookMove(const BookMoveList& list, bool heaviest);
