// SPDX-License-Identifier: GPL-3.0-or-later
// Seeded searches that must repeat exactly, and differ under another seed
// (the bench signature and a seed's search repeated are cases of cases.txt).
#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/uci/EngineProcess.h"

namespace {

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

// The output of a session without the figures that depend on the clock:
// times, rates and the periodic progress lines.
std::string WithoutClock(const std::string& output) {
    std::vector<std::string> lines = Lines(output);
    std::string kept;
    static const std::regex progress("^info nodes \\d+ nps \\d+$");
    static const std::regex clockFields(" (nps|time) \\d+");
    for (std::size_t i = 0; i < lines.size(); ++i) {
        bool finalNodes = i + 1 < lines.size() && lines[i + 1].rfind("bestmove", 0) == 0;
        if (std::regex_match(lines[i], progress) && !finalNodes) continue;
        kept += std::regex_replace(lines[i], clockFields, "") + "\n";
    }
    return kept;
}

std::string SeededRun(const std::string& seed) {
    EngineProcess e = StartEngineProcess({"--seed", seed});
    std::string output;
    for (const char* go : {"go depth 8", "go nodes 50000"}) {
        Send(e, "position fen r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4");
        Send(e, go);
        for (const std::string& line : ReadUntil(e, "bestmove", 120000)) output += line + "\r\n";
    }
    Send(e, "quit");
    EXPECT_EQ(WaitExit(e), 0);
    return output;
}

TEST(Seed, SameSeedSameSearch) {
    std::string first = SeededRun("7"), second = SeededRun("7");
    ASSERT_NE(first.find("bestmove"), std::string::npos);
    EXPECT_EQ(WithoutClock(first), WithoutClock(second));

    // Other keys: the same choice, but another tree.
    std::string other = SeededRun("8");
    auto lastScore = [](const std::string& output) {
        static const std::regex depthEight("score (\\S+ -?\\d+) depth 8 ");
        const std::string text = WithoutClock(output);
        std::string found;
        for (auto it = std::sregex_iterator(text.begin(), text.end(), depthEight); it != std::sregex_iterator(); ++it)
            found = (*it)[1].str();
        return found;
    };
    EXPECT_EQ(lastScore(first), lastScore(other));
    EXPECT_NE(WithoutClock(first), WithoutClock(other));
}

}  // namespace
