// SPDX-License-Identifier: GPL-3.0-or-later
#include "search/Tablebases.h"

#include <cstdint>

#if defined(TAVRILO_GAVIOTA)
#include <gtb-probe.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "board/Attacks.h"
#include "board/Occupancy.h"
#endif

namespace {

#if defined(_WIN32)
constexpr char PathSeparator = ';';
#else
constexpr char PathSeparator = ':';
#endif

#if defined(TAVRILO_GAVIOTA)

// The cache's share (in 128ths) kept for win/draw/loss entries.
constexpr int WdlFraction = 96;

// The digit of a piece kind in a material index: queen 5 down to pawn 1.
constexpr int KindDigit(int kind) { return kind >= WhitePawn && kind <= WhiteQueen ? kind : 0; }

// The number of one side's pieces beside its king, strongest first, as
// base-6 digits; kinds holds count kinds (1 pawn to 5 queen), at most three.
int SideNumber(int* kinds, int count) {
    std::sort(kinds, kinds + count, [](int a, int b) { return a > b; });
    int number = 0;
    for (int i = 0; i < count; ++i) number = number * 6 + kinds[i];
    return number;
}

int MaterialIndex(int white, int black) { return white < black ? white * 216 + black : black * 216 + white; }

// The kind of a piece letter of a table name, 0 for none.
int KindOfLetter(char c) {
    switch (c) {
        case 'q': return WhiteQueen;
        case 'r': return WhiteRook;
        case 'b': return WhiteBishop;
        case 'n': return WhiteKnight;
        case 'p': return WhitePawn;
        default: return 0;
    }
}

// The two sides of a table name such as "kqkr" (the first side's pieces,
// then the second's, kings left out); false for a name that is no table of
// at most five pieces.
bool ReadTableName(std::string_view name, int* first, int& firstCount, int* second, int& secondCount) {
    if (name.size() < 3 || name.size() > MaxTablebasePieces || name[0] != 'k') return false;
    const std::size_t otherKing = name.find('k', 1);
    if (otherKing == std::string_view::npos || name.find('k', otherKing + 1) != std::string_view::npos) return false;
    firstCount = secondCount = 0;
    for (std::size_t i = 1; i < name.size(); ++i) {
        if (i == otherKing) continue;
        const int kind = KindOfLetter(name[i]);
        if (kind == 0) return false;
        if (i < otherKing)
            first[firstCount++] = kind;
        else
            second[secondCount++] = kind;
    }
    return firstCount + secondCount >= 1;
}

// A table file's name as the library looks for it: NAME.gtb.cpN, with N the
// compression (1 to 4). Gives the name and the compression.
bool ReadFileName(const std::string& file, std::string& name, int& scheme) {
    const std::size_t dot = file.find(".gtb.cp");
    if (dot == std::string::npos || dot + 8 != file.size()) return false;
    const char digit = file.back();
    if (digit < '1' || digit > '4') return false;
    name = file.substr(0, dot);
    scheme = digit - '0';
    int a[4], b[4], na = 0, nb = 0;
    return ReadTableName(name, a, na, b, nb);
}

std::uint32_t Word32(const unsigned char* bytes) {
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

// A table file starts with a header whose word at 0x28 begins the offsets of
// its compressed blocks, 32-bit words up to the first block: in order, the
// last one no further than the end of the file. A file that is cut short,
// empty or overwritten fails this, and the library must never read such a
// file: it does not always notice.
bool FileLooksWhole(const std::filesystem::path& file) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(file, error);
    constexpr std::uint32_t OffsetsStart = 0x28;
    if (error || size < OffsetsStart + 8) return false;
    std::ifstream in(file, std::ios::binary);
    std::vector<unsigned char> head(OffsetsStart + 4);
    if (!in.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(head.size()))) return false;
    const std::uint32_t first = Word32(head.data() + OffsetsStart);
    if (first < OffsetsStart + 8 || first > size || (first - OffsetsStart) % 4 != 0) return false;
    std::vector<unsigned char> offsets(first - OffsetsStart);
    in.seekg(OffsetsStart);
    if (!in.read(reinterpret_cast<char*>(offsets.data()), static_cast<std::streamsize>(offsets.size()))) return false;
    std::uint32_t previous = 0;
    for (std::size_t i = 0; i < offsets.size(); i += 4) {
        const std::uint32_t offset = Word32(offsets.data() + i);
        if (offset < previous || offset > size) return false;
        previous = offset;
    }
    return previous >= first;
}

// A table file found in a folder.
struct FoundTable {
    std::filesystem::path file;
    std::string name;
    int scheme;
};

#endif

}  // namespace

std::vector<std::string> SplitTablebasePath(std::string_view paths) {
    std::vector<std::string> folders;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= paths.size(); ++i) {
        if (i < paths.size() && paths[i] != PathSeparator) continue;
        if (i > start) folders.emplace_back(paths.substr(start, i - start));
        start = i + 1;
    }
    return folders;
}

#if !defined(TAVRILO_GAVIOTA)

