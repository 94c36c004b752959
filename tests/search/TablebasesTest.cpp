// SPDX-License-Identifier: GPL-3.0-or-later
// The Gaviota tables through the probing library: results against positions
// whose outcome chess settles by itself, the two colours alike, and folders
// and files the loader must refuse without crashing.
#include "search/Tablebases.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "board/Board.h"
#include "board/Fen.h"
#include "board/GameHistory.h"
#include "board/Keys.h"
#include "board/MoveGen.h"

namespace {

namespace fs = std::filesystem;

// Debian's gaviotatb installs the 3-piece tables in four compressions.
const std::string Tables = "/usr/share/gaviotatb/gtb4";

// Looks for one file, the king and pawn table in compression 4, and takes it as the sign that the
// whole set is installed. The built-in check comes first, so a build without the library never
// looks at the disk.
bool HaveTables() { return TablebasesBuiltIn() && fs::exists(Tables + "/kpk.gtb.cp4"); }

// Calls InitTables on each use, so a test can build a position without any set-up of its own.
// ReadFEN then writes over a start position.
Position FromFen(const std::string& fen) {
    InitTables();
    Position p = StartPosition();
    ReadFEN(p, fen);
    return p;
}

// The position with the colours exchanged and the board turned over.
Position Mirrored(const Position& p) {
    // Fields not assigned below carry over unchanged. That suits the positions mirrored here,
    // whose FENs have no castling rights and no en passant square.
    Position q = p;
    // The board has 16 columns to a row, of which the first 8 are squares: s >> 4 is the row and s
    // & 7 the file. Square 4 (row 0, file 4) takes its piece from (7 - 0) * 16 + 4 = 116, and the
    // minus sign gives that piece the other colour.
    for (int s = 0; s < 128; ++s) {
        if (!OnBoard(s)) continue;
        q.board[s] = static_cast<std::int8_t>(-p.board[(7 - (s >> 4)) * 16 + (s & 7)]);
    }
    q.sideToMove = static_cast<std::int8_t>(-p.sideToMove);
    // The kings' squares are stored beside the board and must agree with it. White's king now
    // stands on the turned-over square of the old black king, and the other way round.
    q.whiteKing = static_cast<std::uint8_t>((7 - (p.blackKing >> 4)) * 16 + (p.blackKing & 7));
    q.blackKing = static_cast<std::uint8_t>((7 - (p.whiteKing >> 4)) * 16 + (p.whiteKing & 7));
    return q;
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

// Skips its tests where the tables are not installed, while the TablebasePath tests below need no
// tables and run anywhere. Tests that damage files work on copies, so the installed folder is only
// read.
class TablebasesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip in SetUp keeps the test body from running. TearDown still runs, with nothing in
        // made_ to remove.
        if (!HaveTables()) GTEST_SKIP() << "needs libgaviotatb and Debian's gaviotatb tables";
    }
    // A fresh folder of the test with copies of the tables.
    std::string CopyOfTables(const std::string& name) {
        // The process id keeps test processes running side by side out of each other's folders,
        // and the name keeps the copies of one test apart.
        const fs::path dir = fs::path(::testing::TempDir()) / ("tavrilo-tb-" + std::to_string(::getpid()) + "-" + name);
        // A folder left by an earlier run with the same process id has to go, because copy_file
        // fails on a file that already exists.
        fs::remove_all(dir);
        fs::create_directories(dir);
        for (const auto& entry : fs::directory_iterator(Tables))
            fs::copy_file(entry.path(), dir / entry.path().filename());
        // Noted for TearDown, which removes the folder even when a check in the test has failed.
        made_.push_back(dir);
        return dir.string();
    }
    void TearDown() override {
        for (const fs::path& dir : made_) fs::remove_all(dir);
    }
    std::vector<fs::path> made_;
};

