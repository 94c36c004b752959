// SPDX-License-Identifier: GPL-3.0-or-later
// The opening book through the real binary: moves by weight, the search
// where the book has nothing or may not answer, files that are no book, and
// book moves that must not be played.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "board/Board.h"
#include "board/Fen.h"
#include "board/MoveGen.h"
#include "book/PolyglotKey.h"
#include "tests/uci/EngineProcess.h"

namespace {

// Made from small.pgn, eight short games, with Debian's polyglot:
//   polyglot make-book -pgn small.pgn -bin small.bin -min-game 1
// A move weighs two for each game its side won with it and one for a draw.
const std::string SmallBook = std::string(TAVRILO_TEST_DATA_ROOT) + "/book/small.bin";
const std::string GnuChessBook = "/usr/share/games/gnuchess/book.bin";

constexpr std::uint64_t StartKey = 0x463b96181691fc9cull;

std::vector<std::string> Lines(const std::string& output) {
    std::vector<std::string> lines;
    std::istringstream in(output);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// Sends the lines one at a time as an interface does, each go line's
// bestmove awaited before the next line, then "quit". The whole output, each
// line ending in CR LF.
std::string Converse(const std::string& input, const std::vector<std::string>& args = {}) {
    EngineProcess e = StartEngineProcess(args);
    std::string output;
    std::istringstream lines(input);
    std::string line;
    while (std::getline(lines, line)) {
        Send(e, line);
        if (line.rfind("go", 0) == 0)
            for (const std::string& answer : ReadUntil(e, "bestmove")) output += answer + "\r\n";
    }
    Send(e, "quit");
    output += ReadAll(e);
    EXPECT_EQ(WaitExit(e), 0);
    return output;
}

std::string BookOptions(const std::string& file, bool best = false) {
    return "setoption name OwnBook value true\nsetoption name Book File value " + file +
           "\nsetoption name Book Best Move value " + (best ? "true" : "false") + "\n";
}

// What a go answered: the book's move and weight, or "search" and the move.
struct Answer {
    std::string move;
    int weight;  // -1 when the move came from a search
};

// The answers of a session, one per bestmove. A book answer is exactly the
// info line and the bestmove line, with no ponder move.
std::vector<Answer> Answers(const std::string& output) {
    static const std::regex bookLine("^info string book move (\\S+) weight (\\d+)$");
    std::vector<Answer> answers;
    const std::vector<std::string> lines = Lines(output);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].rfind("bestmove ", 0) != 0) continue;
        std::smatch m;
        if (i > 0 && std::regex_match(lines[i - 1], m, bookLine)) {
            EXPECT_EQ(lines[i], "bestmove " + m[1].str());
            answers.push_back({m[1].str(), std::stoi(m[2].str())});
        } else {
            answers.push_back({lines[i].substr(9, lines[i].find(' ', 9) - 9), -1});
        }
    }
    return answers;
}

// A book entry as the file holds it: key, move word, weight, learn, big-endian.
std::string EntryBytes(std::uint64_t key, const char* move, int weight, int promotion = 0) {
    const int from = (move[0] - 'a') + 8 * (move[1] - '1');
    const int to = (move[2] - 'a') + 8 * (move[3] - '1');
    const int word = promotion << 12 | from << 6 | to;
    std::string bytes;
    for (int shift = 56; shift >= 0; shift -= 8) bytes += static_cast<char>((key >> shift) & 0xFF);
    bytes += static_cast<char>(word >> 8);
    bytes += static_cast<char>(word & 0xFF);
    bytes += static_cast<char>(weight >> 8);
    bytes += static_cast<char>(weight & 0xFF);
    bytes += std::string(4, '\0');
    return bytes;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

std::uint64_t KeyOfFen(const char* fen) {
    InitTables();
    Position p = StartPosition();
    ReadFEN(p, fen);
    return PolyglotKey(p);
}

// A directory of its own for each test, removed after it.
class BookFiles : public testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/tavrilo_book_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::string dir;
};

