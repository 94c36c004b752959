// SPDX-License-Identifier: GPL-3.0-or-later
// Analysis through the real binary: several lines (MultiPV), searchmoves,
// go mate and Clear Hash, with the protocol around a running search.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/uci/EngineProcess.h"

namespace {

bool Contains(const std::vector<std::string>& moves, const std::string& move) {
    return std::find(moves.begin(), moves.end(), move) != moves.end();
}

// The position command with moves played behind it.
std::string After(const std::string& position, const std::vector<std::string>& moves, std::size_t count) {
    std::string line = position + (position.find(" moves") == std::string::npos ? " moves" : "");
    for (std::size_t i = 0; i < count; ++i) line += " " + moves[i];
    return line;
}

// Every move of the line is legal where it is played.
void ExpectLegalLine(EngineProcess& e, const std::string& position, const std::vector<std::string>& line) {
    for (std::size_t i = 0; i < line.size(); ++i)
        EXPECT_TRUE(Contains(LegalMoves(e, After(position, line, i)), line[i])) << "move " << i + 1 << " of the line";
}

// A line of several: "info depth D multipv K score S nodes N nps R time T pv ...".
struct PVLine {
    int depth;
    int rank;
    std::string score;  // "cp 25" or "mate 3"
    int order;          // the score as a number that sorts as the scores do
    std::vector<std::string> pv;
};

bool ReadPVLine(const std::string& line, PVLine& out) {
    static const std::regex form(
        "^info depth (\\d+) multipv (\\d+) score ((cp|mate) (-?\\d+)) nodes \\d+ nps \\d+ time \\d+ pv((?: "
        "[a-h][1-8][a-h][1-8]q?)+)$");
    std::smatch m;
    if (!std::regex_match(line, m, form)) return false;
    out.depth = std::stoi(m[1].str());
    out.rank = std::stoi(m[2].str());
    out.score = m[3].str();
    const int n = std::stoi(m[5].str());
    out.order = m[4].str() == "cp" ? n : n > 0 ? 10000000 - n : -10000000 - n;
    out.pv.clear();
    std::istringstream moves(m[6].str());
    for (std::string move; moves >> move;) out.pv.push_back(move);
    return true;
}

// Every line of a search with several lines has one of these forms.
void ExpectMultiPVForms(const std::vector<std::string>& lines) {
    static const std::regex forms[] = {
        std::regex("^info nodes \\d+ nps \\d+$"),
        std::regex("^info nodes \\d+ currmove [a-h][1-8][a-h][1-8]q? nps \\d+ depth \\d+ currmovenumber \\d+$"),
        std::regex("^bestmove ([a-h][1-8][a-h][1-8]q?( ponder [a-h][1-8][a-h][1-8]q?)?|\\(none\\))$"),
        std::regex("^readyok$"),
    };
    for (const std::string& line : lines) {
        PVLine pv;
        bool matched = ReadPVLine(line, pv);
        for (const std::regex& form : forms) matched = matched || std::regex_match(line, form);
        EXPECT_TRUE(matched) << line;
    }
}

// The reports of lines, cut into blocks: each begins with multipv 1.
std::vector<std::vector<PVLine>> Blocks(const std::vector<std::string>& lines) {
    std::vector<std::vector<PVLine>> blocks;
    for (const std::string& line : lines) {
        PVLine pv;
        if (!ReadPVLine(line, pv)) continue;
        if (pv.rank == 1 || blocks.empty()) blocks.emplace_back();
        blocks.back().push_back(pv);
    }
    return blocks;
}

// Ranks 1..count in order, each with another first move, among the moves
// given; lines start at depth 2, and in that iteration the block grows by
// one line at a time as each is found.
void ExpectBlock(const std::vector<PVLine>& block, std::size_t count, const std::vector<std::string>& moves) {
    ASSERT_LE(block.size(), count);
    std::set<std::string> firsts;
    for (std::size_t i = 0; i < block.size(); ++i) {
        EXPECT_GE(block[i].depth, 2) << "rank " << i + 1;
        if (block.size() < count) {
            EXPECT_EQ(block[i].depth, 2) << "rank " << i + 1 << " of a short block";
        }
        EXPECT_EQ(block[i].rank, static_cast<int>(i + 1));
        EXPECT_TRUE(Contains(moves, block[i].pv[0])) << block[i].pv[0];
        firsts.insert(block[i].pv[0]);
    }
    EXPECT_EQ(firsts.size(), block.size());
}

// The lines of one depth, best first.
void ExpectSorted(const std::vector<PVLine>& block) {
    for (std::size_t i = 1; i < block.size(); ++i)
        if (block[i].depth == block[i - 1].depth) {
            EXPECT_GE(block[i - 1].order, block[i].order) << "rank " << i + 1;
        }
}

std::string PonderOf(const std::string& line) {
    std::smatch m;
    static const std::regex form("^bestmove (\\S+)( ponder (\\S+))?$");
    return std::regex_match(line, m, form) ? m[3].str() : std::string();
}

std::vector<std::string> Search(EngineProcess& e, const std::string& position, const std::string& go,
                                int timeoutMs = 30000) {
    Send(e, position);
    Send(e, go);
    return ReadUntil(e, "bestmove", timeoutMs);
}

// Each search's lines with the figures that depend on the clock taken out.
std::vector<std::string> WithoutTimes(const std::vector<std::string>& lines) {
    static const std::regex rate(" nps \\d+"), time(" time \\d+"), poll("^info nodes \\d+ nps \\d+$");
    std::vector<std::string> kept;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // The 512 ms progress lines come when the clock says; the last
        // nodes line, before bestmove, is the search's own.
        if (std::regex_match(lines[i], poll) && i + 2 != lines.size()) continue;
        kept.push_back(std::regex_replace(std::regex_replace(lines[i], rate, " nps X"), time, " time X"));
    }
    return kept;
}