bool TablebasesBuiltIn() { return false; }

Tablebases::~Tablebases() = default;

std::vector<std::string> Tablebases::Load(std::string_view paths, int cacheMegabytes) {
    Unload();
    cacheMegabytes_ = cacheMegabytes;
    if (paths.empty()) return {};
    return {"GaviotaTbPath: this build has no tablebase support, no tables loaded"};
}

void Tablebases::SetCacheMegabytes(int megabytes) { cacheMegabytes_ = megabytes; }

bool Tablebases::Probe(const Position&, TablebaseResult&) const { return false; }

void Tablebases::Unload() {
    initialized_ = false;
    libraryPaths_ = nullptr;
    pieces_ = 0;
}

bool Tablebases::SamplesReadable(std::string_view) const { return false; }

#else

bool TablebasesBuiltIn() { return true; }

Tablebases::~Tablebases() { Unload(); }

void Tablebases::Unload() {
    if (initialized_) {
        tbcache_done();
        tb_done();
        initialized_ = false;
    }
    if (libraryPaths_ != nullptr) libraryPaths_ = tbpaths_done(libraryPaths_);
    folders_.clear();
    loaded_.reset();
    pieces_ = 0;
}

void Tablebases::SetCacheMegabytes(int megabytes) {
    cacheMegabytes_ = megabytes;
    if (initialized_) tbcache_restart(static_cast<std::size_t>(megabytes) << 20, WdlFraction);
}

std::vector<std::string> Tablebases::Load(std::string_view paths, int cacheMegabytes) {
    namespace fs = std::filesystem;
    Unload();
    cacheMegabytes_ = cacheMegabytes;
    std::vector<std::string> lines;
    std::vector<FoundTable> found;
    int perScheme[5] = {};
    for (const std::string& folder : SplitTablebasePath(paths)) {
        std::error_code error;
        if (!fs::is_directory(folder, error)) {
            lines.push_back("GaviotaTbPath: no folder " + folder);
            continue;
        }
        std::size_t before = found.size();
        for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
            FoundTable table{it->path(), {}, 0};
            if (it->is_regular_file(error) && ReadFileName(it->path().filename().string(), table.name, table.scheme)) {
                found.push_back(table);
                ++perScheme[table.scheme];
            }
        }
        if (found.size() == before) lines.push_back("GaviotaTbPath: no Gaviota tables in " + folder);
    }
    if (found.empty()) return lines;

    // The library reads one compression: the one most files have, the
    // fourth (its default) among equals.
    int scheme = 4;
    for (int s = 3; s >= 1; --s)
        if (perScheme[s] > perScheme[scheme]) scheme = s;
    // A file that fails the check is never shown to the library: once it has
    // met one, it stays unable to read that table, from any folder, for the
    // rest of the process, and may crash on a probe of it. So its whole
    // folder is left out.
    std::vector<std::string> damagedFolders;
    for (const FoundTable& table : found) {
        if (table.scheme != scheme || FileLooksWhole(table.file)) continue;
        const std::string folder = table.file.parent_path().string();
        lines.push_back("GaviotaTbPath: " + table.file.string() + " is damaged, the folder " + folder + " is left out");
        if (std::find(damagedFolders.begin(), damagedFolders.end(), folder) == damagedFolders.end())
            damagedFolders.push_back(folder);
    }
    // The library reads each table from the first folder that has it.
    std::vector<FoundTable> tables;
    for (const FoundTable& table : found) {
        const std::string folder = table.file.parent_path().string();
        if (table.scheme != scheme ||
            std::find(damagedFolders.begin(), damagedFolders.end(), folder) != damagedFolders.end())
            continue;
        tables.push_back(table);
        if (std::find(folders_.begin(), folders_.end(), folder) == folders_.end()) folders_.push_back(folder);
    }
    if (tables.empty()) return lines;

    libraryPaths_ = tbpaths_init();
    for (const std::string& folder : folders_) libraryPaths_ = tbpaths_add(libraryPaths_, folder.c_str());
    tb_init(0, scheme, libraryPaths_);
    tbcache_init(static_cast<std::size_t>(cacheMegabytes_) << 20, WdlFraction);
    initialized_ = true;

    int count = 0, most = 0;
    std::vector<std::string> names;
    // Probe counts the pieces against the tables' reach: the samples may
    // have any count.
    pieces_ = MaxTablebasePieces;
    for (const FoundTable& table : tables) {
        // The same table in two folders counts once, as the library reads it.
        if (std::find(names.begin(), names.end(), table.name) != names.end()) continue;
        names.push_back(table.name);
        int a[4], b[4], na = 0, nb = 0;
        ReadTableName(table.name, a, na, b, nb);
        const std::size_t index = static_cast<std::size_t>(MaterialIndex(SideNumber(a, na), SideNumber(b, nb)));
        loaded_.set(index);
        if (!SamplesReadable(table.name)) {
            loaded_.reset(index);
            lines.push_back("GaviotaTbPath: " + table.file.string() + " is damaged, left out");
            continue;
        }
        ++count;
        most = std::max(most, static_cast<int>(table.name.size()));
    }
    pieces_ = most;
    if (count > 0)
        lines.push_back("Gaviota tables: " + std::to_string(count) + " of up to " + std::to_string(pieces_) +
                        " pieces, compression cp" + std::to_string(scheme) + ", cache " +
                        std::to_string(cacheMegabytes_) + " MB");
    else
        Unload();
    return lines;
}

