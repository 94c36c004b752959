// SPDX-License-Identifier: GPL-3.0-or-later
// The options together through the real binary: Threads, MultiPV, a
// strength level, the opening book, Move Overhead and Slow Mover, each pair
// of their values in at least one row of a small table, and in every row
// every kind of go line keeps the rules that hold whatever the options: a
// legal best move within the line's limit, a score or a book move before
// it, the best move from line 1 of the last report, node counts that never
// fall, no line of depth 1 among several, and stop and isready answered at
// once.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iterator>
#include <ostream>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tests/uci/EngineProcess.h"

namespace {

const std::string SmallBook = std::string(TAVRILO_TEST_DATA_ROOT) + "/book/small.bin";

// What a search may take past its move time before "bestmove" counts as
// late: the engine ends it within milliseconds, but two loaded cores under
// ThreadSanitizer, with four search threads on them, can hold up the last
// iteration and the helpers' stop for far longer.
constexpr long long LateMs = 1000;

// The clock of both sides in the clock and ponder searches.
constexpr long long ClockMs = 3000;

// One set of options: a row of the table.
struct Row {
    int threads;
    int multiPV;
    int elo;  // UCI_Elo with UCI_LimitStrength on; 0 for full strength
    bool book;
    int overhead;
    int slowMover;
    unsigned seed;  // of the engine's keys and of this test's random choices
};

// The values each option takes, and where a row keeps it.
struct Factor {
    const char* name;
    std::vector<int> values;
    int (*of)(const Row&);
};

const Factor Factors[] = {
    {"Threads", {1, 4}, [](const Row& r) { return r.threads; }},
    {"MultiPV", {1, 3}, [](const Row& r) { return r.multiPV; }},
    {"level", {0, 1200, 1800}, [](const Row& r) { return r.elo; }},
    {"OwnBook", {0, 1}, [](const Row& r) { return r.book ? 1 : 0; }},
    {"Move Overhead", {0, 100}, [](const Row& r) { return r.overhead; }},
    {"Slow Mover", {100, 300}, [](const Row& r) { return r.slowMover; }},
};

// Every pair of values of two options in at least one row. Six rows cannot
// do it: each level would have two rows that differ in all five other
// options, and two of those five would then be equal in all three pairs of
// rows, or unequal in all three, leaving out two of their four pairs of
// values. Seven can; eight spread the values more evenly.
const Row Rows[] = {
    // Threads, MultiPV, level, book, Move Overhead, Slow Mover, seed
    {1, 1, 0, false, 0, 100, 101},
    {1, 1, 1200, true, 100, 100, 102},
    // Fails: level 1200 with MultiPV 3 (see the known fault in Search).
    {4, 3, 1200, false, 0, 300, 103},
    {4, 3, 0, true, 100, 300, 104},
    {4, 1, 1800, false, 0, 300, 105},
    {1, 1, 0, true, 0, 300, 106},
    {4, 3, 1800, true, 100, 100, 107},
    {1, 3, 1800, false, 100, 100, 108},
};

std::string RowName(const Row& r) {
    return "Threads" + std::to_string(r.threads) + "_MultiPV" + std::to_string(r.multiPV) + "_" +
           (r.elo > 0 ? "Elo" + std::to_string(r.elo) : std::string("FullStrength")) + "_" +
           (r.book ? "Book" : "NoBook") + "_Overhead" + std::to_string(r.overhead) + "_SlowMover" +
           std::to_string(r.slowMover);
}

void PrintTo(const Row& r, std::ostream* out) { *out << RowName(r); }

TEST(CombinationTable, CoversEveryPairOfValues) {
    for (const Row& r : Rows)
        for (const Factor& f : Factors) {
            EXPECT_NE(std::find(f.values.begin(), f.values.end(), f.of(r)), f.values.end())
                << RowName(r) << ": " << f.name << " " << f.of(r) << " is none of its values";
        }
    for (std::size_t i = 0; i < std::size(Factors); ++i)
        for (std::size_t j = i + 1; j < std::size(Factors); ++j)
            for (int a : Factors[i].values)
                for (int b : Factors[j].values) {
                    const bool covered = std::any_of(std::begin(Rows), std::end(Rows), [&](const Row& r) {
                        return Factors[i].of(r) == a && Factors[j].of(r) == b;
                    });
                    EXPECT_TRUE(covered) << "no row has " << Factors[i].name << " " << a << " with " << Factors[j].name
                                         << " " << b;
                }
    std::vector<unsigned> seeds;
    for (const Row& r : Rows) seeds.push_back(r.seed);
    std::sort(seeds.begin(), seeds.end());
    EXPECT_EQ(std::adjacent_find(seeds.begin(), seeds.end()), seeds.end()) << "two rows share a seed";
}

// The positions each row searches.
struct Spot {
    const char* name;
    std::string command;
    bool inBook;       // the test book has moves for it
    const char* mate;  // the move that mates in 2, or nullptr where there is none
};

const Spot Spots[] = {
    {"start", "position startpos", true, nullptr},
    {"Two Knights", "position fen r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4", false, nullptr},
    // 1. Nf6+ gxf6 2. Bxf7#.
    {"mate in 2", "position fen r2qkb1r/pp2nppp/3p4/2pNN1B1/2BnP3/3P4/PPP2PPP/R2bK2R w KQkq - 1 1", false, "d5f6"},
};

enum class Kind { Clock, MoveTime, Depth, Ponder, SearchMoves, Mate, Infinite };

constexpr Kind Kinds[] = {Kind::Clock,       Kind::MoveTime, Kind::Depth,   Kind::Ponder,
                          Kind::SearchMoves, Kind::Mate,     Kind::Infinite};

const std::string ClockFields =
    " wtime " + std::to_string(ClockMs) + " btime " + std::to_string(ClockMs) + " winc 50 binc 50";

// The book answers a plain go line; these always search.
bool BookMayAnswer(Kind k) { return k == Kind::Clock || k == Kind::MoveTime || k == Kind::Depth; }

const std::regex ProgressForm("^info nodes \\d+ nps \\d+$");
const std::regex CurrentMoveForm(
    "^info nodes \\d+ currmove [a-h][1-8][a-h][1-8][qrbn]? nps \\d+ depth \\d+ currmovenumber \\d+$");
const std::regex SingleLineForm(
    "^info score (cp|mate) -?\\d+ depth (\\d+) nodes \\d+ nps \\d+ time \\d+ pv ([a-h][1-8][a-h][1-8][qrbn]?)( "
    "[a-h][1-8][a-h][1-8][qrbn]?)*$");
const std::regex SeveralLinesForm(
    "^info depth (\\d+) multipv ([1-3]) score (cp|mate) -?\\d+ nodes \\d+ nps \\d+ time \\d+ pv "
    "([a-h][1-8][a-h][1-8][qrbn]?)( [a-h][1-8][a-h][1-8][qrbn]?)*$");
const std::regex BookForm("^info string book move (\\S+) weight \\d+$");
const std::regex OneThreadForm(
    "^info string UCI_LimitStrength searches on one thread, not on the \\d+ that Threads sets$");
const std::regex NodesField(" nodes (\\d+)");

bool IsScored(const std::string& line) {
    return line.rfind("info ", 0) == 0 && line.find(" score ") != std::string::npos &&
           line.find(" pv ") != std::string::npos;
}

bool Contains(const std::vector<std::string>& moves, const std::string& move) {
    return std::find(moves.begin(), moves.end(), move) != moves.end();
}

void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Line 1 of a report: its depth, score and first move.
struct LineOne {
    int depth = 0;
    std::string score;  // "cp" or "mate" and the figure
    std::string move;   // "" when the search wrote no line 1
};

// Whether the lines hold a line of the several-lines form.
bool HasSeveralLines(const std::vector<std::string>& lines) {
    return std::any_of(lines.begin(), lines.end(),
                       [](const std::string& line) { return std::regex_match(line, SeveralLinesForm); });
}

// Line 1 of the last report: the last scored line with one line, the last
// "multipv 1" line with several. A level's budget can end a search of
// several lines before its first block (which comes at depth 2); the line
// the engine then writes of its first iteration has the single-line form,
// and is line 1.
LineOne LastLineOne(const std::vector<std::string>& lines, int multiPV) {
    LineOne one;
    static const std::regex score(" score (\\S+ -?\\d+)");
    const bool single = multiPV == 1 || !HasSeveralLines(lines);
    for (const std::string& line : lines) {
        std::smatch m;
        if (single ? std::regex_match(line, m, SingleLineForm)
                   : std::regex_match(line, m, SeveralLinesForm) && m[2].str() == "1") {
            one.depth = std::stoi(m[single ? 2 : 1].str());
            one.move = m[single ? 3 : 4].str();
            std::smatch s;
            std::regex_search(line, s, score);
            one.score = s[1].str();
        }
    }
    return one;
}

// The lines for a failure message, one to a line, but the currmove lines,
// which can be thousands when a mate is found.
std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    int currentMoves = 0;
    for (const std::string& line : lines)
        if (std::regex_match(line, CurrentMoveForm))
            ++currentMoves;
        else
            text += "\n  " + line;
    if (currentMoves > 0) text += "\n  (and " + std::to_string(currentMoves) + " currmove lines)";
    return text;
}