// The lines written in the next ms milliseconds, or up to bestmove if it
// comes sooner.
std::vector<std::string> ReadFor(EngineProcess& e, int ms) {
    const long long deadline = NowMs() + ms;
    std::vector<std::string> lines;
    for (long long left = ms; left > 0; left = deadline - NowMs()) {
        std::string raw = ReadRawLine(e, static_cast<int>(left));
        // A line cut by the deadline is read to its end.
        if (!raw.empty() && raw.back() != '\n') raw += ReadRawLine(e, 5000);
        if (raw.empty()) break;
        while (!raw.empty() && (raw.back() == '\n' || raw.back() == '\r')) raw.pop_back();
        lines.push_back(raw);
        if (raw.rfind("bestmove", 0) == 0) break;
    }
    return lines;
}

std::string NodesOf(const std::vector<std::string>& lines) { return lines.size() >= 2 ? lines[lines.size() - 2] : ""; }

TEST(AnalysisSession, MultiPVOneWritesTheSingleLineReports) {
    EngineProcess e = StartEngineProcess({"--seed", "5"});
    const std::string position = "position fen r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4";
    const std::vector<std::string> first = WithoutTimes(Search(e, position, "go depth 9"));
    for (const std::string& line : first) EXPECT_EQ(line.find("multipv"), std::string::npos) << line;
    Send(e, "setoption name MultiPV value 3");
    Send(e, "setoption name Clear Hash");
    EXPECT_EQ(Blocks(Search(e, position, "go depth 9")).back().size(), 3u);
    Send(e, "setoption name multipv value 1");
    Send(e, "setoption name Clear Hash");
    EXPECT_EQ(WithoutTimes(Search(e, position, "go depth 9")), first);
    Send(e, "quit");
    EXPECT_EQ(WaitExit(e), 0);
}

