// SPDX-License-Identifier: GPL-3.0-or-later
// Chess960 through the real binary: castling written and read as
// UCI_Chess960 says, in the perft divide, the search's lines and its
// bestmove and ponder move, and the divide of the reference positions.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/uci/EngineProcess.h"

namespace {

const std::string On = "setoption name UCI_Chess960 value true";
const std::string Off = "setoption name UCI_Chess960 value false";

std::vector<std::string> Sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
}

bool Has(const std::vector<std::string>& v, const std::string& s) {
    return std::find(v.begin(), v.end(), s) != v.end();
}

// "go perft 1" lists castling as the king taking its rook with the option
// on, as the king's move to its target with it off, in Chess960 and in
// standard positions alike.
TEST(Chess960Session, CastlingTextFollowsTheOption) {
    struct Case {
        bool on;
        const char* position;
        std::vector<std::string> listed, absent;
    };
    const std::string chess960 = "position fen r5kr/pppppppp/8/8/8/8/PPPPPPPP/R5KR w HAha - 0 1";
    const std::string standard = "position startpos moves e2e4 e7e5 g1f3 b8c6 f1c4 f8c5";
    const Case cases[] = {
        {true, chess960.c_str(), {"g1h1", "g1a1"}, {"g1g1", "g1c1"}},
        {false, chess960.c_str(), {"g1g1", "g1c1"}, {"g1h1", "g1a1"}},
        {true, standard.c_str(), {"e1h1"}, {"e1g1"}},
        {false, standard.c_str(), {"e1g1"}, {"e1h1"}},
    };
    EngineProcess e = StartEngineProcess();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.on ? "on: " : "off: ") + c.position);
        Send(e, c.on ? On : Off);
        const std::vector<std::string> moves = LegalMoves(e, c.position);
        for (const std::string& m : c.listed) EXPECT_TRUE(Has(moves, m)) << m;
        for (const std::string& m : c.absent) EXPECT_FALSE(Has(moves, m)) << m;
    }
    Send(e, "quit");
    EXPECT_EQ(WaitExit(e), 0);
}

// A castling move in a move list leaves the position that the FEN of its
// result gives: the king taking its rook always in a Chess960 position,
// with the option on in a standard one; the king's move to its target in a
// Chess960 position with the option off. With the option off the king
// taking its rook in a standard position is no move, as it always was.
TEST(Chess960Session, CastlingIsReadInBothForms) {
    struct Case {
        bool on;
        const char* moves;
        const char* same;
    };
    const Case cases[] = {
        {true, "position fen 4k3/8/8/8/8/8/8/R5KR w HA - 0 1 moves g1h1 e8d8",
         "position fen 3k4/8/8/8/8/8/8/R4RK1 w - - 2 2"},
        {false, "position fen 4k3/8/8/8/8/8/8/R5KR w HA - 0 1 moves g1h1 e8d8",
         "position fen 3k4/8/8/8/8/8/8/R4RK1 w - - 2 2"},
        {false, "position fen 4k3/8/8/8/8/8/8/R5KR w HA - 0 1 moves g1g1 e8d8",
         "position fen 3k4/8/8/8/8/8/8/R4RK1 w - - 2 2"},
        {true, "position fen 4k3/8/8/8/8/8/8/R5KR w KQ - 0 1 moves g1a1 e8f8",
         "position fen 5k2/8/8/8/8/8/8/2KR3R w - - 2 2"},
        {false, "position fen 4k3/8/8/8/8/8/8/R5KR w KQ - 0 1 moves g1c1 e8f8",
         "position fen 5k2/8/8/8/8/8/8/2KR3R w - - 2 2"},
        {true, "position startpos moves e2e4 e7e5 g1f3 b8c6 f1c4 f8c5 e1h1 g8f6",
         "position fen r1bqk2r/pppp1ppp/2n2n2/2b1p3/2B1P3/5N2/PPPP1PPP/RNBQ1RK1 w kq - 6 5"},
        {false, "position startpos moves e2e4 e7e5 g1f3 b8c6 f1c4 f8c5 e1h1",
         "position fen r1bqk1nr/pppp1ppp/2n5/2b1p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4"},
    };
    EngineProcess e = StartEngineProcess();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.on ? "on: " : "off: ") + c.moves);
        Send(e, c.on ? On : Off);
        const std::vector<std::string> after = Sorted(LegalMoves(e, c.moves));
        ASSERT_FALSE(after.empty());
        EXPECT_EQ(after, Sorted(LegalMoves(e, c.same)));
    }
    Send(e, "quit");
    EXPECT_EQ(WaitExit(e), 0);
}

