// Perft counts against reference data made with an independent generator.
// Only queen promotions count, as the engine knows no other.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "board/BoardUnit.h"
#include "board/GenMove.h"
#include "board/Perft.h"

namespace {

struct PerftCase {
    std::string fen;
    std::vector<std::pair<int, std::uint64_t>> counts;  // depth, nodes
};

// Lines "<fen> ;D1 n ;D2 n ..."; "#" starts a comment, "#slow " a slow line.
std::vector<PerftCase> ReadPerftData(bool slow) {
    std::ifstream file(std::string(TAVRILO_TEST_DATA_ROOT) + "/perft.txt");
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

void CheckCounts(bool slow) {
    std::vector<PerftCase> cases = ReadPerftData(slow);
    ASSERT_FALSE(cases.empty());
    for (const PerftCase& c : cases) {
        InitTables();
        Position p = CurrentPosition;
        ReadFEN(p, c.fen);
        const Position before = p;
        for (auto [depth, nodes] : c.counts) EXPECT_EQ(Perft(p, depth), nodes) << c.fen << " depth " << depth;
        EXPECT_EQ(std::memcmp(&before, &p, sizeof p), 0) << c.fen;
    }
}

TEST(Perft, ReferenceCounts) { CheckCounts(false); }

TEST(PerftSlow, ReferenceCounts) { CheckCounts(true); }

}  // namespace