TEST(AnalysisSession, LinesOnRootsWithFewAndManyMoves) {
    struct Case {
        const char* position;
        std::size_t legal;
    };
    const Case cases[] = {
        {"position fen 7k/8/8/8/8/8/6q1/7K w - - 0 1", 1},
        {"position fen k7/8/8/8/8/8/8/K1r5 w - - 0 1", 2},
        {"position fen k7/8/8/8/8/8/8/K7 w - - 0 1", 3},
        {"position fen r1bqk2r/pppp1ppp/2n2n2/2b1p3/2B1P3/2NP1N2/PPP2PPP/R1BQK2R w KQkq - 0 5", 40},
    };
    EngineProcess e = StartEngineProcess();
    for (const Case& c : cases) {
        const std::vector<std::string> legal = LegalMoves(e, c.position);
        ASSERT_EQ(legal.size(), c.legal) << c.position;
        for (int lines : {3, 300}) {
            SCOPED_TRACE(std::string(c.position) + ", MultiPV " + std::to_string(lines));
            Send(e, "setoption name MultiPV value " + std::to_string(lines));
            const std::vector<std::string> out = Search(e, c.position, "go depth 6");
            ExpectMultiPVForms(out);
            const std::vector<std::vector<PVLine>> blocks = Blocks(out);
            ASSERT_FALSE(blocks.empty());
            const std::size_t count = std::min<std::size_t>(c.legal, static_cast<std::size_t>(lines));
            for (const std::vector<PVLine>& block : blocks) {
                ExpectBlock(block, count, legal);
                ExpectSorted(block);
            }
            // The last iteration is complete: every line is of its depth (4
            // for a single move, which ends there).
            const std::vector<PVLine>& last = blocks.back();
            for (const PVLine& line : last) EXPECT_EQ(line.depth, c.legal == 1 ? 4 : 6);
            EXPECT_EQ(BestMoveOf(Last(out)), last[0].pv[0]);
            EXPECT_EQ(PonderOf(Last(out)), last[0].pv.size() > 1 ? last[0].pv[1] : "");
            for (const PVLine& line : last) ExpectLegalLine(e, c.position, line.pv);
        }
    }
    Send(e, "quit");
    EXPECT_EQ(WaitExit(e), 0);
}

// The first moves of a block's lines, rank 1 first.
std::vector<std::string> FirstMoves(const std::vector<PVLine>& block) {
    std::vector<std::string> moves;
    for (const PVLine& line : block) moves.push_back(line.pv[0]);
    return moves;
}

// With bare kings every line scores 0: the lines keep the order in which
// they were first found, from report to report, and the best move is line 1.
TEST(AnalysisSession, LinesOfEqualScoreKeepTheirOrder) {
    const std::string position = "position fen 8/8/8/4k3/8/8/8/4K3 w - - 0 1";
    for (std::size_t count : {3u, 5u}) {
        SCOPED_TRACE("MultiPV " + std::to_string(count));
        EngineProcess e = StartEngineProcess();
        const std::vector<std::string> legal = LegalMoves(e, position);
        ASSERT_EQ(legal.size(), 5u);
        Send(e, "setoption name MultiPV value " + std::to_string(count));
        const std::vector<std::string> out = Search(e, position, "go depth 6");
        ExpectMultiPVForms(out);
        const std::vector<std::vector<PVLine>> blocks = Blocks(out);
        ASSERT_FALSE(blocks.empty());
        ASSERT_EQ(blocks.back().size(), count);
        ASSERT_EQ(blocks.back().back().depth, 6);
        // The order of the first block with all its lines.
        const auto full = std::find_if(blocks.begin(), blocks.end(),
                                       [count](const std::vector<PVLine>& block) { return block.size() == count; });
        const std::vector<std::string> order = FirstMoves(*full);
        for (std::size_t b = 0; b < blocks.size(); ++b) {
            SCOPED_TRACE("block " + std::to_string(b + 1) + " of depth " + std::to_string(blocks[b][0].depth));
            ExpectBlock(blocks[b], count, legal);
            for (const PVLine& line : blocks[b]) ASSERT_EQ(line.score, "cp 0");
            // A block of the second iteration, still growing, is the start
            // of that order; every complete block is the whole of it.
            const std::vector<std::string> firsts = FirstMoves(blocks[b]);
            EXPECT_EQ(firsts,
                      std::vector<std::string>(order.begin(), order.begin() + static_cast<long>(firsts.size())));
        }
        EXPECT_EQ(BestMoveOf(Last(out)), blocks.back()[0].pv[0]);
        Send(e, "quit");
        EXPECT_EQ(WaitExit(e), 0);
    }
}

