// SPDX-License-Identifier: GPL-3.0-or-later
#include "uci/Bench.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "board/Board.h"
#include "board/MoveText.h"
#include "platform/Clock.h"
#include "platform/ReadWrite.h"
#include "uci/Engine.h"

namespace {

// Openings, middlegames and endgames; checks, promotions, mates, stalemates
// and games that repeat: one position command a line, in a single array of
// characters, so that the list is read-only data without pointers.
constexpr char BenchPositionText[] =
    "position startpos\n"
    "position startpos moves e2e4 e7e5 g1f3 b8c6 f1b5 a7a6 b5a4 g8f6 e1g1 f8e7\n"
    "position fen r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4\n"
    "position fen rnbqkb1r/pp2pppp/3p1n2/8/3NP3/8/PPP2PPP/RNBQKB1R w KQkq - 1 5\n"
    "position fen rnbqkb1r/ppp2ppp/4pn2/3p2B1/2PP4/2N5/PP2PPPP/R2QKBNR b KQkq - 3 4\n"
    "position fen rnbqkbnr/ppp2ppp/4p3/3pP3/3P4/8/PPP2PPP/RNBQKBNR b KQkq - 0 3\n"
    "position fen r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1\n"
    "position fen r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P3/2NP1N2/PPP1QPPP/R4RK1 w - - 0 10\n"
    "position fen r1bq1rk1/pppnn1bp/3p2p1/3Pp3/2P1Pp2/2N2P2/PP2BBPP/R2QNRK1 w - - 0 13\n"
    "position fen 2rq1rk1/pb1nbppp/1p2pn2/2pp4/2PP4/1PN1PN2/PB2BPPP/2RQ1RK1 w - - 0 12\n"
    "position fen r1b1k2r/ppppnppp/2n2q2/2b5/3NP3/2P1B3/PP3PPP/RN1QKB1R w KQkq - 0 7\n"
    "position fen r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1\n"
    "position fen rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8\n"
    "position fen r2qkb1r/pp2nppp/3p4/2pNN1B1/2BnP3/3P4/PPP2PPP/R2bK2R w KQkq - 1 1\n"
    "position fen r1b1kb1r/pppp1ppp/5q2/4n3/3KP3/2N3PN/PPP4P/R1BQ1B1R b kq - 0 1\n"
    "position fen rnbqkbnr/ppp2ppp/8/1B1pp3/4P3/8/PPPP1PPP/RNBQK1NR b KQkq - 1 3\n"
    "position fen rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3\n"
    "position fen 7k/5Q2/6K1/8/8/8/8/8 b - - 0 1\n"
    "position fen 8/1P6/8/8/8/8/6pk/K7 w - - 0 1\n"
    "position fen 1r2k3/P7/8/8/8/8/5p2/4K3 w - - 0 1\n"
    "position fen 8/8/8/4k3/8/8/4P3/4K3 w - - 0 1\n"
    "position fen 1K1k4/1P6/8/8/8/8/r7/2R5 w - - 0 1\n"
    "position fen 8/8/8/8/3k4/8/3r4/KQ6 w - - 0 1\n"
    "position fen 8/8/8/4k3/8/8/8/4KBN1 w - - 0 1\n"
    "position fen 8/3k4/8/2n5/8/4B3/3K4/8 w - - 0 1\n"
    "position fen 8/4k3/2b5/5p2/3B1P2/8/4K3/8 w - - 0 1\n"
    "position fen 8/8/p1p5/1p5p/1P5p/8/PPP2K1p/4R1rk w - - 0 1\n"
    "position fen 8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1\n"
    "position startpos moves g1f3 g8f6 f3g1 f6g8 g1f3 g8f6 f3g1 f6g8 g1f3\n"
    "position fen 4k3/8/8/8/8/8/8/R3K3 w - - 0 1 moves a1a2 e8d8 a2a1 d8e8 a1a2\n";

// The position commands of the list, in order.
std::vector<std::string_view> BenchPositions() {
    std::vector<std::string_view> list;
    std::string_view text = BenchPositionText;
    for (std::size_t end = text.find('\n'); end != std::string_view::npos; end = text.find('\n')) {
        list.push_back(text.substr(0, end));
        text.remove_prefix(end + 1);
    }
    return list;
}

}  // namespace

std::uint64_t RunBench(Engine& session, int depth) {
    // The bench searches in a session of its own, with the threads of this
    // one and everything else as in a new engine.
    const auto bench = std::make_unique<Engine>(BenchSeed);
    if (!bench->Ready()) {
        WriteLine("info string bench: no memory for its table");
        return 0;
    }
    bench->SetQuiet(true);
    bench->SetOption("setoption name Threads value " + std::to_string(session.Search().Threads()));
    const std::string go = "go depth " + std::to_string(depth);

    std::uint64_t total = 0;
    const std::uint32_t start = Clock();
    const std::vector<std::string_view> positions = BenchPositions();
    const std::size_t count = positions.size();
    for (std::size_t i = 0; i < count; ++i) {
        bench->ClearHash();
        bench->PositionCommand(positions[i]);
        const Position& p = bench->CurrentPosition();
        const Move best = bench->Go(go);
        const std::uint64_t nodes = bench->Search().TotalNodes();
        total += nodes;
        WriteLine("Position " + std::to_string(i + 1) + "/" + std::to_string(count) + ": bestmove " +
                  (best != 0 ? MoveToText(p, best) : std::string("(none)")) + ", nodes " + std::to_string(nodes));
    }
    const std::uint32_t elapsed = Clock() - start;

    const std::uint64_t rate = total * 1000 / (static_cast<std::uint64_t>(elapsed) + 1);
    WriteLine("");
    WriteLine("Nodes searched: " + std::to_string(total));
    WriteLine("Time (ms): " + std::to_string(elapsed));
    WriteLine("Nodes/second: " + std::to_string(rate));
    WriteLine(std::to_string(total) + " nodes " + std::to_string(rate) + " nps");

    // The bench drew the keys afresh, which leaves the session's table
    // stale: it is cleared, and the session starts again from the start
    // position.
    session.ClearHash();
    session.PositionCommand("position startpos");
    return total;
}
