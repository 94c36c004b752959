// SPDX-License-Identifier: GPL-3.0-or-later
#include "book/Book.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <stdexcept>
#include <system_error>

#include "board/Keys.h"
#include "board/MakeMove.h"
#include "board/MoveGen.h"
#include "book/PolyglotKey.h"

namespace {

constexpr std::size_t EntryBytes = 16;

// An entry from its 16 bytes, each field big-endian.
BookEntry EntryOfBytes(const unsigned char* b) {
    auto field = [b](int at, int bytes) {
        std::uint64_t v = 0;
        for (int i = 0; i < bytes; ++i) v = (v << 8) | b[at + i];
        return v;
    };
    return {field(0, 8), static_cast<std::uint16_t>(field(8, 2)), static_cast<std::uint16_t>(field(10, 2)),
            static_cast<std::uint32_t>(field(12, 4))};
}

// What is wrong with a file of this many bytes, or "".
std::string SizeProblem(std::uintmax_t size) {
    if (size == 0) return "the file is empty";
    if (size % EntryBytes != 0) return "its size, " + std::to_string(size) + " bytes, is not a multiple of 16";
    return {};
}

// Where the keys first step down, or "" when they never do.
std::string OrderProblem(const std::vector<BookEntry>& entries) {
    for (std::size_t i = 1; i < entries.size(); ++i)
        if (entries[i].key < entries[i - 1].key)
            return "its keys are not in ascending order (entry " + std::to_string(i + 1) + ")";
    return {};
}

// DecodeBookMove with the moves of p already generated.
Move DecodeWithMoves(const Position& p, const MoveList& moves, std::uint16_t word) {
    int from = SquareOfBit((word >> 6) & 63);
    int to = SquareOfBit(word & 63);
    const int promotion = (word >> 12) & 7;
    const int side = p.sideToMove == 1 ? 1 : -1;
    const int piece = p.board[from];

    // The format writes castling as the king on its home square taking the
    // rook in the corner; the engine moves the king two squares.
    const int home = side == 1 ? 4 : 116;
    if (piece == side * WhiteKing && from == home && (to == home + 3 || to == home - 4))
        to = to > from ? from + 2 : from - 2;

    // The engine's promotion is always to a queen (4 in the format); a pawn
    // reaching the last rank without one, or another move with one, is not
    // a move of the game.
    const bool promotes = piece == side * WhitePawn && (to >> 4) == (side == 1 ? 7 : 0);
    if (promotes ? promotion != 4 : promotion != 0) return 0;

    const Move m = MakeMoveWord(from, to);
    for (int i = 1; i <= moves.count; ++i) {
        if (moves.moves[i] != m) continue;
        Position after = p;
        UndoInfo u;
        return MakeMove(after, m, u) ? 0 : m;
    }
    return 0;
}

}  // namespace

std::string LoadBook(OpeningBook& book, const std::string& path) {
    // The memory of a book held before goes back now, not after the new one
    // is read.
    book = {};
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    if (status.type() == std::filesystem::file_type::not_found) return "the file does not exist";
    if (error) return "the file cannot be read (" + error.message() + ")";
    if (status.type() == std::filesystem::file_type::directory) return "it is a directory";
    // A pipe or a device could block or never end.
    if (status.type() != std::filesystem::file_type::regular) return "it is not a regular file";
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error) return "the file cannot be read (" + error.message() + ")";
    std::string problem = SizeProblem(size);
    if (!problem.empty()) return problem;

    std::vector<BookEntry> entries;
    try {
        entries.resize(static_cast<std::size_t>(size / EntryBytes));
    } catch (const std::bad_alloc&) {
        return "there is not enough memory for it";
    } catch (const std::length_error&) {
        return "there is not enough memory for it";
    }
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return "the file cannot be opened";
    // The entries are read in place as raw bytes, then decoded one by one.
    const std::size_t read = std::fread(entries.data(), EntryBytes, entries.size(), file);
    std::fclose(file);
    if (read != entries.size()) return "the file cannot be read to its end";
    for (BookEntry& e : entries) {
        unsigned char bytes[EntryBytes];
        std::memcpy(bytes, &e, EntryBytes);
        e = EntryOfBytes(bytes);
    }
    problem = OrderProblem(entries);
    if (problem.empty()) book.entries = std::move(entries);
    return problem;
}

BookRange FindBookKey(const OpeningBook& book, std::uint64_t key) {
    const auto byKey = [](const BookEntry& e, std::uint64_t k) { return e.key < k; };
    const auto first = std::lower_bound(book.entries.begin(), book.entries.end(), key, byKey);
    auto last = first;
    while (last != book.entries.end() && last->key == key) ++last;
    return {static_cast<std::size_t>(first - book.entries.begin()), static_cast<std::size_t>(last - first)};
}

Move DecodeBookMove(const Position& p, std::uint16_t word) {
    MoveList moves;
    GenerateMoves(p, moves);
    return DecodeWithMoves(p, moves, word);
}

void ListBookMoves(const OpeningBook& book, const Position& p, BookMoveList& list) {
    list.count = 0;
    const BookRange range = FindBookKey(book, PolyglotKey(p));
    if (range.count == 0) return;
    MoveList moves;
    GenerateMoves(p, moves);
    for (std::size_t i = range.first; i < range.first + range.count; ++i) {
        const BookEntry& e = book.entries[i];
        if (e.weight == 0) continue;
        const Move m = DecodeWithMoves(p, moves, e.move);
        if (m == 0) continue;
        int k = 0;
        while (k < list.count && list.moves[k].move != m) ++k;
        // Only generated moves get here, so there is room for each.
        if (k == list.count) list.moves[list.count++] = {m, 0};
        list.moves[k].weight = std::min<std::uint32_t>(list.moves[k].weight + e.weight, 65535);
    }
}

BookMove ChooseBookMove(const BookMoveList& list, bool heaviest) {
    if (heaviest) {
        BookMove best = list.moves[0];
        for (int i = 1; i < list.count; ++i)
            if (list.moves[i].weight > best.weight) best = list.moves[i];
        return best;
    }
    std::uint32_t total = 0;
    for (int i = 0; i < list.count; ++i) total += list.moves[i].weight;
    std::uint32_t draw = NextRandom(total);
    for (int i = 0; i < list.count; ++i) {
        if (draw < list.moves[i].weight) return list.moves[i];
        draw -= list.moves[i].weight;
    }
    return list.moves[list.count - 1];
}