// One row's engine and the searches it runs.
class CombinationSession : public testing::TestWithParam<Row> {
protected:
    void SetUp() override {
        const Row& r = GetParam();
        random.seed(r.seed);
        std::printf("%s: seed %u (the engine's --seed and the test's random choices)\n", RowName(r).c_str(), r.seed);
        e = StartEngineProcess({"--seed", std::to_string(r.seed)});
        SetOption("Threads", std::to_string(r.threads));
        SetOption("MultiPV", std::to_string(r.multiPV));
        SetOption("UCI_LimitStrength", r.elo > 0 ? "true" : "false");
        if (r.elo > 0) SetOption("UCI_Elo", std::to_string(r.elo));
        if (r.book) SetOption("Book File", SmallBook);
        SetOption("OwnBook", r.book ? "true" : "false");
        SetOption("Move Overhead", std::to_string(r.overhead));
        SetOption("Slow Mover", std::to_string(r.slowMover));
        // A book that did not load would say so here.
        Send(e, "isready");
        ASSERT_EQ(ReadUntil(e, "readyok"), std::vector<std::string>{"readyok"});
    }

    void SetOption(const std::string& name, const std::string& value) {
        Send(e, "setoption name " + name + " value " + value);
    }

    int Draw(int below) { return static_cast<int>(random() % static_cast<unsigned>(below)); }