bool Tablebases::SamplesReadable(std::string_view name) const {
    int kinds[2][4], counts[2] = {0, 0};
    ReadTableName(name, kinds[0], counts[0], kinds[1], counts[1]);
    // Legal positions of the material from a fixed sequence of squares,
    // either side of the table's white: each must be readable.
    std::uint32_t state = 20261222;
    const auto next = [&state](int range) {
        state = state * 1664525u + 1013904223u;
        return static_cast<int>((state >> 8) % static_cast<std::uint32_t>(range));
    };
    int legal = 0;
    for (int attempt = 0; attempt < 4000 && legal < 24; ++attempt) {
        Position p = StartPosition();
        for (int s = 0; s < 128; ++s) p.board[s] = 0;
        p.castling = 0;
        p.epSquare = 0;
        p.sideToMove = static_cast<std::int8_t>(attempt % 2 == 0 ? 1 : -1);
        const int white = (attempt / 2) % 2;  // which side of the name plays White
        bool placed = true;
        for (int side = 0; side < 2 && placed; ++side) {
            const int sign = side == white ? 1 : -1;
            for (int k = -1; k < counts[side] && placed; ++k) {
                const int kind = k < 0 ? WhiteKing : kinds[side][k];
                const int low = kind == WhitePawn ? 8 : 0, high = kind == WhitePawn ? 56 : 64;
                const int square = SquareOfBit(low + next(high - low));
                if (p.board[square] != 0) placed = false;
                p.board[square] = static_cast<std::int8_t>(sign * kind);
                if (kind == WhiteKing) (sign > 0 ? p.whiteKing : p.blackKing) = static_cast<std::uint8_t>(square);
            }
        }
        if (!placed) continue;
        const bool otherInCheck = p.sideToMove == 1 ? AttackedByWhite(p, p.blackKing) : AttackedByBlack(p, p.whiteKing);
        if (otherInCheck) continue;
        ++legal;
        TablebaseResult result;
        if (!Probe(p, result)) return false;
    }
    return legal > 0;
}

bool Tablebases::Probe(const Position& p, TablebaseResult& result) const {
    if (p.castling != 0) return false;
    unsigned squares[2][MaxTablebasePieces + 1];
    unsigned char pieces[2][MaxTablebasePieces + 1];
    int kinds[2][MaxTablebasePieces], counts[2] = {0, 0}, sides[2] = {0, 0};
    std::uint64_t occupied = OccupiedSquares(p);
    if (CountSquares(occupied) > pieces_) return false;
    while (occupied != 0) {
        const int square = PopLowestSquare(occupied);
        const int piece = p.board[square];
        const int side = piece > 0 ? 0 : 1;
        const int kind = piece > 0 ? piece : -piece;
        squares[side][sides[side]] = static_cast<unsigned>(BitOfSquare(square));
        pieces[side][sides[side]++] = static_cast<unsigned char>(kind);
        if (kind != WhiteKing) kinds[side][counts[side]++] = KindDigit(kind);
    }
    if (counts[0] > 3 || counts[1] > 3) return false;
    // Two kings alone draw; no table holds them.
    if (counts[0] + counts[1] == 0) {
        result = {TablebaseOutcome::Draw, 0};
        return true;
    }
    if (!loaded_.test(
            static_cast<std::size_t>(MaterialIndex(SideNumber(kinds[0], counts[0]), SideNumber(kinds[1], counts[1])))))
        return false;
    for (int side = 0; side < 2; ++side) {
        squares[side][sides[side]] = unsigned{tb_NOSQUARE};
        pieces[side][sides[side]] = tb_NOPIECE;
    }
    const unsigned ep = p.epSquare != 0 ? static_cast<unsigned>(BitOfSquare(p.epSquare)) : unsigned{tb_NOSQUARE};
    unsigned info = 0, plies = 0;
    if (!tb_probe_hard(p.sideToMove == 1 ? tb_WHITE_TO_MOVE : tb_BLACK_TO_MOVE, ep, tb_NOCASTLE, squares[0], squares[1],
                       pieces[0], pieces[1], &info, &plies))
        return false;
    if (info == tb_DRAW) {
        result = {TablebaseOutcome::Draw, 0};
        return true;
    }
    if (info != tb_WMATE && info != tb_BMATE) return false;
    const bool whiteWins = info == tb_WMATE;
    result = {whiteWins == (p.sideToMove == 1) ? TablebaseOutcome::Win : TablebaseOutcome::Loss,
              static_cast<int>(plies)};
    return true;
}

#endif