TEST(TablebasePath, FoldersSplitAsThePlatformSeparatesThem) {
#if defined(_WIN32)
    const char sep = ';';
#else
    const char sep = ':';
#endif
    // A string rather than a char, so that the + in the paths below joins text. Adding a char to a
    // literal would move a pointer instead.
    const std::string s(1, sep);
    struct Case {
        std::string path;
        std::vector<std::string> folders;
    } cases[] = {
        {"", {}},
        {"/a", {"/a"}},
        {"/a" + s + "/b c" + s + "/d", {"/a", "/b c", "/d"}},
        {s + "/a" + s + s + "/b" + s, {"/a", "/b"}},
    };
    // Empty parts are dropped wherever they stand: with a colon as separator, ":/a::/b:" gives
    // just /a and /b. Blanks inside a folder name stay, as in "/b c".
    for (const Case& c : cases) EXPECT_EQ(SplitTablebasePath(c.path), c.folders) << c.path;
}

TEST(TablebasePath, HalfmoveClockFromTheFenAndTheGame) {
    struct Case {
        const char* fen;
        int clock;
    } cases[] = {
        {"8/8/8/8/8/4k3/8/4K2R w - - 37 60", 37},
        {"8/8/8/8/8/4k3/8/4K2R w - -", 0},
        {"8/8/8/8/8/4k3/8/4K2R w - - x 1", 0},
        {"8/8/8/8/8/4k3/8/4K2R w - - 0 1 moves h1h2", 0},
    };
    // The clock is the fifth field of the FEN. A missing field or one that is no number reads as
    // 0, and moves written after the FEN do not disturb it.
    for (const Case& c : cases) EXPECT_EQ(ReadHalfmoveClock(c.fen), c.clock) << c.fen;

    // Reversible moves after the set-up add to its clock; a pawn move or a
    // capture starts it again.
    static GameHistoryRecord h;
    ResetGameHistory(h);
    h.firstClock = 37;
    const Position p = FromFen("8/8/8/8/8/4k3/8/4K2R w - - 37 60");
    // The first record is the set-up position itself and adds nothing to its 37. The next two add
    // one each, which gives 39, although all three record the same position.
    RecordGamePosition(h, p, false);
    EXPECT_EQ(HalfmoveClock(h), 37);
    RecordGamePosition(h, p, false);
    RecordGamePosition(h, p, false);
    EXPECT_EQ(HalfmoveClock(h), 39);
    // The flag marks a move that cannot be taken back. From here the 37 of the set-up no longer
    // counts, so the next reversible record gives 1 and not 38.
    RecordGamePosition(h, p, true);
    EXPECT_EQ(HalfmoveClock(h), 0);
    RecordGamePosition(h, p, false);
    EXPECT_EQ(HalfmoveClock(h), 1);
}

TEST_F(TablebasesTest, ResultsOfSettledPositionsInBothColours) {
    Tablebases tables;
    const std::vector<std::string> lines = tables.Load(Tables, 16);
    // Stops here when the tables did not load, with the loader's own lines as the message, instead
    // of failing at each probe below.
    ASSERT_EQ(tables.Pieces(), 3) << Joined(lines);
    struct Case {
        const char* fen;
        TablebaseOutcome outcome;
        int plies;  // -1: any
    } cases[] = {
        {"7k/6Q1/6K1/8/8/8/8/8 b - - 0 1", TablebaseOutcome::Loss, 0},   // mated
        {"7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", TablebaseOutcome::Draw, 0},   // stalemate
        {"7k/8/6K1/8/8/8/8/5Q2 w - - 0 1", TablebaseOutcome::Win, 1},    // Qf8 mates
        {"7k/8/5K2/8/8/8/8/6R1 w - - 0 1", TablebaseOutcome::Win, 3},    // Kf7, Rh1 mates
        {"4k3/8/4K3/4P3/8/8/8/8 w - - 0 1", TablebaseOutcome::Win, -1},  // king ahead of its pawn on the sixth
        {"4k3/8/4K3/4P3/8/8/8/8 b - - 0 1", TablebaseOutcome::Loss, -1},
        {"k7/8/8/8/8/8/P7/K7 w - - 0 1", TablebaseOutcome::Draw, 0},     // rook pawn, king in the corner
        {"4k3/4P3/4K3/8/8/8/8/8 b - - 0 1", TablebaseOutcome::Draw, 0},  // stalemate
        {"8/8/8/8/8/8/4k3/4K3 w - - 0 1", TablebaseOutcome::Draw, 0},    // two kings
        {"8/8/8/3k4/8/8/8/2B1K3 w - - 0 1", TablebaseOutcome::Draw, 0},  // a lone bishop
    };
    for (const Case& c : cases) {
        const Position p = FromFen(c.fen);
        // Outcomes are seen from the side to move. Mirrored exchanges that side together with the
        // pieces, so both positions must give the same outcome and the same number of plies.
        for (const Position& q : {p, Mirrored(p)}) {
            TablebaseResult r{};
            ASSERT_TRUE(tables.Probe(q, r)) << c.fen;
            EXPECT_EQ(r.outcome, c.outcome) << c.fen;
            if (c.plies >= 0) {
                EXPECT_EQ(r.plies, c.plies) << c.fen;
            }
            // Holds a draw to 0 plies even if its case leaves the plies open with -1.
            if (c.outcome == TablebaseOutcome::Draw) {
                EXPECT_EQ(r.plies, 0) << c.fen;
            }
        }
    }
    // What no loaded table holds is not probed.
    for (const char* fen : {"8/8/8/3k4/8/8/3P4/2R1K3 w - - 0 1", "r3k3/8/8/8/8/8/8/4K3 w q - 0 1"}) {
        TablebaseResult r{};
        // The first position has four pieces, one more than the loaded tables cover. The second
        // has three, but Black still has a castling right, and Probe must turn that down as well.
        EXPECT_FALSE(tables.Probe(FromFen(fen), r)) << fen;
    }
}

