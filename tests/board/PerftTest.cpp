// SPDX-License-Identifier: GPL-3.0-or-later
// Perft counts against reference data made with an independent generator.
// Only queen promotions count, as the engine knows no other.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "board/Board.h"
#include "board/Fen.h"
#include "board/MakeMove.h"
#include "board/MoveGen.h"
#include "board/MoveText.h"
#include "board/Perft.h"

namespace {

struct PerftCase {
    std::string fen;
    std::vector<std::pair<int, std::uint64_t>> counts;  // depth, nodes
};

// Lines "<fen> ;D1 n ;D2 n ..."; "#" starts a comment, "#slow " a slow line.
std::vector<PerftCase> ReadPerftData(bool slow, const std::string& name = "perft.txt") {
    std::ifstream file(std::string(TAVRILO_TEST_DATA_ROOT) + "/" + name);
    std::vector<PerftCase> cases;
    std::string line;
    while (std::getline(file, line)) {
        bool isSlow = line.rfind("#slow ", 0) == 0;
        if (isSlow) line = line.substr(6);
        if (line.empty() || line[0] == '#' || isSlow != slow) continue;
        PerftCase c;
        std::size_t semicolon = line.find(';');
        c.fen = line.substr(0, semicolon);
        std::istringstream rest(line.substr(semicolon));
        std::string field;
        while (rest >> field) {
            if (field == ";") continue;
            int depth = std::stoi(field.substr(field.find('D') + 1));
            std::uint64_t nodes;
            rest >> nodes;
            c.counts.emplace_back(depth, nodes);
        }
        cases.push_back(c);
    }
    return cases;
}

void CheckCounts(bool slow, const std::string& name = "perft.txt") {
    std::vector<PerftCase> cases = ReadPerftData(slow, name);
    ASSERT_FALSE(cases.empty());
    for (const PerftCase& c : cases) {
        InitTables();
        Position p = StartPosition();
        ReadFEN(p, c.fen);
        const Position before = p;
        for (auto [depth, nodes] : c.counts) EXPECT_EQ(Perft(p, depth), nodes) << c.fen << " depth " << depth;
        EXPECT_EQ(std::memcmp(&before, &p, sizeof p), 0) << c.fen;
    }
}

TEST(Perft, ReferenceCounts) { CheckCounts(false); }

TEST(PerftSlow, ReferenceCounts) { CheckCounts(true); }

// Chess960 positions in every form of the castling field, counted by
// Stockfish with its UCI_Chess960 on (tools/make_perft960_data.py).
TEST(Perft, Chess960ReferenceCounts) { CheckCounts(false, "perft960.txt"); }

TEST(PerftSlow, Chess960ReferenceCounts) { CheckCounts(true, "perft960.txt"); }

// The divide of each Chess960 line: the legal root moves, written as the
// king taking its rook, each with the count below it, as Stockfish gave them
// ("#divide <depth> <fen> ;<move> <count> ...").
TEST(Perft, Chess960DivideMatchesTheReference) {
    std::ifstream file(std::string(TAVRILO_TEST_DATA_ROOT) + "/perft960.txt");
    std::string line;
    int lines = 0;
    while (std::getline(file, line)) {
        if (line.rfind("#divide ", 0) != 0) continue;
        ++lines;
        std::istringstream in(line.substr(8));
        int depth = 0;
        in >> depth;
        std::string rest;
        std::getline(in, rest);
        const std::size_t semicolon = rest.find(';');
        const std::string fen = rest.substr(1, semicolon - 2);
        std::map<std::string, std::uint64_t> expected;
        std::istringstream moves(rest.substr(semicolon));
        std::string field;
        while (moves >> field) {
            if (field == ";") continue;
            const std::string move = field[0] == ';' ? field.substr(1) : field;
            std::uint64_t count = 0;
            moves >> count;
            expected[move] = count;
        }
        InitTables();
        Position p = StartPosition();
        p.kingTakesRook = 1;
        ReadFEN(p, fen);
        MoveList list;
        GenerateMoves(p, list);
        std::map<std::string, std::uint64_t> divide;
        for (int i = 1; i <= list.count; ++i) {
            const std::string text = MoveToText(p, list.moves[i]);
            UndoInfo u;
            if (!MakeMove(p, list.moves[i], u)) divide[text] = Perft(p, depth - 1);
            UnmakeMove(p, list.moves[i], u);
        }
        EXPECT_EQ(divide, expected) << fen;
    }
    EXPECT_GT(lines, 20);
}

// Both leaf counts skip MakeMove for moves that cannot expose the king, and
// the second builds no list; along random games through pins, checks, en
// passant and castling they must agree with making every move, and leave the
// position as it was.
TEST(Perft, LeafCountAgreesWithMakingEveryMove) {
    const char* fens[] = {
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
        "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
        "8/8/8/K2pP2q/8/8/8/7k w - d6 0 1",
        "4k3/8/8/2KPp2r/8/8/8/8 w - e6 0 1",
        "3k4/3r4/8/3B4/8/3K4/8/8 w - - 0 1",
        // Pins along a file, a diagonal and a rank: a pawn that may push, a
        // pawn that may take its pinner, a rook that may slide towards its own
        "4k3/4r3/8/8/8/8/4P3/4K3 w - - 0 1",
        "4k3/8/8/8/1b6/2P5/8/4K3 w - - 0 1",
        "4k3/8/8/8/r2RK3/8/8/8 w - - 0 1",
        "4k3/6b1/8/2q1r3/1P1PPP2/2PKP2r/8/8 w - - 0 1",
        // Chess960 castling: the rook that shields the king, kings beside their rooks
        "4k3/8/8/8/8/8/8/rRK5 w B - 0 1",
        "2rk3r/pppppppp/8/8/8/8/PPPPPPPP/2RK3R w HChc - 0 1",
        "1r2k1r1/8/8/8/8/8/8/qR2K1RQ w GBgb - 0 1",
    };
    std::mt19937 random(5);
    int positionsChecked = 0;
    for (const char* fen : fens) {
        for (int game = 0; game < 20; ++game) {
            InitTables();
            Position p = StartPosition();
            ReadFEN(p, fen);
            for (int ply = 0; ply < 80; ++ply) {
                MoveList list;
                GenerateMoves(p, list);
                std::vector<Move> legal;
                for (int i = 1; i <= list.count; ++i) {
                    UndoInfo u;
                    if (!MakeMove(p, list.moves[i], u)) legal.push_back(list.moves[i]);
                    UnmakeMove(p, list.moves[i], u);
                }
                const Position before = p;
                ASSERT_EQ(CountLegalMoves(p, list), static_cast<int>(legal.size())) << fen << " ply " << ply;
                ASSERT_EQ(std::memcmp(&before, &p, sizeof p), 0) << fen << " ply " << ply;
                ASSERT_EQ(CountLeafMoves(p), static_cast<int>(legal.size())) << fen << " ply " << ply;
                ASSERT_EQ(std::memcmp(&before, &p, sizeof p), 0) << fen << " ply " << ply;
                ++positionsChecked;
                if (legal.empty()) break;
                UndoInfo u;
                MakeMove(p, legal[random() % legal.size()], u);
            }
        }
    }
    EXPECT_GT(positionsChecked, 1000);
}

}  // namespace
