// SPDX-License-Identifier: GPL-3.0-or-later
// Searches through the real binary: results, report forms, and the protocol
// around a running search (stop, ponderhit, isready, quit, end of input).
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "tests/uci/EngineProcess.h"

namespace {

// Every line a search writes has one of the report forms.
void ExpectReportForms(const std::vector<std::string>& lines) {
    static const std::regex forms[] = {
        std::regex("^info nodes \\d+ nps \\d+$"),
        std::regex("^info nodes \\d+ currmove [a-h][1-8][a-h][1-8]q? nps \\d+ depth \\d+ currmovenumber \\d+$"),
        std::regex("^info score (cp -?\\d+|mate -?\\d+) depth \\d+ nodes \\d+ nps \\d+ time \\d+ pv( "
                   "[a-h][1-8][a-h][1-8]q?)+$"),
        std::regex("^bestmove ([a-h][1-8][a-h][1-8]q?( ponder [a-h][1-8][a-h][1-8]q?)?|\\(none\\))$"),
        std::regex("^readyok$"),
    };
    for (const std::string& line : lines) {
        bool matched = false;
        for (const std::regex& form : forms) matched = matched || std::regex_match(line, form);
        EXPECT_TRUE(matched) << line;
    }
}

struct SearchResult {
    std::vector<std::string> lines;
    std::string best;
};

SearchResult SearchPosition(EngineProcess& e, const std::string& position, const std::string& go,
                            int timeoutMs = 60000) {
    Send(e, position);
    Send(e, go);
    SearchResult r;
    r.lines = ReadUntil(e, "bestmove", timeoutMs);
    r.best = BestMoveOf(Last(r.lines));
    return r;
}

std::string LastScoreLine(const std::vector<std::string>& lines) {
    for (auto it = lines.rbegin(); it != lines.rend(); ++it)
        if (it->rfind("info score", 0) == 0) return *it;
    return {};
}

TEST(SearchSession, FindsMatesWithMateScores) {
    struct Case {
        const char* fen;
        const char* go;
        const char* best;
        const char* score;
    };
    const Case cases[] = {
        {"6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1", "go depth 7", "d1d8", "mate 1"},
        {"r2qkb1r/pp2nppp/3p4/2pNN1B1/2BnP3/3P4/PPP2PPP/R2bK2R w KQkq - 1 1", "go depth 7", "d5f6", "mate 2"},
        {"2k5/8/1K6/8/8/8/8/7R w - - 0 1", "go depth 7", "h1d1", "mate 2"},
        {"r1b1kb1r/pppp1ppp/5q2/4n3/3KP3/2N3PN/PPP4P/R1BQ1B1R b kq - 0 1", "go depth 7", "f8c5", "mate 3"},
        // Bc5+ Kxc5 Qb6+ Kd5 Qd6#: only the two plies that a single reply to
        // a check earns bring the mate within a search of depth 2.
        {"r1b1kb1r/pppp1ppp/5q2/4n3/3KP3/2N3PN/PPP4P/R1BQ1B1R b kq - 0 1", "go depth 2", "f8c5", "mate 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fen) + ", " + c.go);
        // An engine of its own: a table filled by an earlier search would
        // hand the mate to a shallow one.
        EngineProcess e = StartEngineProcess();
        SearchResult r = SearchPosition(e, std::string("position fen ") + c.fen, c.go);
        ExpectReportForms(r.lines);
        EXPECT_EQ(r.best, c.best);
        EXPECT_NE(LastScoreLine(r.lines).find(std::string("score ") + c.score + " "), std::string::npos)
            << LastScoreLine(r.lines);
        Send(e, "quit");
        EXPECT_EQ(WaitExit(e), 0);
    }
}

TEST(SearchSession, NoLegalMoveAnswersNone) {
    EngineProcess e = StartEngineProcess();
    for (const char* fen : {"7k/6Q1/6K1/8/8/8/8/8 b - - 0 1", "8/8/8/8/8/6k1/6p1/6K1 w - - 0 1"}) {
        SCOPED_TRACE(fen);
        SearchResult r = SearchPosition(e, std::string("position fen ") + fen, "go wtime 10000 btime 10000");
        ASSERT_GE(r.lines.size(), 2u);
        EXPECT_EQ(r.lines.back(), "bestmove (none)");
        EXPECT_EQ(r.lines[r.lines.size() - 2].rfind("info nodes ", 0), 0u);
    }
    Send(e, "quit");
    EXPECT_EQ(WaitExit(e), 0);
}

TEST(SearchSession, DrawsScoreZero) {
    EngineProcess e = StartEngineProcess();
    // The only move takes the queen and leaves a bare king each.
    SearchResult r = SearchPosition(e, "position fen 7k/8/8/8/8/8/6q1/7K w - - 0 1", "go wtime 100000 btime 100000");
    EXPECT_EQ(r.best, "h1g2");
    EXPECT_NE(LastScoreLine(r.lines).find("score cp 0 depth 4 "), std::string::npos) << LastScoreLine(r.lines);

    // Two queens down, White can only repeat the position of four plies
    // ago: the repetition scores 0, every other move loses. The earlier
    // occurrence is one ply after the last irreversible move (here the
    // position set up), or that very position. Each has an engine of its
    // own, so that no table entry from the other can decide it.
    for (const char* game : {"position fen 7k/2qq2p1/8/8/8/8/8/Q6K w - - 0 1 moves a1b1 h8g8 b1a1 g8h8",
                             "position fen 7k/2qq2p1/8/8/8/8/8/1Q5K b - - 0 1 moves h8g8 b1a1 g8h8"}) {
        SCOPED_TRACE(game);
        EngineProcess fresh = StartEngineProcess();
        r = SearchPosition(fresh, game, "go depth 6");
        EXPECT_EQ(r.best, "a1b1");
        EXPECT_NE(LastScoreLine(r.lines).find("score cp 0 depth 6 "), std::string::npos) << LastScoreLine(r.lines);
        Send(fresh, "quit");
        EXPECT_EQ(WaitExit(fresh), 0);
    }
    r = SearchPosition(e, "position fen 7k/2qq2p1/8/8/8/8/8/Q6K w - - 0 1", "go depth 6");
    EXPECT_EQ(LastScoreLine(r.lines).find("score cp 0 "), std::string::npos) << LastScoreLine(r.lines);

    // Several queen moves stalemate the lone king: a stalemate scores 0, so
    // the engine, a queen up, plays none of them.
    const std::string fen = "position fen 8/8/8/8/8/2q5/8/K6k b - - 0 1";
    r = SearchPosition(e, fen, "go depth 5");
    EXPECT_FALSE(LegalMoves(e, fen + " moves " + r.best).empty()) << r.best;
    EXPECT_TRUE(LegalMoves(e, fen + " moves c3b3").empty());
    Send(e, "quit");
    EXPECT_EQ(WaitExit(e), 0);
}

TEST(SearchSession, SingleLegalMoveIsAnsweredAfterDepthFour) {
    EngineProcess e = StartEngineProcess();
    long long start = NowMs();
    SearchResult r = SearchPosition(e, "position fen 7k/8/8/8/8/8/6q1/7K w - - 0 1", "go wtime 600000 btime 600000");
    EXPECT_LT(NowMs() - start, 5000);
    EXPECT_EQ(r.best, "h1g2");
    EXPECT_NE(LastScoreLine(r.lines).find(" depth 4 "), std::string::npos);
    Send(e, "quit");
    EXPECT_EQ(WaitExit(e), 0);
}

TEST(SearchSession, BestMovesAreLegalAndThePositionIsKept) {
    const char* positions[] = {
        "position startpos",
        "position startpos moves e2e4 e7e5 g1f3 b8c6 f1b5 a7a6",
        "position fen r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "position fen 8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
        "position fen 4k3/1P6/8/8/8/8/6p1/4K3 w - - 0 1",
    };
    EngineProcess e = StartEngineProcess();
    for (const char* position : positions) {
        SCOPED_TRACE(position);
        std::vector<std::string> before = LegalMoves(e, position);
        SearchResult r = SearchPosition(e, position, "go depth 5");
        ExpectReportForms(r.lines);
        EXPECT_NE(std::find(before.begin(), before.end(), r.best), before.end()) << r.best;
        // The same moves afterwards, without a new position command.
        EXPECT_EQ(before, CurrentLegalMoves(e));
    }
    // A promotion is named with its letter.
    SearchResult r = SearchPosition(e, "position fen 7k/1P6/8/8/8/8/8/K7 w - - 0 1", "go depth 5");
    EXPECT_EQ(r.best, "b7b8q");
    Send(e, "quit");
    EXPECT_EQ(WaitExit(e), 0);
}

TEST(SearchSession, DepthAndNodeLimits) {
    EngineProcess e = StartEngineProcess();
    SearchResult r = SearchPosition(e, "position startpos", "go depth 6");
    std::string score = LastScoreLine(r.lines);
    EXPECT_NE(score.find(" depth 6 "), std::string::npos) << score;
    r = SearchPosition(e, "position startpos", "go nodes 20000");
    ASSERT_GE(r.lines.size(), 2u);
    std::smatch m;
    std::string nodesLine = r.lines[r.lines.size() - 2];
    ASSERT_TRUE(std::regex_match(nodesLine, m, std::regex("^info nodes (\\d+) nps \\d+$"))) << nodesLine;
    EXPECT_GE(std::stoull(m[1].str()), 20000u);
    EXPECT_LT(std::stoull(m[1].str()), 2000000u);
    Send(e, "quit");
    EXPECT_EQ(WaitExit(e), 0);
}

TEST(SearchSession, MovetimeIsKept) {
    EngineProcess e = StartEngineProcess();
    Send(e, "position startpos moves e2e4 e7e5 g1f3");
    Send(e, "isready");
    ReadUntil(e, "readyok");
    long long start = NowMs();
    Send(e, "go movetime 1000");
    std::vector<std::string> lines = ReadUntil(e, "bestmove", 10000);
    long long took = NowMs() - start;
    EXPECT_FALSE(BestMoveOf(Last(lines)).empty());
    EXPECT_GE(took, 900);
    EXPECT_LE(took, 1000 + 512 + 300);
    Send(e, "quit");
    EXPECT_EQ(WaitExit(e), 0);
}

TEST(SearchSession, InfiniteAndPonderSearchesEndOnStop) {
    EngineProcess e = StartEngineProcess();
    for (const char* go : {"go infinite", "go ponder wtime 1000 btime 1000"}) {
        SCOPED_TRACE(go);
        Send(e, "position startpos");
        Send(e, go);
        // Nothing ends it by itself, not even the clock of a ponder search.
        EXPECT_TRUE(ReadUntil(e, "bestmove", 2500).empty());
        long long start = NowMs();
        Send(e, "stop");
        std::vector<std::string> lines = ReadUntil(e, "bestmove", 5000);
        EXPECT_LE(NowMs() - start, 512 + 400);
        EXPECT_FALSE(BestMoveOf(Last(lines)).empty());
    }
    // With no legal move at all, an infinite search still waits for stop.
    Send(e, "position fen 7k/6Q1/6K1/8/8/8/8/8 b - - 0 1");
    Send(e, "go infinite");
    EXPECT_TRUE(ReadUntil(e, "bestmove", 1500).empty());
    Send(e, "isready");
    EXPECT_EQ(Last(ReadUntil(e, "readyok", 2000)), "readyok");
    Send(e, "stop");
    EXPECT_EQ(Last(ReadUntil(e, "bestmove", 3000)), "bestmove (none)");
    Send(e, "quit");
    EXPECT_EQ(WaitExit(e), 0);
}

TEST(SearchSession, PonderhitTurnsPonderingIntoATimedSearch) {
    EngineProcess e = StartEngineProcess();
    Send(e, "position startpos moves e2e4");
    Send(e, "go ponder wtime 3000 btime 3000");
    EXPECT_TRUE(ReadUntil(e, "bestmove", 1500).empty());
    Send(e, "ponderhit");
    // Black's 3 s leave a hard limit of 35 ms from the go line, long past.
    std::vector<std::string> lines = ReadUntil(e, "bestmove", 3000);
    EXPECT_FALSE(BestMoveOf(Last(lines)).empty());
    Send(e, "quit");
    EXPECT_EQ(WaitExit(e), 0);
}

// A "ponderhit" that no ponder search waits for, whether it comes between
// searches, to a ponder search that it ends, or during a search that does
// not ponder, is not kept for the next ponder search: that one still waits
// for its own "ponderhit" or "stop", though its clock has run out.
TEST(SearchSession, AnEarlierPonderhitIsNotKeptForTheNextPonderSearch) {
    struct Case {
        const char* what;
        const char* go;   // the search the ponderhit comes to, "" for none
        const char* end;  // the line that then ends the ponder search
    };
    const Case cases[] = {
        // The command loop takes no note of it.
        {"ponderhit with no search", "", "ponderhit"},
        {"a ponder search ended by ponderhit", "go ponder wtime 3000 btime 3000", "ponderhit"},
        {"ponderhit during go infinite", "go infinite", "stop"},
    };
    const std::string position = "position startpos moves e2e4";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EngineProcess e = StartEngineProcess();
        const std::vector<std::string> legal = LegalMoves(e, position);
        if (*c.go == 0) {
            Send(e, "ponderhit");
        } else {
            Send(e, "position startpos");
            Send(e, c.go);
            ASSERT_FALSE(ReadUntil(e, "info nodes", 3000).empty());
            Send(e, "ponderhit");
            // The ponderhit turns the ponder search into one on White's 3 s,
            // which ends it within milliseconds; the infinite one waits for
            // its stop.
            if (std::string(c.go) == "go infinite") Send(e, "stop");
            ASSERT_FALSE(BestMoveOf(Last(ReadUntil(e, "bestmove", 3000))).empty());
        }
        Send(e, "isready");
        ASSERT_EQ(Last(ReadUntil(e, "readyok", 3000)), "readyok");
        Send(e, position);
        Send(e, "go ponder wtime 200 btime 200");
        // Black's 200 ms leave a hard limit long past within this second.
        const std::vector<std::string> early = ReadUntil(e, "bestmove", 1000);
        EXPECT_TRUE(early.empty()) << "the ponder search ended by itself: " << Last(early);
        if (early.empty()) {
            Send(e, c.end);
            const std::string best = BestMoveOf(Last(ReadUntil(e, "bestmove", 3000)));
            EXPECT_NE(std::find(legal.begin(), legal.end(), best), legal.end()) << "bestmove " << best;
        }
        Send(e, "quit");
        EXPECT_EQ(WaitExit(e), 0);
    }
}

TEST(SearchSession, IsreadyIsAnsweredDuringASearch) {
    EngineProcess e = StartEngineProcess();
    Send(e, "position startpos");
    Send(e, "go infinite");
    ReadUntil(e, "info nodes", 3000);
    long long start = NowMs();
    Send(e, "isready");
    std::vector<std::string> lines = ReadUntil(e, "readyok", 3000);
    EXPECT_EQ(Last(lines), "readyok");
    EXPECT_LE(NowMs() - start, 512 + 400);
    for (const std::string& line : lines) EXPECT_EQ(line.rfind("bestmove", 0), std::string::npos);
    Send(e, "stop");
    EXPECT_FALSE(BestMoveOf(Last(ReadUntil(e, "bestmove", 3000))).empty());
    Send(e, "quit");
    EXPECT_EQ(WaitExit(e), 0);
}

// Windows interfaces end their lines with CR LF. Every command a search
// reads must be recognised with it, in an infinite and in a ponder search;
// each search that goes on after the command is then ended with "stop\r\n"
// and the engine with "quit\r\n".
TEST(SearchSession, CommandsWithCrLfDuringASearch) {
    struct Case {
        const char* go;
        const char* command;
        const char* answer;  // the first line of the answer
        bool endsTheSearch;
    };
    const Case cases[] = {
        {"go infinite", "isready", "readyok", false},
        {"go infinite", "stop", "bestmove", true},
        {"go infinite", "quit", "bestmove", true},
        {"go ponder wtime 1000 btime 1000", "isready", "readyok", false},
        // The clock of the go line is long past: the search ends at once.
        {"go ponder wtime 1000 btime 1000", "ponderhit", "bestmove", true},
        {"go ponder wtime 1000 btime 1000", "stop", "bestmove", true},
        {"go ponder wtime 1000 btime 1000", "quit", "bestmove", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.go) + ", then " + c.command);
        EngineProcess e = StartEngineProcess();
        SendBytes(e, "position startpos\r\n");
        SendBytes(e, std::string(c.go) + "\r\n");
        // The search is running and polling its input.
        ASSERT_FALSE(ReadUntil(e, "info nodes", 3000).empty());
        SendBytes(e, std::string(c.command) + "\r\n");
        std::vector<std::string> lines = ReadUntil(e, c.answer, 3000);
        EXPECT_EQ(Last(lines).rfind(c.answer, 0), 0u) << "no answer to " << c.command;
        if (!c.endsTheSearch) {
            for (const std::string& line : lines) EXPECT_EQ(line.rfind("bestmove", 0), std::string::npos) << line;
            SendBytes(e, "stop\r\n");
            lines = ReadUntil(e, "bestmove", 3000);
        }
        EXPECT_FALSE(BestMoveOf(Last(lines)).empty()) << Last(lines);
        if (std::string(c.command) != "quit") SendBytes(e, "quit\r\n");
        EXPECT_EQ(WaitExit(e, 3000), 0);
    }
}