TEST_F(TablebasesTest, EveryCompressionGivesTheSameResults) {
    const Position p = FromFen("8/8/8/8/8/2k5/8/R3K3 w - - 0 1");
    // -1 until the first scheme has answered. After that each scheme is compared with the one
    // before, which makes all four equal.
    int plies = -1;
    for (int scheme = 1; scheme <= 4; ++scheme) {
        Tablebases tables;
        const std::string folder = "/usr/share/gaviotatb/gtb" + std::to_string(scheme);
        const std::vector<std::string> lines = tables.Load(folder, 4);
        ASSERT_EQ(tables.Pieces(), 3) << Joined(lines);
        // The report has to name the compression that was opened, since equal results alone would
        // not show which files gave them.
        EXPECT_NE(Joined(lines).find("compression cp" + std::to_string(scheme)), std::string::npos) << Joined(lines);
        TablebaseResult r{};
        ASSERT_TRUE(tables.Probe(p, r));
        EXPECT_EQ(r.outcome, TablebaseOutcome::Win);
        if (plies >= 0) {
            EXPECT_EQ(r.plies, plies) << folder;
        }
        plies = r.plies;
    }
}

TEST_F(TablebasesTest, BadFoldersAndFilesAreNamedAndLeftOut) {
    const std::string empty = CopyOfTables("empty");
    for (const auto& entry : fs::directory_iterator(empty)) fs::remove(entry.path());
    const std::string cut = CopyOfTables("cut");
    // Long enough to hold some data but far too short for the table, unlike the empty file in the
    // next folder.
    fs::resize_file(cut + "/kpk.gtb.cp4", 1000);
    const std::string zero = CopyOfTables("zero");
    fs::resize_file(zero + "/kpk.gtb.cp4", 0);
    const std::string noise = CopyOfTables("noise");
    {
        // Opening for input as well as output keeps the old contents, so the first 4000 bytes
        // change and the length does not. The braces close the file, and so write it out, before
        // it is loaded.
        std::fstream f(noise + "/kpk.gtb.cp4", std::ios::in | std::ios::out | std::ios::binary);
        for (int i = 0; i < 4000; ++i) f.put(static_cast<char>((i * 7919 + 13) & 0xFF));
    }
    const std::string flipped = CopyOfTables("flipped");
    {
        std::fstream f(flipped + "/kpk.gtb.cp4", std::ios::in | std::ios::out | std::ios::binary);
        // Starts at 2000 to leave the beginning of the file as it was, so that opening it succeeds
        // and the damage shows when the data is read. XOR with a value other than zero changes
        // each byte it touches.
        for (std::streamoff at = 2000; at < 27000; at += 97) {
            f.seekg(at);
            const int c = f.get();
            // Reading moved the position on by one, so it goes back to the same byte. A file
            // stream also needs a seek between a read and a write.
            f.seekp(at);
            f.put(static_cast<char>(c ^ 0x55));
        }
    }
    // The two probes tell the cases apart: kpk needs the file that was damaged, krk a file left as
    // it was.
    const Position kpk = FromFen("4k3/8/4K3/4P3/8/8/8/8 w - - 0 1");
    const Position krk = FromFen("8/8/8/8/8/2k5/8/R3K3 w - - 0 1");
    struct Case {
        std::string path;
        std::vector<std::string> said;  // the lines, in order
        int tables;                     // loaded: 5, 4 without kpk, or 0
    } cases[] = {
        {"/nonexistent/gaviota", {"GaviotaTbPath: no folder /nonexistent/gaviota"}, 0},
        {empty, {"GaviotaTbPath: no Gaviota tables in " + empty}, 0},
        // A file cut short, emptied or overwritten at its start keeps its
        // folder from the library; one damaged inside is found by reading.
        {cut, {"GaviotaTbPath: " + cut + "/kpk.gtb.cp4 is damaged, the folder " + cut + " is left out"}, 0},
        {zero, {"GaviotaTbPath: " + zero + "/kpk.gtb.cp4 is damaged, the folder " + zero + " is left out"}, 0},
        {noise, {"GaviotaTbPath: " + noise + "/kpk.gtb.cp4 is damaged, the folder " + noise + " is left out"}, 0},
        {flipped, {"GaviotaTbPath: " + flipped + "/kpk.gtb.cp4 is damaged, left out", "Gaviota tables: 4 of"}, 4},
        // The other folders stay in use, after such a file as before it.
        {zero + ":" + Tables,
         {"GaviotaTbPath: " + zero + "/kpk.gtb.cp4 is damaged, the folder " + zero + " is left out",
          "Gaviota tables: 5 of"},
         5},
        {Tables + ":" + noise,
         {"GaviotaTbPath: " + noise + "/kpk.gtb.cp4 is damaged, the folder " + noise + " is left out",
          "Gaviota tables: 5 of"},
         5},
        {"", {}, 0},
    };
    // One object goes through all the cases, so each Load must also replace what the one before it
    // left. The empty path at the end has to leave no tables.
    Tablebases tables;
    for (const Case& c : cases) {
        const std::vector<std::string> lines = tables.Load(c.path, 16);
        // Must stop the test on a mismatch, because the loop below uses the same index for both
        // lists.
        ASSERT_EQ(lines.size(), c.said.size()) << c.path << "\n" << Joined(lines);
        // Compares just the start of each line, so the text after "5 of" is left open.
        for (std::size_t i = 0; i < lines.size(); ++i)
            EXPECT_EQ(lines[i].substr(0, c.said[i].size()), c.said[i]) << c.path;
        TablebaseResult r{};
        EXPECT_EQ(tables.Probe(kpk, r), c.tables == 5) << c.path;
        EXPECT_EQ(tables.Probe(krk, r), c.tables > 0) << c.path;
        // Still 3 when four tables are loaded: Pieces tells the largest piece count, not that each
        // table of that size is there.
        EXPECT_EQ(tables.Pieces(), c.tables > 0 ? 3 : 0) << c.path;
    }
}

TEST_F(TablebasesTest, CacheResizeKeepsTheTables) {
    Tablebases tables;
    tables.Load(Tables, 16);
    const Position p = FromFen("4k3/8/4K3/4P3/8/8/8/8 w - - 0 1");
    TablebaseResult before{}, after{};
    // The lines from Load are not checked, so this is where tables that failed to load would show.
    ASSERT_TRUE(tables.Probe(p, before));
    // Goes from 16 down to 1 between two probes of the same position. The answer must be the same
    // in outcome and plies, without another Load.
    tables.SetCacheMegabytes(1);
    ASSERT_TRUE(tables.Probe(p, after));
    EXPECT_EQ(after.outcome, before.outcome);
    EXPECT_EQ(after.plies, before.plies);
}

}  // namespace