    // Reads on until the first scored line or the bestmove.
    void ReadToFirstScore(std::vector<std::string>& lines) {
        while (lines.empty() || (!IsScored(lines.back()) && BestMoveOf(lines.back()).empty())) {
            const std::vector<std::string> more = ReadUntil(e, "info ", 10000);
            ASSERT_FALSE(more.empty()) << "no scored line within 10 s";
            lines.insert(lines.end(), more.begin(), more.end());
        }
    }

    // Sends the line (isready or stop) and collects the lines up to its
    // answer, which must come promptly; false when it did not come.
    bool Answered(const char* line, const char* answer, std::vector<std::string>& lines) {
        std::vector<std::string> got;
        const AnswerTime t = TimeAnswer(e, std::string(line) + "\n", answer, &got);
        ExpectPrompt(t, line);
        lines.insert(lines.end(), got.begin(), got.end());
        return t.seen >= 0;
    }

    static bool EndsInBestMove(const std::vector<std::string>& lines) {
        return std::any_of(lines.begin(), lines.end(),
                           [](const std::string& l) { return l.rfind("bestmove", 0) == 0; });
    }

    void Search(const Spot& spot, Kind kind, const std::vector<std::string>& legal);

    std::mt19937 random;
    EngineProcess e;
    int oneThreadNotices = 0;
};

