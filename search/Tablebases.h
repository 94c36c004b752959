// SPDX-License-Identifier: GPL-3.0-or-later
// Endgame tablebases: the Gaviota tables, read through the libgaviotatb
// probing library where the build found it.
#pragma once

#include <bitset>
#include <string>
#include <string_view>
#include <vector>

#include "board/Board.h"

// Whether this build can read Gaviota tables (the library was found when it
// was configured).
bool TablebasesBuiltIn();

// The folders of a path option: ':' separates them (';' on Windows), and
// empty parts are dropped.
std::vector<std::string> SplitTablebasePath(std::string_view paths);

// What the tables say of a position, for the side to move: a win or a loss
// with the plies to mate under best play on both sides (0 for a side that
// is mated already), or a draw. The tables ignore the fifty-move rule.
enum class TablebaseOutcome { Loss, Draw, Win };
struct TablebaseResult {
    TablebaseOutcome outcome;
    int plies;
};

// The most pieces, kings included, that a Gaviota table holds.
constexpr int MaxTablebasePieces = 5;

// The Gaviota tables of a session. The library keeps its tables, its cache
// and its file handles in state of its own, one set per process: only one
// object at a time may hold tables, and the session's search service owns
// it. A second object that loads tables while the first holds some takes
// the library over; the first then finds nothing (its probes fail) until
// it loads again. Loading happens between searches only; probing is safe
// from every search thread at once (the library locks its cache itself).
class Tablebases {
public:
    Tablebases() = default;
    ~Tablebases();
    Tablebases(const Tablebases&) = delete;
    Tablebases& operator=(const Tablebases&) = delete;

    // Leaves the tables loaded so far and loads those in the folders of
    // paths (see SplitTablebasePath), with a cache of the given size; an
    // empty path loads none. Returns the lines to tell the interface: one
    // for each folder that is missing or holds no table, each damaged file
    // (left out), and what was loaded.
    std::vector<std::string> Load(std::string_view paths, int cacheMegabytes);

    // A new size for the cache; tables already loaded keep working.
    void SetCacheMegabytes(int megabytes);

    // The most pieces, kings included, of a loaded table; 0 with none.
    int Pieces() const { return pieces_; }

    // The tables' result for p, when a loaded table holds its material and p
    // has no castling rights; false otherwise, and when the library cannot
    // read the entry. Allocates nothing.
    bool Probe(const Position& p, TablebaseResult& result) const;

    // An index for each material of at most five pieces up to colour: the
    // pieces beside the king of either side, strongest first, as base-6
    // digits (queen 5 to pawn 1), the smaller side's number first.
    static constexpr int MaterialIndexCount = 216 * 216;

private:
    void Unload();
    // Whether a loaded table holds a sample of legal positions of the
    // material of its file name (kqkr...); false for a file the library
    // cannot read.
    bool SamplesReadable(std::string_view name) const;

    int pieces_ = 0;
    int cacheMegabytes_ = 16;
    bool initialized_ = false;
    std::bitset<MaterialIndexCount> loaded_;
    // The folders as the library was given them.
    std::vector<std::string> folders_;
    const char** libraryPaths_ = nullptr;
};