TEST(AnalysisSession, SearchMovesRestrictTheRoot) {
    struct Case {
        int lines;
        const char* go;
        std::vector<std::string> moves;  // empty: all legal moves
        int depth;                       // the depth the search ends at, 0 for a search on the clock
    };
    const Case cases[] = {
        {1, "go depth 5 searchmoves e2e4 d2d4 zz e2e4", {"e2e4", "d2d4"}, 5},
        {3, "go searchmoves g1f3 b1c3 a2a3 depth 5", {"g1f3", "b1c3", "a2a3"}, 5},
        // A single move still goes as deep as asked.
        {3, "go searchmoves e2e4 depth 6", {"e2e4"}, 6},
        {2, "go searchmoves a1a1 e2e5 depth 4", {}, 4},
        {2, "go nodes 30000 searchmoves h2h3 h2h4 e7e5", {"h2h3", "h2h4"}, 0},
        {1, "go wtime 2000 btime 2000 searchmoves b2b3 g2g3", {"b2b3", "g2g3"}, 0},
        {2, "go searchmoves c2c4 f2f3 movetime 300", {"c2c4", "f2f3"}, 0},
    };
    EngineProcess e = StartEngineProcess();
    const std::string position = "position startpos";
    const std::vector<std::string> all = LegalMoves(e, position);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.go + std::string(", MultiPV ") + std::to_string(c.lines));
        Send(e, "setoption name MultiPV value " + std::to_string(c.lines));
        const std::vector<std::string> moves = c.moves.empty() ? all : c.moves;
        const std::vector<std::string> out = Search(e, position, c.go);
        EXPECT_TRUE(Contains(moves, BestMoveOf(Last(out)))) << Last(out);
        static const std::regex currentMove("^info nodes \\d+ currmove (\\S+) .*$"), single(".* pv (\\S+).*");
        for (const std::string& line : out) {
            std::smatch m;
            if (std::regex_match(line, m, currentMove)) {
                EXPECT_TRUE(Contains(moves, m[1].str())) << line;
            }
            if (c.lines == 1 && std::regex_match(line, m, single)) {
                EXPECT_TRUE(Contains(moves, m[1].str())) << line;
            }
        }
        if (c.lines > 1) {
            const std::vector<std::vector<PVLine>> blocks = Blocks(out);
            ASSERT_FALSE(blocks.empty());
            for (const std::vector<PVLine>& block : blocks)
                ExpectBlock(block, std::min<std::size_t>(moves.size(), static_cast<std::size_t>(c.lines)), moves);
            EXPECT_EQ(BestMoveOf(Last(out)), blocks.back()[0].pv[0]);
            if (c.depth > 0) {
                EXPECT_EQ(blocks.back().back().depth, c.depth);
            }
        } else if (c.depth > 0) {
            std::string last;
            for (const std::string& line : out)
                if (line.rfind("info score", 0) == 0) last = line;
            EXPECT_NE(last.find(" depth " + std::to_string(c.depth) + " "), std::string::npos) << last;
        }
    }
    Send(e, "quit");
    EXPECT_EQ(WaitExit(e), 0);
}