TEST(BookSession, PlaysBookMovesInProportionToTheirWeights) {
    struct Case {
        const char* position;
        std::map<std::string, int> weights;
    };
    // The last two castle: the book writes the king taking its rook.
    const Case cases[] = {
        {"position startpos", {{"e2e4", 5}, {"d2d4", 3}, {"c2c4", 1}}},
        {"position startpos moves e2e4", {{"e7e5", 2}, {"c7c5", 1}}},
        {"position startpos moves e2e4 e7e5 g1f3 b8c6 f1c4 f8c5", {{"e1g1", 3}}},
        {"position startpos moves e2e4 e7e5 g1f3 b8c6 f1c4 f8c5 e1g1 g8f6 d2d3", {{"e8g8", 1}}},
    };
    std::string input = BookOptions(SmallBook);
    for (const Case& c : cases) input += std::string(c.position) + "\ngo wtime 60000 btime 60000\n";

    constexpr int Seeds = 200;
    std::vector<std::map<std::string, int>> counts(std::size(cases));
    for (int seed = 1; seed <= Seeds; ++seed) {
        const std::string output = Converse(input, {"--seed", std::to_string(seed)});
        const std::vector<Answer> answers = Answers(output);
        ASSERT_EQ(answers.size(), std::size(cases)) << output;
        for (std::size_t i = 0; i < answers.size(); ++i) {
            SCOPED_TRACE(cases[i].position);
            const auto known = cases[i].weights.find(answers[i].move);
            ASSERT_NE(known, cases[i].weights.end()) << answers[i].move;
            EXPECT_EQ(answers[i].weight, known->second);
            ++counts[i][answers[i].move];
        }
    }
    // Each move about as often as its share of the weight: within four
    // standard deviations of the binomial count, and a little more.
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        int total = 0;
        for (const auto& [move, weight] : cases[i].weights) total += weight;
        for (const auto& [move, weight] : cases[i].weights) {
            const double share = static_cast<double>(weight) / total;
            const double expected = Seeds * share, spread = std::sqrt(Seeds * share * (1 - share));
            SCOPED_TRACE(std::string(cases[i].position) + ": " + move);
            EXPECT_NEAR(counts[i][move], expected, 4 * spread + 3);
        }
    }
}

// The seed decides the choices; one session draws anew at every go.
TEST(BookSession, SameSeedSameChoices) {
    std::string input = BookOptions(SmallBook);
    for (int i = 0; i < 30; ++i) input += "position startpos\ngo movetime 1000\n";
    auto moves = [&input](const char* seed) {
        std::string sequence;
        for (const Answer& a : Answers(Converse(input, {"--seed", seed}))) sequence += a.move + " ";
        return sequence;
    };
    const std::string first = moves("11");
    EXPECT_EQ(first.size(), 30u * 5);
    EXPECT_EQ(moves("11"), first);
    EXPECT_NE(moves("12"), first);
    EXPECT_NE(first.find("e2e4"), std::string::npos);
    EXPECT_NE(first.find("d2d4"), std::string::npos);
}

TEST(BookSession, BookBestMoveTakesTheHeaviest) {
    for (const char* seed : {"1", "2", "3"}) {
        EXPECT_EQ(Converse(BookOptions(SmallBook, true) +
                               "position startpos\ngo depth 5\nposition startpos moves e2e4\ngo depth 5\n",
                           {"--seed", seed}),
                  "info string book move e2e4 weight 5\r\nbestmove e2e4\r\n"
                  "info string book move e7e5 weight 2\r\nbestmove e7e5\r\n");
    }
}

// Out of book, and for the go lines that ask for a search of their own
// kind, the engine searches.
TEST(BookSession, SearchesWhereTheBookMayNotAnswer) {
    const std::string output = Converse(BookOptions(SmallBook) +
                                        "position startpos moves h2h3\ngo depth 2\n"
                                        "position startpos\ngo depth 2 searchmoves d2d4\ngo depth 2 mate 3\n");
    const std::vector<Answer> answers = Answers(output);
    ASSERT_EQ(answers.size(), 3u) << output;
    for (const Answer& a : answers) EXPECT_EQ(a.weight, -1) << a.move;
    EXPECT_NE(output.find("info score"), std::string::npos);

    for (const char* go : {"go infinite", "go ponder wtime 60000 btime 60000"}) {
        SCOPED_TRACE(go);
        EngineProcess e = StartEngineProcess();
        SendBytes(e, BookOptions(SmallBook) + "position startpos\n" + go + "\n");
        usleep(100000);
        Send(e, "stop");
        const std::vector<std::string> lines = ReadUntil(e, "bestmove");
        ASSERT_FALSE(lines.empty());
        for (const std::string& line : lines) EXPECT_EQ(line.find("info string"), std::string::npos) << line;
        Send(e, "quit");
        EXPECT_EQ(WaitExit(e), 0);
    }
}

