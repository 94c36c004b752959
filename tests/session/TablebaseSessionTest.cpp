// SPDX-License-Identifier: GPL-3.0-or-later
// The Gaviota tables through the real binary, with Debian's 3-piece tables:
// the root answered from them with a move that keeps their result and a mate
// distance that the search itself finds, the fifty-move clock, a position
// beyond their reach, ponder and infinite searches, bad settings, and a
// path set and cleared again leaving the engine as it was.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "tests/uci/EngineProcess.h"

namespace {

const std::string Tables = "/usr/share/gaviotatb/gtb4";

std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

// The output's lines (CR LF removed), the engine's info strings left out
// when asked, then without the figures that depend on the clock.
std::vector<std::string> ClockFreeLines(const std::string& output, bool infoStrings = true) {
    std::vector<std::string> kept;
    std::size_t start = 0;
    for (std::size_t end; (end = output.find("\r\n", start)) != std::string::npos; start = end + 2)
        if (infoStrings || output.compare(start, 12, "info string ") != 0)
            kept.push_back(output.substr(start, end - start));
    return WithoutClock(kept);
}

bool BuiltWithTables() {
    const SessionResult r = RunSession("", {"--version"});
    return r.output.find(", Gaviota tablebases") != std::string::npos;
}

EngineProcess StartWithTables() {
    EngineProcess e = StartEngineProcess();
    Send(e, "setoption name GaviotaTbPath value " + Tables);
    Send(e, "isready");
    const std::vector<std::string> lines = ReadUntil(e, "readyok");
    EXPECT_NE(Joined(lines).find("info string Gaviota tables: 5 of up to 3 pieces"), std::string::npos)
        << Joined(lines);
    return e;
}

// The score lines of a search's output.
std::vector<std::string> ScoreLines(const std::vector<std::string>& lines) {
    std::vector<std::string> scores;
    for (const std::string& line : lines)
        if (line.rfind("info score ", 0) == 0 || line.find(" multipv ") != std::string::npos) scores.push_back(line);
    return scores;
}

std::string ScoreOf(const std::string& line) {
    std::smatch m;
    return std::regex_search(line, m, std::regex(" score ((mate|cp) -?\\d+)")) ? m[1].str() : std::string();
}

class TablebaseSession : public ::testing::Test {
protected:
    void SetUp() override {
        if (!BuiltWithTables()) GTEST_SKIP() << "built without libgaviotatb";
    }
};

TEST(TablebaseBuild, WithoutTheLibraryThePathIsRefused) {
    if (BuiltWithTables()) GTEST_SKIP() << "built with libgaviotatb";
    const SessionResult r = RunSession("setoption name GaviotaTbPath value " + Tables + "\nisready\n");
    EXPECT_NE(r.output.find("info string GaviotaTbPath: this build has no tablebase support, no tables loaded\r\n"),
              std::string::npos)
        << r.output;
    EXPECT_NE(RunSession("", {"--version"}).output.find(", no tablebases"), std::string::npos);
}

// Each position is answered at once with one line of depth 1, its score the
// tables' result; the reply's own answer from the tables shows that the
// move keeps that result: one mate move fewer, the draw, the mate it allows.
TEST_F(TablebaseSession, RootAnsweredWithAMoveThatKeepsTheResult) {
    struct Case {
        const char* fen;
        const char* score;  // "mate" alone: any win
    } cases[] = {
        {"4k3/8/4K3/4P3/8/8/8/8 w - - 0 1", "mate 11"},   // KPK won
        {"4k3/8/4K3/4P3/8/8/8/8 b - - 0 1", "mate -12"},  // KPK lost
        {"k7/8/8/8/8/8/P7/K7 w - - 0 1", "cp 0"},         // KPK drawn: rook pawn
        {"8/8/8/8/3k4/8/3P4/3K4 w - - 0 1", "cp 0"},      // KPK drawn
        {"8/8/8/3k4/8/8/8/R3K3 w - - 0 1", "mate 14"},    // KRK
        {"6k1/8/6K1/8/8/8/8/7R w - - 0 1", "mate 2"},     // KRK
        {"7k/8/5K2/8/8/8/8/6Q1 w - - 0 1", "mate 1"},     // KQK: the reply is mated
        {"8/8/8/8/8/2k5/q7/4K3 b - - 0 1", "mate"},       // KQK, Black wins
    };
    EngineProcess e = StartWithTables();
    for (const Case& c : cases) {
        Send(e, std::string("position fen ") + c.fen);
        Send(e, "go depth 30");
        const std::vector<std::string> lines = ReadUntil(e, "bestmove");
        const std::vector<std::string> scores = ScoreLines(lines);
        ASSERT_EQ(scores.size(), 1u) << c.fen << "\n" << Joined(lines);
        EXPECT_NE(scores[0].find(" depth 1 "), std::string::npos) << scores[0];
        EXPECT_TRUE(std::regex_search(scores[0], std::regex(" tbhits [1-9]\\d* pv \\S+"))) << scores[0];
        const std::string score = ScoreOf(scores[0]);
        if (std::string(c.score) == "mate")
            EXPECT_TRUE(std::regex_match(score, std::regex("mate [1-9]\\d*"))) << scores[0];
        else
            EXPECT_EQ(score, c.score) << c.fen;
        const std::string move = BestMoveOf(Last(lines));
        ASSERT_FALSE(move.empty()) << Last(lines);
        // The line of a win or a loss runs to the mate: its moves alternate
        // as many as the mate distance says.
        if (score.rfind("mate", 0) == 0) {
            const int mate = std::stoi(score.substr(5));
            const std::string pv = scores[0].substr(scores[0].find(" pv ") + 4);
            const long plies = std::count(pv.begin(), pv.end(), ' ') + 1;
            EXPECT_EQ(plies, mate > 0 ? 2 * mate - 1 : -2 * mate) << scores[0];
        }
        Send(e, std::string("position fen ") + c.fen + " moves " + move);
        Send(e, "go depth 30");
        const std::vector<std::string> after = ReadUntil(e, "bestmove");
        const int mate = score.rfind("mate", 0) == 0 ? std::stoi(score.substr(5)) : 0;
        if (mate == 1) {
            EXPECT_EQ(Last(after), "bestmove (none)") << c.fen << " " << move;
        } else {
            const std::vector<std::string> replies = ScoreLines(after);
            ASSERT_FALSE(replies.empty()) << Joined(after);
            const std::string reply = mate > 0   ? "mate " + std::to_string(1 - mate)
                                      : mate < 0 ? "mate " + std::to_string(-mate)
                                                 : "cp 0";
            EXPECT_EQ(ScoreOf(replies.back()), reply) << c.fen << " " << move;
        }
    }
}

// Short mates as the tables give them are the ones the search finds alone.
TEST_F(TablebaseSession, MateDistancesAreTheSearchsOwn) {
    for (const char* fen :
         {"6k1/8/6K1/8/8/8/8/7R w - - 0 1", "7k/8/5K2/8/8/8/8/6Q1 w - - 0 1", "5k2/8/8/5K2/8/8/8/R7 w - - 0 1",
          "8/8/8/7k/8/6K1/8/6Q1 w - - 0 1", "4k3/8/8/4K3/8/8/8/7R w - - 0 1"}) {
        EngineProcess with = StartWithTables();
        Send(with, std::string("position fen ") + fen);
        Send(with, "go depth 30");
        const std::string tables = ScoreOf(ScoreLines(ReadUntil(with, "bestmove")).at(0));
        ASSERT_EQ(tables.rfind("mate ", 0), 0u) << fen << ": " << tables;
        const int mate = std::stoi(tables.substr(5));
        ASSERT_LE(mate, 4) << fen;
        EngineProcess alone = StartEngineProcess();
        Send(alone, std::string("position fen ") + fen);
        Send(alone, "go depth " + std::to_string(2 * mate + 4));
        const std::vector<std::string> scores = ScoreLines(ReadUntil(alone, "bestmove"));
        ASSERT_FALSE(scores.empty());
        EXPECT_EQ(ScoreOf(scores.back()), tables) << fen;
    }
}

// A win whose mate lies beyond the fifty-move rule from the FEN's clock is
// left to the search; one within it is the tables'.
TEST_F(TablebaseSession, FiftyMoveClockDecidesWhetherTheWinCounts) {
    EngineProcess e = StartWithTables();
    // Mate in 14: 27 plies.
    struct Case {
        int clock;
        bool tables;
    } cases[] = {{0, true}, {73, true}, {74, false}, {99, false}};
    for (const Case& c : cases) {
        Send(e, "position fen 8/8/8/3k4/8/8/8/R3K3 w - - " + std::to_string(c.clock) + " 60");
        Send(e, "go depth 4");
        const std::vector<std::string> scores = ScoreLines(ReadUntil(e, "bestmove"));
        ASSERT_FALSE(scores.empty());
        if (c.tables) {
            EXPECT_EQ(ScoreOf(scores[0]), "mate 14") << c.clock;
            EXPECT_EQ(scores.size(), 1u) << c.clock;
        } else {
            EXPECT_NE(scores.back().find(" depth 4 "), std::string::npos) << c.clock << ": " << scores.back();
        }
    }
    // Moves played count on the clock: 73 + 2 reversible plies leaves 75.
    Send(e, "position fen 8/8/8/3k4/8/8/8/R3K3 w - - 73 60 moves a1a2 d5d6");
    Send(e, "go depth 4");
    const std::vector<std::string> scores = ScoreLines(ReadUntil(e, "bestmove"));
    ASSERT_FALSE(scores.empty());
    EXPECT_NE(scores.back().find(" depth 4 "), std::string::npos) << scores.back();
}

// With one piece more than the tables hold and no capture within reach the
// search is the one without tables, line for line.
TEST_F(TablebaseSession, BeyondTheTablesTheSearchIsUnchanged) {
    const std::string search = "position fen 4k3/8/8/3p4/3P4/8/8/4K3 w - - 0 1\ngo depth 7\n";
    const SessionResult alone = RunSession(search, {"--seed", "5"});
    const SessionResult with =
        RunSession("setoption name GaviotaTbPath value " + Tables + "\n" + search, {"--seed", "5"});
    EXPECT_EQ(ClockFreeLines(with.output, false), ClockFreeLines(alone.output, false));
    EXPECT_EQ(with.output.find("tbhits"), std::string::npos);
}

// A path set and cleared (by an empty value or <empty>) leaves the engine as
// it was, byte for byte under the same seed, in a position the tables hold.
TEST_F(TablebaseSession, ClearedPathGivesTheEngineWithoutTables) {
    const std::string search = "position fen 4k3/8/4K3/4P3/8/8/8/8 w - - 0 1\ngo depth 9\n";
    const std::string alone = RunSession(search, {"--seed", "9"}).output;
    const std::string loaded = "info string Gaviota tables: 5 of up to 3 pieces, compression cp4, cache 16 MB\r\n";
    for (const char* clear : {"setoption name GaviotaTbPath value\n", "setoption name GaviotaTbPath value <empty>\n"}) {
        const std::string input = "setoption name GaviotaTbPath value " + Tables + "\n" + clear + search;
        const std::string output = RunSession(input, {"--seed", "9"}).output;
        ASSERT_EQ(output.substr(0, loaded.size()), loaded);
        EXPECT_EQ(ClockFreeLines(output.substr(loaded.size())), ClockFreeLines(alone)) << clear;
    }
}

// A ponder or infinite search that the tables answer waits for ponderhit or
// stop before its bestmove.
TEST_F(TablebaseSession, PonderAndInfiniteWaitWithTheTablesMove) {
    EngineProcess e = StartWithTables();
    for (const char* go : {"go infinite", "go ponder wtime 1000 btime 1000"}) {
        Send(e, "position fen 4k3/8/4K3/4P3/8/8/8/8 w - - 0 1");
        Send(e, go);
        const std::vector<std::string> first = ReadUntil(e, "info score");
        ASSERT_FALSE(first.empty()) << go;
        EXPECT_EQ(ScoreOf(Last(first)), "mate 11");
        Send(e, "isready");
        const std::vector<std::string> waiting = ReadUntil(e, "readyok");
        for (const std::string& line : waiting) EXPECT_NE(line.rfind("bestmove", 0), 0u) << go;
        Send(e, std::string(go) == "go infinite" ? "stop" : "ponderhit");
        EXPECT_EQ(Last(ReadUntil(e, "bestmove")), "bestmove e6d6 ponder e8f7") << go;
    }
}

TEST_F(TablebaseSession, BadSettingsAreNamedAndTheEngineGoesOn) {
    struct Case {
        std::string line;
        std::string said;  // "" for nothing
    } cases[] = {
        {"setoption name GaviotaTbPath value /nonexistent/tables",
         "info string GaviotaTbPath: no folder /nonexistent/tables"},
        {"setoption name GaviotaTbPath value /dev", "info string GaviotaTbPath: no Gaviota tables in /dev"},
        {"setoption name GaviotaTbCache value 5000",
         "info string GaviotaTbCache 5000 is out of range (1 to 1024 MB): using 1024"},
        {"setoption name GaviotaTbCache value 0",
         "info string GaviotaTbCache 0 is out of range (1 to 1024 MB): using 1"},
        {"setoption name gaviotatbcache value 64", ""},
        {"setoption name GaviotaTbCache value 64MB", ""},
    };
    EngineProcess e = StartWithTables();
    for (const Case& c : cases) {
        Send(e, c.line);
        Send(e, "isready");
        const std::vector<std::string> lines = ReadUntil(e, "readyok");
        const std::vector<std::string> expected =
            c.said.empty() ? std::vector<std::string>{"readyok"} : std::vector<std::string>{c.said, "readyok"};
        EXPECT_EQ(lines, expected) << c.line;
        Send(e, "position fen 4k3/8/4K3/4P3/8/8/8/8 w - - 0 1");
        Send(e, "go depth 3");
        EXPECT_FALSE(BestMoveOf(Last(ReadUntil(e, "bestmove"))).empty()) << c.line;
    }
}

// Several threads probe at once in the search of a position that reaches
// the tables by captures.
TEST_F(TablebaseSession, ThreadsProbeTogether) {
    EngineProcess e = StartWithTables();
    Send(e, "setoption name Threads value 4");
    Send(e, "position fen 8/8/1k6/8/3p4/4K3/4P3/8 w - - 0 1");
    Send(e, "go depth 12");
    const std::vector<std::string> lines = ReadUntil(e, "bestmove");
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(BestMoveOf(Last(lines)), "e3d4") << Joined(lines);
    const std::vector<std::string> scores = ScoreLines(lines);
    ASSERT_FALSE(scores.empty());
    // A win the tables see ranks above every score of the evaluation.
    EXPECT_TRUE(std::regex_search(scores.back(), std::regex(" score (cp 9[5-9]\\d\\d|mate \\d+) .* tbhits \\d+")))
        << scores.back();
}

}  // namespace