TEST(AnalysisSession, GoMateStopsAtTheMate) {
    struct Case {
        const char* fen;
        const char* go;
        int lines;
        const char* best;   // "" for any legal move
        const char* score;  // of the last line 1
        int lastDepth;      // 0: the depth at which the mate first shows
    };
    const Case cases[] = {
        {"6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1", "go mate 1", 1, "d1d8", "mate 1", 0},
        {"r2qkb1r/pp2nppp/3p4/2pNN1B1/2BnP3/3P4/PPP2PPP/R2bK2R w KQkq - 1 1", "go mate 2", 1, "d5f6", "mate 2", 0},
        {"2k5/8/1K6/8/8/8/8/7R w - - 0 1", "go mate 2", 3, "h1d1", "mate 2", 0},
        {"r1b1kb1r/pppp1ppp/5q2/4n3/3KP3/2N3PN/PPP4P/R1BQ1B1R b kq - 0 1", "go mate 3", 1, "f8c5", "mate 3", 0},
        {"r1b1kb1r/pppp1ppp/5q2/4n3/3KP3/2N3PN/PPP4P/R1BQ1B1R b kq - 0 1", "go mate 3", 2, "f8c5", "mate 3", 0},
        // A longer mate than asked for does not stop the search: it ends at
        // depth 2N + 4.
        {"2k5/8/1K6/8/8/8/8/7R w - - 0 1", "go mate 1", 1, "h1d1", "mate 2", 6},
        // No mate: the best move found at that depth.
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "go mate 2", 1, "", "cp", 8},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "go mate 2", 3, "", "cp", 8},
        // Another limit replaces the mate's depth.
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "go mate 1 depth 3", 1, "", "cp", 3},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "go depth 7 mate 1", 1, "", "cp", 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fen) + ", " + c.go + ", MultiPV " + std::to_string(c.lines));
        // An engine of its own, so that no table entry hands over a mate.
        EngineProcess e = StartEngineProcess();
        Send(e, "setoption name MultiPV value " + std::to_string(c.lines));
        const std::string position = std::string("position fen ") + c.fen;
        const std::vector<std::string> out = Search(e, position, c.go);
        // Line 1 of each report: the score, the depth and the move.
        std::vector<std::string> scores, moves;
        std::vector<int> depths;
        static const std::regex single("^info score (\\S+ -?\\d+) depth (\\d+) .* pv (\\S+).*$");
        for (const std::string& line : out) {
            std::smatch m;
            PVLine pv;
            if (c.lines == 1 && std::regex_match(line, m, single)) {
                scores.push_back(m[1].str());
                depths.push_back(std::stoi(m[2].str()));
                moves.push_back(m[3].str());
            } else if (c.lines > 1 && ReadPVLine(line, pv) && pv.rank == 1) {
                scores.push_back(pv.score);
                depths.push_back(pv.depth);
                moves.push_back(pv.pv[0]);
            }
        }
        ASSERT_FALSE(scores.empty());
        EXPECT_EQ(scores.back().rfind(c.score, 0), 0u) << scores.back();
        EXPECT_EQ(BestMoveOf(Last(out)), moves.back());
        if (*c.best != 0) {
            EXPECT_EQ(BestMoveOf(Last(out)), c.best);
        }
        EXPECT_TRUE(Contains(LegalMoves(e, position), BestMoveOf(Last(out))));
        if (c.lastDepth > 0) {
            EXPECT_EQ(depths.back(), c.lastDepth);
        } else {
            // The iteration that first shows the mate is the last one.
            const auto firstMate = std::find(scores.begin(), scores.end(), c.score) - scores.begin();
            EXPECT_EQ(depths.back(), depths[static_cast<std::size_t>(firstMate)]);
        }
        Send(e, "quit");
        EXPECT_EQ(WaitExit(e), 0);
    }

    // With a move time the clock ends the search long before the depth of
    // the mate alone (44).
    EngineProcess e = StartEngineProcess();
    Send(e, "position startpos");
    Send(e, "isready");
    ReadUntil(e, "readyok");
    const long long start = NowMs();
    Send(e, "go mate 20 movetime 400");
    EXPECT_FALSE(BestMoveOf(Last(ReadUntil(e, "bestmove", 10000))).empty());
    EXPECT_GE(NowMs() - start, 350);
    EXPECT_LE(NowMs() - start, 400 + 512 + 300);
    Send(e, "quit");
    EXPECT_EQ(WaitExit(e), 0);
}

