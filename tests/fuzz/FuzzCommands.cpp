// SPDX-License-Identifier: GPL-3.0-or-later
// The command loop fed arbitrary bytes as input lines. Searches are kept
// tiny: fuzzed go lines are dropped and small ones are injected instead.
// After every line the position must be consistent and every move must be
// taken back exactly.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "board/BoardUnit.h"
#include "board/Fen.h"
#include "board/GameHistory.h"
#include "board/GenMove.h"
#include "tests/fuzz/FuzzChecks.h"
#include "uci/Engine.h"

namespace {

bool KingsTrusted = true;

// The session every input runs in.
Engine* Session = nullptr;

void CheckPosition() {
    const GameHistoryRecord& history = Session->History();
    Require(history.ply >= 0 && history.ply < HistorySize);
    Require(history.lastIrreversible >= 1 && history.rootIndex >= 0 && history.rootIndex < HistorySize);
    // The session hands out its position read-only; the moves are made and
    // taken back on a copy.
    Position p = Session->CurrentPosition();
    RequireConsistent(p, KingsTrusted);
}

// A time limit as well: in a position of many pieces and no kings even a
// depth-1 search can take long.
const char* const TinySearches[] = {"go depth 1 movetime 50", "go nodes 200", "go perft 2",
                                    "go depth 2 movetime 50 searchmoves e2e4 d7d5 e1g1 a7a8q mate 1"};
constexpr int TinySearchCount = static_cast<int>(sizeof TinySearches / sizeof TinySearches[0]);

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static bool started = false;
    if (!started) {
        // Replies go nowhere; the searches neither report nor read input.
        int null = open("/dev/null", O_RDWR);
        dup2(null, 1);
        dup2(null, 0);
        Session = new Engine(1);
        Session->SetQuiet(true);
        started = true;
    }
    Session->Execute("position startpos");
    KingsTrusted = true;
    std::string line;
    int lines = 0;
    for (std::size_t i = 0; i <= size; ++i) {
        if (i < size && data[i] != 10) {
            if (data[i] > 13) line += static_cast<char>(data[i]);
            continue;
        }
        std::string_view command = TrimLine(line);
        // Helper threads would make the runs slow and unrepeatable.
        bool slow = command.substr(0, 2) == "go" || command == "bench" ||
                    command.find("Hash") != std::string_view::npos || command.find("Threads") != std::string_view::npos;
        if (!slow) {
            if (command.substr(0, 12) == "position fen") {
                // Whether the set-up itself, before its moves, has extra kings.
                Position setUp = Session->CurrentPosition();
                ReadFEN(setUp, command.size() > 13 ? command.substr(13) : std::string_view{});
                KingsTrusted = AtMostOneKingEach(setUp);
            } else if (command.substr(0, 17) == "position startpos") {
                KingsTrusted = true;
            }
            Session->Execute(command);
            CheckPosition();
        }
        if (++lines % 3 == 0) {
            Session->Execute(TinySearches[(lines / 3) % TinySearchCount]);
            CheckPosition();
        }
        line.clear();
    }
    Session->Search().Control().ClearQuitRequest();
    return 0;
}