TEST(SearchSession, QuitAndEndOfInputDuringASearch) {
    {
        EngineProcess e = StartEngineProcess();
        Send(e, "position startpos");
        Send(e, "go infinite");
        ReadUntil(e, "info nodes", 3000);
        Send(e, "quit");
        EXPECT_FALSE(BestMoveOf(Last(ReadUntil(e, "bestmove", 3000))).empty());
        EXPECT_EQ(WaitExit(e, 3000), 0);
    }
    for (const char* go : {"go infinite", "go ponder wtime 1000 btime 1000"}) {
        SCOPED_TRACE(go);
        EngineProcess e = StartEngineProcess();
        Send(e, "position startpos");
        Send(e, go);
        CloseInput(e);
        EXPECT_FALSE(BestMoveOf(Last(ReadUntil(e, "bestmove", 3000))).empty());
        EXPECT_EQ(WaitExit(e, 3000), 0);
    }
    // A search with its own limit finishes normally first.
    SessionResult r = RunSession("position startpos\ngo depth 6\n");
    EXPECT_NE(r.output.find(" depth 6 "), std::string::npos);
    EXPECT_NE(r.output.find("bestmove "), std::string::npos);
    EXPECT_EQ(r.status, 0);
}

TEST(SearchSession, StopRightAfterGo) {
    SessionResult r = RunSession("position startpos\ngo infinite\nstop\nisready\n");
    EXPECT_NE(r.output.find("bestmove "), std::string::npos);
    EXPECT_NE(r.output.find("readyok\r\n"), std::string::npos);
    EXPECT_EQ(r.status, 0);
}

}  // namespace