// With UCI_Chess960 on the book, whose keys are those of standard chess, is
// not consulted: the first go that would have asked it says so once, and
// every go searches; with the option off again the book answers.
TEST(BookSession, NotConsultedInChess960) {
    const std::string notice = "info string the book is not used in Chess960: its keys are for standard chess";
    const std::string output =
        Converse(BookOptions(SmallBook) +
                 "setoption name UCI_Chess960 value true\nposition startpos\ngo depth 2\n"
                 "position fen bbqnnrkr/pppppppp/8/8/8/8/PPPPPPPP/BBQNNRKR w HFhf - 0 1\ngo depth 2\n"
                 "position startpos\ngo depth 2\nsetoption name UCI_Chess960 value false\ngo depth 2\n");
    const std::vector<Answer> answers = Answers(output);
    ASSERT_EQ(answers.size(), 4u) << output;
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(answers[i].weight, -1) << answers[i].move;
    EXPECT_GE(answers[3].weight, 0);
    const std::vector<std::string> lines = Lines(output);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), notice), 1) << output;
    const auto first =
        std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("bestmove", 0) == 0; });
    EXPECT_LT(std::find(lines.begin(), lines.end(), notice), first);
}

// The output of a session without the figures that depend on the clock.
std::string WithoutClock(const std::string& output) {
    static const std::regex clockFields(" (nps|time) \\d+");
    std::string kept;
    for (const std::string& line : Lines(output))
        if (line.rfind("info nodes ", 0) != 0 || line.find("currmove") != std::string::npos)
            kept += std::regex_replace(line, clockFields, "") + "\n";
    return kept;
}

// OwnBook off, or on without a book: the same search as an engine that
// never heard of books.
TEST(BookSession, WithoutOwnBookTheSearchIsUnchanged) {
    const std::string search = "position startpos\ngo depth 6\nposition startpos moves e2e4\ngo depth 6\n";
    const std::string plain = WithoutClock(Converse(search, {"--seed", "3"}));
    ASSERT_NE(plain.find("bestmove"), std::string::npos);
    for (const std::string& options : {"setoption name Book File value " + SmallBook + "\n",
                                       BookOptions(SmallBook) + "setoption name OwnBook value false\n",
                                       BookOptions(SmallBook) + "setoption name Book File value <empty>\n",
                                       BookOptions(SmallBook) + "setoption name Book File value\n",
                                       std::string("setoption name OwnBook value true\n")}) {
        SCOPED_TRACE(options);
        EXPECT_EQ(WithoutClock(Converse(options + search, {"--seed", "3"})), plain);
    }
}

// Names and values as interfaces send them: any letter case in the name,
// a file name with spaces, a check value in capitals; a malformed check
// value leaves the option as it was.
TEST_F(BookFiles, OptionsAsInterfacesSendThem) {
    std::filesystem::create_directory(dir + "/my books");
    const std::string spaced = dir + "/my books/small book.bin";
    std::filesystem::copy_file(SmallBook, spaced);
    EXPECT_EQ(Converse("setoption name ownbook value TRUE\nsetoption name Book File value   " + spaced +
                       "  \nsetoption name OwnBook value maybe\nsetoption name book best move value true\n"
                       "position startpos\ngo depth 3\n"),
              "info string book move e2e4 weight 5\r\nbestmove e2e4\r\n");
}

TEST_F(BookFiles, AFileThatIsNoBookGivesOneLineAndNoBook) {
    const std::string book = ReadFile(SmallBook);
    ASSERT_EQ(book.size(), 20u * 16);
    const std::string swapped = book.substr(16, 16) + book.substr(0, 16) + book.substr(32);
    std::mt19937 random(21);
    std::string garbage;
    for (int i = 0; i < 4096; ++i) garbage += static_cast<char>(random() & 0xFF);

    struct Case {
        const char* name;
        bool written;
        std::string content;
        std::string problem;  // the start of it
    };
    const Case cases[] = {
        {"missing.bin", false, "", "the file does not exist"},
        {"empty.bin", true, "", "the file is empty"},
        {"short.bin", true, book.substr(0, 17), "its size, 17 bytes, is not a multiple of 16"},
        // Half an entry, and one and a half: multiples of 8 but not of 16.
        {"half.bin", true, book.substr(0, 8), "its size, 8 bytes, is not a multiple of 16"},
        {"oneandahalf.bin", true, book.substr(0, 24), "its size, 24 bytes, is not a multiple of 16"},
        {"unsorted.bin", true, swapped, "its keys are not in ascending order (entry 2)"},
        {"garbage.bin", true, garbage, "its keys are not in ascending order (entry "},
        {"folder", false, "", "it is a directory"},
    };
    std::filesystem::create_directory(dir + "/folder");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir + "/" + c.name;
        if (c.written) WriteFile(path, c.content);
        // The bad file also ends the book that was loaded before it.
        const std::string output = Converse(BookOptions(SmallBook) + "setoption name Book File value " + path +
                                            "\nisready\nposition startpos\ngo depth 2\n");
        const std::vector<std::string> lines = Lines(output);
        ASSERT_GE(lines.size(), 3u);
        EXPECT_EQ(lines[0].rfind("info string Book File " + path + " not loaded: " + c.problem, 0), 0u) << lines[0];
        EXPECT_EQ(lines[1], "readyok");
        const std::vector<Answer> answers = Answers(output);
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_EQ(answers[0].weight, -1);
    }
}