// The search writes castling as the option says in its lines, its bestmove
// and its ponder move, and reads it so in searchmoves: a mate by castling
// where the king stays on g1, a castling restricted by searchmoves, and a
// reply that mates by castling.
TEST(Chess960Session, SearchLinesWriteCastlingAsTheOptionSays) {
    struct Case {
        bool on;
        const char* position;
        const char* go;
        const char* bestmove;
    };
    const Case cases[] = {
        {true, "position fen 4rkr1/4p1p1/8/8/8/8/8/6KR w H - 0 1", "go depth 3", "bestmove g1h1"},
        {false, "position fen 4rkr1/4p1p1/8/8/8/8/8/6KR w H - 0 1", "go depth 3", "bestmove g1g1"},
        {true, "position fen 4rkr1/4p1p1/8/8/8/8/8/4K2R w K - 0 1", "go depth 3 searchmoves e1h1", "bestmove e1h1"},
        {false, "position fen 4rkr1/4p1p1/8/8/8/8/8/4K2R w K - 0 1", "go depth 3 searchmoves e1g1", "bestmove e1g1"},
        {true, "position fen 6kr/8/8/8/8/8/P3P1P1/4RKR1 w h - 0 1", "go depth 3 searchmoves a2a3",
         "bestmove a2a3 ponder g8h8"},
        {false, "position fen 6kr/8/8/8/8/8/P3P1P1/4RKR1 w h - 0 1", "go depth 3 searchmoves a2a3",
         "bestmove a2a3 ponder g8g8"},
    };
    EngineProcess e = StartEngineProcess();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.on ? "on: " : "off: ") + c.position + " " + c.go);
        Send(e, c.on ? On : Off);
        Send(e, c.position);
        Send(e, c.go);
        const std::vector<std::string> lines = ReadUntil(e, "bestmove");
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(Last(lines), c.bestmove);
        std::string line;
        for (const std::string& l : lines)
            if (l.find(" pv ") != std::string::npos) line = l;
        const std::string pv = std::string(c.bestmove).substr(9);
        const std::string expected = pv.find(" ponder ") != std::string::npos
                                         ? pv.substr(0, pv.find(' ')) + " " + pv.substr(pv.rfind(' ') + 1)
                                         : pv;
        EXPECT_NE(line.find(" pv " + expected), std::string::npos) << line;
    }
    Send(e, "quit");
    EXPECT_EQ(WaitExit(e), 0);
}

// "go perft 2" with the option on gives, move for move, the divide that
// Stockfish gave for the Chess960 reference positions, and their total.
TEST(Chess960Session, PerftDivideOfTheReferencePositions) {
    std::ifstream file(std::string(TAVRILO_TEST_DATA_ROOT) + "/perft960.txt");
    EngineProcess e = StartEngineProcess();
    Send(e, On);
    std::string line;
    int positions = 0;
    while (std::getline(file, line)) {
        if (line.rfind("#divide 2 ", 0) != 0) continue;
        const std::size_t semicolon = line.find(';');
        const std::string fen = line.substr(10, semicolon - 11);
        std::vector<std::string> expected;
        std::uint64_t total = 0;
        std::istringstream in(line.substr(semicolon));
        std::string move;
        std::uint64_t count = 0;
        while (in >> move >> count) {
            if (move[0] == ';') move.erase(0, 1);
            expected.push_back(move + ": " + std::to_string(count));
            total += count;
        }
        SCOPED_TRACE(fen);
        Send(e, "position fen " + fen);
        Send(e, "go perft 2");
        std::vector<std::string> lines = ReadUntil(e, "Nodes searched");
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(Last(lines), "Nodes searched: " + std::to_string(total));
        lines.resize(lines.size() - 2);  // the empty line and the total
        EXPECT_EQ(Sorted(lines), Sorted(expected));
        ++positions;
    }
    EXPECT_GT(positions, 20);
    Send(e, "quit");
    EXPECT_EQ(WaitExit(e), 0);
}

}  // namespace
