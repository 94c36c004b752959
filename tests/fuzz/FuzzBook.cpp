// SPDX-License-Identifier: GPL-3.0-or-later
// Book files of arbitrary bytes. Loading either gives a book or names a
// problem; then the bytes are filed under the keys of a few positions, so
// that their move words meet real boards, and every move the book offers
// there must be a legal move of the position.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "board/Board.h"
#include "board/Fen.h"
#include "board/Keys.h"
#include "board/MakeMove.h"
#include "board/MoveGen.h"
#include "book/Book.h"
#include "book/PolyglotKey.h"
#include "tests/fuzz/FuzzChecks.h"

namespace {

// Castling both ways for both sides, promotions, en passant, a pin and a
// check.
const char* const Fens[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R w KQkq - 0 1",
    "r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R b KQkq - 0 1",
    "1n2k3/1P4P1/8/8/8/8/1p4p1/1N2K3 w - - 0 1",
    "1n2k3/1P4P1/8/8/8/8/1p4p1/1N2K3 b - - 0 1",
    "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3",
    "4k3/4r3/8/8/1b6/8/3N4/4K3 w - - 0 1",
};
constexpr int PositionCount = sizeof Fens / sizeof Fens[0];

Position Positions[PositionCount];
std::uint64_t Keys[PositionCount];

void WriteBytes(const std::string& path, const std::string& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    Require(file != nullptr);
    Require(std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size());
    std::fclose(file);
}

void CheckOffers(const OpeningBook& book) {
    for (int i = 0; i < PositionCount; ++i) {
        Position& p = Positions[i];
        BookMoveList list;
        ListBookMoves(book, p, list);
        MoveList moves;
        GenerateMoves(p, moves);
        Require(list.count <= moves.count);
        for (int k = 0; k < list.count; ++k) {
            const BookMove& offer = list.moves[k];
            Require(offer.weight >= 1 && offer.weight <= 65535);
            bool generated = false;
            for (int j = 1; j <= moves.count; ++j) generated = generated || moves.moves[j] == offer.move;
            Require(generated);
            const Position before = p;
            UndoInfo u;
            Require(!MakeMove(p, offer.move, u));
            UnmakeMove(p, offer.move, u);
            Require(std::memcmp(&before, &p, sizeof p) == 0);
        }
        if (list.count > 0) {
            const Move heaviest = ChooseBookMove(list, true).move, drawn = ChooseBookMove(list, false).move;
            bool listed[2] = {false, false};
            for (int k = 0; k < list.count; ++k) {
                listed[0] = listed[0] || list.moves[k].move == heaviest;
                listed[1] = listed[1] || list.moves[k].move == drawn;
            }
            Require(listed[0] && listed[1]);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static std::string path;
    if (path.empty()) {
        path = "/tmp/tavrilo_fuzz_book_" + std::to_string(getpid()) + ".bin";
        std::atexit([] { std::remove(path.c_str()); });
        InitTables();
        for (int i = 0; i < PositionCount; ++i) {
            Positions[i] = StartPosition();
            ReadFEN(Positions[i], Fens[i]);
            Keys[i] = PolyglotKey(Positions[i]);
        }
        RandomSeed = 1;
    }
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    OpeningBook book;
    WriteBytes(path, bytes);
    const std::string problem = LoadBook(book, path);
    Require(problem.empty() != book.entries.empty());
    Require(!problem.empty() || book.entries.size() * 16 == size);
    CheckOffers(book);

    // The same entries under the positions' keys, picked by each entry's own
    // first byte, in key order.
    std::vector<std::string> entries;
    for (std::size_t i = 0; i + 16 <= size; i += 16) {
        std::string entry = bytes.substr(i, 16);
        const std::uint64_t key = Keys[static_cast<unsigned char>(entry[0]) % PositionCount];
        for (int b = 0; b < 8; ++b)
            entry[static_cast<std::size_t>(b)] = static_cast<char>((key >> (56 - 8 * b)) & 0xFF);
        entries.push_back(entry);
    }
    if (entries.empty()) return 0;
    std::stable_sort(entries.begin(), entries.end());
    std::string keyed;
    for (const std::string& entry : entries) keyed += entry;
    WriteBytes(path, keyed);
    Require(LoadBook(book, path).empty());
    CheckOffers(book);
    return 0;
}