// Moves the generator does not offer, moves that leave the king attacked and
// promotions to other pieces than the queen are passed over, however heavy.
TEST_F(BookFiles, IllegalBookMovesAreNeverPlayed) {
    const char* promotion = "4k3/1P6/8/8/8/8/8/4K3 w - - 0 1";
    const char* pin = "4k3/4r3/8/8/8/8/4N3/4K3 w - - 0 1";
    struct KeyedEntry {
        std::uint64_t key;
        std::string bytes;
    };
    std::vector<KeyedEntry> entries;
    auto add = [&entries](std::uint64_t key, const char* move, int weight, int piece = 0) {
        entries.push_back({key, EntryBytes(key, move, weight, piece)});
    };
    for (const char* move : {"e2e5", "e1h1", "e7e5", "e3e4", "b1b3"}) add(StartKey, move, 65535);
    add(StartKey, "e2e4", 65535, 4);
    add(StartKey, "g1f3", 1);
    for (int piece : {1, 2, 3, 5, 0}) add(KeyOfFen(promotion), "b7b8", 65535, piece);
    add(KeyOfFen(promotion), "b7b8", 2, 4);
    add(KeyOfFen(pin), "e2c3", 65535);
    add(KeyOfFen(pin), "e1d1", 1);
    std::stable_sort(entries.begin(), entries.end(),
                     [](const KeyedEntry& a, const KeyedEntry& b) { return a.key < b.key; });
    std::string bytes;
    for (const KeyedEntry& e : entries) bytes += e.bytes;
    const std::string path = dir + "/illegal.bin";
    WriteFile(path, bytes);

    const std::string go = "\ngo wtime 60000 btime 60000\n";
    for (bool best : {true, false})
        for (const char* seed : {"1", "2", "3", "4"}) {
            SCOPED_TRACE(std::string(seed) + (best ? " best" : " by weight"));
            EXPECT_EQ(Converse(BookOptions(path, best) + "position startpos" + go + "position fen " + promotion + go +
                                   "position fen " + pin + go,
                               {"--seed", seed}),
                      "info string book move g1f3 weight 1\r\nbestmove g1f3\r\n"
                      "info string book move b7b8q weight 2\r\nbestmove b7b8q\r\n"
                      "info string book move e1d1 weight 1\r\nbestmove e1d1\r\n");
        }

    // A position whose every book move is illegal is searched.
    WriteFile(path, EntryBytes(StartKey, "e2e5", 100) + EntryBytes(StartKey, "e1h1", 100));
    const std::vector<Answer> answers = Answers(Converse(BookOptions(path) + "position startpos\ngo depth 2\n"));
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].weight, -1);
}

// Debian's gnuchess-book holds 13 moves for the start position.
TEST(BookSession, GnuChessBookAnswersWithItsStartMoves) {
    if (!std::filesystem::exists(GnuChessBook)) GTEST_SKIP() << GnuChessBook << " is not installed (gnuchess-book)";
    const std::map<std::string, int> weights = {
        {"e2e4", 12135}, {"d2d4", 11257}, {"g1f3", 3745}, {"c2c4", 3294}, {"g2g3", 243}, {"b2b3", 38}, {"f2f4", 35},
        {"b1c3", 16},    {"b2b4", 16},    {"e2e3", 7},    {"d2d3", 5},    {"g2g4", 4},   {"a2a3", 2},
    };
    std::string input = BookOptions(GnuChessBook);
    for (int i = 0; i < 20; ++i) input += "position startpos\ngo wtime 60000 btime 60000\n";
    std::map<std::string, int> seen;
    for (const char* seed : {"1", "2", "3"}) {
        const std::vector<Answer> answers = Answers(Converse(input, {"--seed", seed}));
        ASSERT_EQ(answers.size(), 20u);
        for (const Answer& a : answers) {
            const auto known = weights.find(a.move);
            ASSERT_NE(known, weights.end()) << a.move;
            EXPECT_EQ(a.weight, known->second) << a.move;
            ++seen[a.move];
        }
    }
    EXPECT_GE(seen.size(), 3u);
    EXPECT_EQ(Converse(BookOptions(GnuChessBook, true) + "position startpos\ngo depth 1\n"),
              "info string book move e2e4 weight 12135\r\nbestmove e2e4\r\n");
}

}  // namespace