TEST(AnalysisSession, ClearHashRepeatsASearch) {
    const std::string position = "position fen r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P3/2NP1N2/PPP1QPPP/R4RK1 w - - 0 10";
    for (const char* lines : {"1", "3"}) {
        SCOPED_TRACE(std::string("MultiPV ") + lines);
        EngineProcess e = StartEngineProcess({"--seed", "11"});
        Send(e, std::string("setoption name MultiPV value ") + lines);
        const std::vector<std::string> first = WithoutTimes(Search(e, position, "go depth 8"));
        Send(e, "setoption name Clear Hash");
        const std::vector<std::string> second = WithoutTimes(Search(e, position, "go depth 8"));
        EXPECT_EQ(second, first);
        // Without it the table of the last search shortens the next one.
        const std::vector<std::string> third = WithoutTimes(Search(e, position, "go depth 8"));
        EXPECT_NE(NodesOf(third), NodesOf(first));
        Send(e, "quit");
        EXPECT_EQ(WaitExit(e), 0);
    }
}

// stop, isready, ponderhit and the clock act on a search of several lines as
// on one of a single line.
TEST(AnalysisSession, ProtocolDuringASearchOfSeveralLines) {
    EngineProcess e = StartEngineProcess();
    Send(e, "setoption name MultiPV value 3");
    const std::vector<std::string> startMoves = LegalMoves(e, "position startpos");

    for (const char* go : {"go infinite", "go searchmoves e2e4 d2d4 infinite", "go ponder wtime 1000 btime 1000"}) {
        SCOPED_TRACE(go);
        Send(e, "position startpos");
        Send(e, go);
        // Nothing ends it by itself.
        std::vector<std::string> all = ReadFor(e, 1500);
        EXPECT_TRUE(all.empty() || Last(all).rfind("bestmove", 0) != 0) << Last(all);
        long long start = NowMs();
        Send(e, "isready");
        std::vector<std::string> out = ReadUntil(e, "readyok", 3000);
        EXPECT_EQ(Last(out), "readyok");
        EXPECT_LE(NowMs() - start, 512 + 400);
        all.insert(all.end(), out.begin(), out.end());
        start = NowMs();
        Send(e, "stop");
        out = ReadUntil(e, "bestmove", 3000);
        EXPECT_LE(NowMs() - start, 512 + 400);
        all.insert(all.end(), out.begin(), out.end());
        ExpectMultiPVForms(all);
        // The best move is line 1 of the last report.
        const std::vector<std::vector<PVLine>> blocks = Blocks(all);
        ASSERT_FALSE(blocks.empty());
        EXPECT_EQ(BestMoveOf(Last(out)), blocks.back()[0].pv[0]);
        const std::size_t count = std::string(go).find("searchmoves") != std::string::npos ? 2 : 3;
        for (const std::vector<PVLine>& block : blocks) ExpectBlock(block, count, startMoves);
    }

    Send(e, "position startpos moves e2e4");
    Send(e, "go ponder wtime 3000 btime 3000");
    EXPECT_TRUE(ReadUntil(e, "bestmove", 1500).empty());
    Send(e, "ponderhit");
    // Black's 3 s leave a hard limit of 35 ms from the go line, long past.
    EXPECT_FALSE(BestMoveOf(Last(ReadUntil(e, "bestmove", 3000))).empty());

    for (const char* go : {"go movetime 800", "go wtime 4000 btime 4000"}) {
        SCOPED_TRACE(go);
        Send(e, "position startpos moves e2e4 e7e5");
        Send(e, "isready");
        ReadUntil(e, "readyok");
        const long long start = NowMs();
        Send(e, go);
        const std::vector<std::string> out = ReadUntil(e, "bestmove", 10000);
        const long long took = NowMs() - start;
        EXPECT_FALSE(BestMoveOf(Last(out)).empty());
        EXPECT_LE(took, 800 + 512 + 300);
        if (std::string(go) == "go movetime 800") {
            EXPECT_GE(took, 700);
        }
    }
    Send(e, "quit");
    EXPECT_EQ(WaitExit(e), 0);
}

}  // namespace
