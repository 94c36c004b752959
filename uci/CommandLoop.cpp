// SPDX-License-Identifier: GPL-3.0-or-later
#include "uci/CommandLoop.h"

#include <cstdio>
#include <memory>
#include <string>

#include "platform/Clock.h"
#include "platform/ReadWrite.h"
#include "uci/Bench.h"
#include "uci/Version.h"

namespace {

// substr clamps to the line's length, so a line shorter than prefix compares unequal instead of
// being read past its end.
bool StartsWith(std::string_view line, std::string_view prefix) { return line.substr(0, prefix.size()) == prefix; }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Shared by Usage, which writes it to stderr before exit status 2, and Help, which writes it to
// stdout.
constexpr const char* UsageLine =
    "usage: tavrilo [--seed N] | tavrilo bench [DEPTH] | tavrilo --help | tavrilo --version\n";

void Usage() { std::fputs(UsageLine, stderr); }

void Help() {
    std::fputs(UsageLine, stdout);
    std::fputs(
        "A chess engine for the Universal Chess Interface: a chess interface starts it and\n"
        "sends it UCI commands (uci, position, go, quit) on its standard input.\n"
        "  --seed N       draw the position keys from N (0 to 4294967295), not the clock\n"
        "  bench [DEPTH]  search the bench positions to DEPTH (1 to 50, default 7), print\n"
        "                 the node total and exit\n"
        "  --help         print this help and exit\n"
        "  --version      print the version and the build and exit\n"
        "The README and the manual page tavrilo(6) describe the commands and options.\n",
        stdout);
}

// A decimal number from 0 to 4294967295, nothing else.
bool ParseSeed(const char* text, std::uint32_t& seed) {
    std::uint64_t value = 0;
    // Without this test an empty argument would skip the loop and be accepted as 0.
    if (*text == 0) return false;
    for (const char* c = text; *c; ++c) {
        if (!IsDigit(*c)) return false;
        value = value * 10 + static_cast<std::uint64_t>(*c - '0');
        // Tested after each digit, so value is at most 4294967295 before the next step and ten
        // times that plus 9 fits 64 bits: "4294967296" is refused at its last digit, and no longer
        // text can wrap round.
        if (value > 0xFFFFFFFFull) return false;
    }
    // Written only on success; a refused text leaves the caller's value as it was.
    seed = static_cast<std::uint32_t>(value);
    return true;
}

}  // namespace

// SetOption is tried on each line other than "uci" and returns false unless the line names a known
// option, so the tests below it still run. A line that matches no branch is ignored and the loop
// goes on.
bool ExecuteCommand(Engine& engine, std::string_view line) {
    if (line == "uci") {
        engine.WriteIdentification();
    } else if (engine.SetOption(line)) {
    } else if (line == "isready") {
        WriteLine("readyok");
    } else if (line == "stop") {
    } else if (line == "quit") {
        return false;
    } else if (StartsWith(line, "go")) {
        engine.GoCommand(line);
    } else if (StartsWith(line, "position")) {
        engine.PositionCommand(line);
    } else if (line == "bench") {
        RunBench(engine, BenchDepth);
    } else if (line == "eval") {
        engine.EvalCommand();
    }
    return true;
}

// A "quit" read as a line makes ExecuteCommand return false. One that Engine::ReadInput consumes
// during a search never arrives as a line, so the search control is asked after each command.
void RunCommandLoop(Engine& engine) {
    for (;;) {
        // Lines that came during a search come first, in their order.
        std::string text;
        if (!engine.TakeHeldLine(text)) text = ReadLine();
        std::string_view line = TrimLine(text);
        if (line.empty()) {
            // The input has ended and nothing more can come: leave as "quit"
            // does rather than poll for ever.
            if (InputEnded()) break;
            continue;
        }
        if (!ExecuteCommand(engine, line)) {
            ReadLine();
            break;
        }
        // "quit", or the end of input, came during a search.
        if (engine.Search().Control().QuitRequested()) break;
    }
}

int RunEngine(int argc, char** argv) {
    bool seeded = false, bench = false;
    std::uint32_t seed = 0, benchDepth = BenchDepth;
    if (argc == 2 && std::string_view(argv[1]) == "--help") {
        Help();
        return 0;
    }
    if (argc == 2 && std::string_view(argv[1]) == "--version") {
        std::printf("%s\n%s\n", EngineName().c_str(), BuildDescription().c_str());
        return 0;
    }
    if (argc >= 2 && std::string_view(argv[1]) == "bench") {
        // Without DEPTH, benchDepth keeps its default of 7. ParseSeed must succeed before the
        // range is tested: "bench 50" runs, while "bench 0", "bench 51" and "bench x" end with the
        // usage text.
        bench = argc == 2 || (argc == 3 && ParseSeed(argv[2], benchDepth) && benchDepth >= 1 && benchDepth <= 50);
        if (!bench) {
            Usage();
            return 2;
        }
    } else if (argc == 3 && std::string_view(argv[1]) == "--seed" && ParseSeed(argv[2], seed)) {
        // The flag keeps "--seed 0" apart from no seed at all.
        seeded = true;
    } else if (argc != 1) {
        // A malformed --seed value ends here too, since argc is then 3.
        Usage();
        return 2;
    }
    const auto engine = std::make_unique<Engine>(seeded ? seed : SeedFromCounter());
    if (!engine->Ready()) {
        std::fputs("tavrilo: cannot allocate the transposition table\n", stderr);
        return 1;
    }
    OpenReadWrite();
    if (bench)
        RunBench(*engine, static_cast<int>(benchDepth));
    else
        RunCommandLoop(*engine);
    CloseReadWrite();
    return 0;
}