void CombinationSession::Search(const Spot& spot, Kind kind, const std::vector<std::string>& legal) {
    const Row& r = GetParam();
    std::vector<std::string> named;  // the searchmoves
    std::string go;
    long long limitMs = 0;  // from go (from ponderhit for a ponder search) to bestmove; 0 for none
    switch (kind) {
        case Kind::Clock:
            go = "go" + ClockFields;
            limitMs = ClockMs;
            break;
        case Kind::MoveTime:
            go = "go movetime 200";
            limitMs = 200 + LateMs;
            break;
        case Kind::Depth: go = "go depth 5"; break;
        case Kind::Ponder:
            go = "go ponder" + ClockFields;
            limitMs = ClockMs;
            break;
        case Kind::SearchMoves: {
            std::vector<std::string> pool = legal;
            std::shuffle(pool.begin(), pool.end(), random);
            named.assign(pool.begin(), pool.begin() + 2);
            go = "go searchmoves " + named[0] + " " + named[1] + " movetime 150";
            limitMs = 150 + LateMs;
            break;
        }
        // The move time bounds it in every row, found mate or not.
        case Kind::Mate:
            go = "go mate 2 movetime 1000";
            limitMs = 1000 + LateMs;
            break;
        case Kind::Infinite: go = "go infinite"; break;
    }
    SCOPED_TRACE(std::string(spot.name) + ": " + go);

    Send(e, spot.command);
    Send(e, "isready");
    ASSERT_EQ(ReadUntil(e, "readyok"), std::vector<std::string>{"readyok"});

    std::vector<std::string> lines;
    long long start = NowMs();
    Send(e, go);
    if (kind == Kind::MoveTime) {
        // isready at any moment of it, or just after its end.
        Pause(Draw(150));
        ASSERT_TRUE(Answered("isready", "readyok", lines));
    } else if (kind == Kind::Ponder) {
        // The isready right before the ponderhit also shows that the
        // search has not ended by itself until then.
        Pause(50 + Draw(200));
        ASSERT_TRUE(Answered("isready", "readyok", lines));
        EXPECT_FALSE(EndsInBestMove(lines)) << "a ponder search ended before ponderhit:" << Joined(lines);
        start = NowMs();
        Send(e, "ponderhit");
    } else if (kind == Kind::Infinite) {
        // At full strength a stop before the first report may rightly
        // leave no score; a level always writes one.
        if (r.elo == 0) {
            ReadToFirstScore(lines);
            if (HasFatalFailure()) return;
        }
        Pause(Draw(300));
        ASSERT_TRUE(Answered("isready", "readyok", lines));
        EXPECT_FALSE(EndsInBestMove(lines)) << "an infinite search ended before stop:" << Joined(lines);
        ASSERT_TRUE(Answered("stop", "bestmove", lines));
    }
    if (!EndsInBestMove(lines)) {
        const std::vector<std::string> rest = ReadUntil(e, "bestmove", 30000);
        ASSERT_FALSE(rest.empty()) << "no bestmove within 30 s:" << Joined(lines);
        lines.insert(lines.end(), rest.begin(), rest.end());
    }
    const long long took = NowMs() - start;
    // An isready answered after the end comes behind the bestmove.
    while (lines.back().rfind("bestmove", 0) != 0) lines.pop_back();
    const std::string best = BestMoveOf(lines.back());

    SCOPED_TRACE("the search wrote:" + Joined(lines));
    EXPECT_TRUE(Contains(legal, best)) << lines.back() << " is no legal move";
    if (limitMs > 0) {
        EXPECT_LE(took, limitMs) << "bestmove after " << took << " ms";
    }
    if (!named.empty()) {
        EXPECT_TRUE(Contains(named, best)) << best << " is none of the searchmoves";
    }

    const bool bookAnswers = r.book && spot.inBook && BookMayAnswer(kind);
    std::smatch m;
    if (bookAnswers) {
        // Exactly the book's line and its move.
        ASSERT_EQ(lines.size(), 2u);
        ASSERT_TRUE(std::regex_match(lines[0], m, BookForm)) << lines[0];
        EXPECT_EQ(lines[1], "bestmove " + m[1].str());
        return;
    }

    // Every line has a form of a search with the row's number of lines;
    // with several lines and a level, a search that its budget ended before
    // the first block has one line of its first iteration, in the single
    // form, right before its node count.
    const std::regex& scoredForm = r.multiPV == 1 ? SingleLineForm : SeveralLinesForm;
    const bool cutShort = r.multiPV > 1 && r.elo > 0 && !HasSeveralLines(lines);
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (cutShort && i + 3 == lines.size() && std::regex_match(line, SingleLineForm)) {
            EXPECT_NE(line.find(" depth 1 "), std::string::npos) << line;
            continue;
        }
        if (std::regex_match(line, OneThreadForm)) {
            EXPECT_TRUE(r.threads > 1 && r.elo > 0) << line;
            ++oneThreadNotices;
            continue;
        }
        EXPECT_TRUE(line == "readyok" || std::regex_match(line, ProgressForm) ||
                    std::regex_match(line, CurrentMoveForm) || std::regex_match(line, scoredForm))
            << "not a line of a search with MultiPV " << r.multiPV << ": " << line;
        EXPECT_NE(line.rfind("info depth 1 multipv", 0), 0u) << line;
    }

    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), IsScored)) << "no scored line before the bestmove";

    const LineOne one = LastLineOne(lines, r.multiPV);
    EXPECT_FALSE(one.move.empty()) << "no line 1 in the form of MultiPV " << r.multiPV;
    EXPECT_EQ(best, one.move) << "the best move is not that of line 1 of the last report";

    // The totals of all threads, in every line, never fall.
    long long last = -1;
    std::string lastLine;
    for (const std::string& line : lines) {
        if (line.rfind("info ", 0) != 0 || !std::regex_search(line, m, NodesField)) continue;
        const long long nodes = std::stoll(m[1].str());
        EXPECT_GE(nodes, last) << "the node count fell from\n  " << lastLine << "\nto\n  " << line;
        last = nodes;
        lastLine = line;
    }
    EXPECT_GE(last, 0) << "no node count";

    // At full strength the depth is reached and the mate found; a level's
    // budget may end the search sooner.
    if (kind == Kind::Depth) {
        if (r.elo == 0) {
            EXPECT_EQ(one.depth, 5);
        } else {
            EXPECT_LE(one.depth, 5);
        }
    }
    if (kind == Kind::Mate && r.elo == 0) {
        EXPECT_EQ(best, spot.mate);
        EXPECT_EQ(one.score, "mate 2");
    }
}

TEST_P(CombinationSession, EverySearchKeepsTheRules) {
    const Row& r = GetParam();
    for (const Spot& spot : Spots) {
        const std::vector<std::string> legal = LegalMoves(e, spot.command);
        ASSERT_GE(legal.size(), 2u) << spot.name;
        for (Kind kind : Kinds) {
            if (kind == Kind::Mate && spot.mate == nullptr) continue;
            Search(spot, kind, legal);
            if (HasFatalFailure()) return;
        }
    }
    // Said once, at the first search, when a level keeps the threads idle.
    EXPECT_EQ(oneThreadNotices, r.threads > 1 && r.elo > 0 ? 1 : 0);
    Send(e, "quit");
    EXPECT_EQ(WaitExit(e), 0);
}

INSTANTIATE_TEST_SUITE_P(PairwiseRows, CombinationSession, testing::ValuesIn(Rows),
                         [](const testing::TestParamInfo<Row>& row) { return RowName(row.param); });

}  // namespace
