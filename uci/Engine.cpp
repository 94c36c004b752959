// SPDX-License-Identifier: GPL-3.0-or-later
#include "uci/Engine.h"

#include <cstdio>
#include <cstdlib>

#include "board/BoardUnit.h"
#include "board/Fen.h"
#include "board/GameHistory.h"
#include "board/GenMove.h"
#include "board/Keys.h"
#include "board/Perft.h"
#include "eval/Evaluation.h"
#include "platform/ReadWrite.h"
#include "search/Limits.h"
#include "search/ThreadPool.h"
#include "search/TransTable.h"
#include "uci/Bench.h"
#include "uci/BookCommands.h"
#include "uci/GoCommand.h"
#include "uci/OptionLine.h"
#include "uci/Version.h"

Position CurrentPosition;
GameHistoryRecord GameHistory;

namespace {

bool StartsWith(std::string_view line, std::string_view prefix) { return line.substr(0, prefix.size()) == prefix; }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Decimal digits from pos on, after spaces; stops at the first other
// character. Saturates instead of overflowing.
std::uint64_t ReadNumber(std::string_view text, std::size_t pos) {
    while (pos < text.size() && text[pos] == ' ') ++pos;
    std::uint64_t value = 0;
    while (pos < text.size() && IsDigit(text[pos])) {
        value = value * 10 + static_cast<std::uint64_t>(text[pos] - '0');
        if (value > 0xFFFFFFFFull) value = 0xFFFFFFFFull;
        ++pos;
    }
    return value;
}

// The piece-square tables, the rule tables, the start position and the
// history counters of a new game.
void SetUpTables() {
    BuildPieceSquareTables();
    InitTables();
    CurrentPosition = StartPosition();
    ResetGameHistory(GameHistory);
}

void WriteIdentification() {
    WriteLine("id name " + EngineName());
    WriteLine("id author Quorvane");
    WriteLine("option name Ponder type check default true");
    WriteLine("option name Hash type spin default 32 min 32 max 512");
    WriteLine("option name Threads type spin default 1 min 1 max " + std::to_string(MaxSearchThreads));
    WriteLine("option name MultiPV type spin default 1 min 1 max " + std::to_string(MaxMultiPV));
    WriteLine("option name Clear Hash type button");
    WriteBookOptions();
    WriteLine("option name Move Overhead type spin default 0 min 0 max 5000");
    WriteLine("option name Slow Mover type spin default 100 min 10 max 1000");
    WriteLine("option name UCI_LimitStrength type check default false");
    WriteLine("option name UCI_Elo type spin default " + std::to_string(MaximumLevel) + " min " +
              std::to_string(MinimumLevel) + " max " + std::to_string(MaximumLevel));
    WriteLine("uciok");
}

// Plays the move list that starts at pos: spaces and full stops separate.
void PlayMoveList(std::string_view line, std::size_t pos) {
    std::size_t start = pos;
    for (; pos <= line.size(); ++pos) {
        if (pos == line.size() || line[pos] == ' ' || line[pos] == '.') {
            if (pos > start) ApplyMoveText(line.substr(start, pos - start));
            start = pos + 1;
        }
    }
}

void HandleGo(std::string_view line) {
    // "go perft N" counts the move tree; every other go line searches.
    std::size_t pos = 2;
    while (pos < line.size() && line[pos] == ' ') ++pos;
    if (line.substr(pos, 5) == "perft" && (pos + 5 == line.size() || line[pos + 5] == ' ')) {
        std::uint64_t depth = ReadNumber(line, pos + 5);
        if (depth >= 1) PerftCommand(static_cast<int>(depth > 20 ? 20 : depth));
        return;
    }
    if (AnswerFromBook(line, CurrentPosition)) return;
    GoCommand(line);
}

// A spin option's value clamped to low..high; a value that is no integer,
// or none, leaves it as it was.
void SetSpin(const OptionLine& option, std::int64_t low, std::int64_t high, std::uint32_t& setting) {
    std::int64_t value = 0;
    if (option.hasValue && ReadSpinValue(option.value, low, high, value)) setting = static_cast<std::uint32_t>(value);
}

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
    if (*text == 0) return false;
    for (const char* c = text; *c; ++c) {
        if (!IsDigit(*c)) return false;
        value = value * 10 + static_cast<std::uint64_t>(*c - '0');
        if (value > 0xFFFFFFFFull) return false;
    }
    seed = static_cast<std::uint32_t>(value);
    return true;
}

}  // namespace

std::string_view TrimLine(std::string_view line) {
    while (!line.empty() && static_cast<unsigned char>(line.front()) <= 32) line.remove_prefix(1);
    while (!line.empty() && static_cast<unsigned char>(line.back()) <= 32) line.remove_suffix(1);
    return line;
}

void SetHashMegabytes(int megabytes) {
    // Without the memory the engine keeps its previous table, cleared, and
    // says so in the only way the protocol allows.
    if (!AllocateTransTable(TransTableSizeForMegabytes(megabytes)))
        WriteLine("info string Hash " + std::to_string(megabytes) + " MB not available, keeping " +
                  std::to_string((TransTableSize + 150000) / 65000) + " MB");
}

bool SetEngineOption(std::string_view line) {
    OptionLine option;
    if (!ReadOptionLine(line, option)) return false;
    std::int64_t value = 0;
    if (SameLetters(option.name, "Hash")) {
        if (option.hasValue && ReadSpinValue(option.value, 32, 512, value)) SetHashMegabytes(static_cast<int>(value));
    } else if (SameLetters(option.name, "Threads")) {
        if (option.hasValue && ReadSpinValue(option.value, 1, MaxSearchThreads, value)) {
            const int wanted = static_cast<int>(value);
            const int running = SetSearchThreads(wanted);
            ResetOneThreadNotice();
            if (running < wanted)
                WriteLine("info string Threads " + std::to_string(wanted) + " not available, using " +
                          std::to_string(running));
        }
    } else if (SameLetters(option.name, "MultiPV")) {
        if (option.hasValue && ReadSpinValue(option.value, 1, MaxMultiPV, value)) MultiPV = static_cast<int>(value);
    } else if (SameLetters(option.name, "Clear Hash")) {
        ClearTransTable();
    } else if (!SameLetters(option.name, "Ponder")) {
        // Ponder is announced for interfaces that look for it; the engine
        // ponders whenever a go line says "ponder".
        return false;
    }
    return true;
}

bool SetTimeOption(std::string_view line) {
    OptionLine option;
    if (!ReadOptionLine(line, option)) return false;
    if (SameLetters(option.name, "Move Overhead")) {
        SetSpin(option, 0, 5000, TimeSettings.moveOverhead);
        return true;
    }
    if (SameLetters(option.name, "Slow Mover")) {
        SetSpin(option, 10, 1000, TimeSettings.slowMover);
        return true;
    }
    return false;
}

bool SetStrengthOption(std::string_view line) {
    OptionLine option;
    if (!ReadOptionLine(line, option)) return false;
    if (SameLetters(option.name, "UCI_LimitStrength")) {
        if (option.hasValue && SameLetters(option.value, "true")) StrengthSettings.limitStrength = true;
        if (option.hasValue && SameLetters(option.value, "false")) StrengthSettings.limitStrength = false;
        ResetOneThreadNotice();
        return true;
    }
    if (SameLetters(option.name, "UCI_Elo")) {
        std::int64_t elo = 0;
        if (option.hasValue && ReadSpinValue(option.value, MinimumLevel, MaximumLevel, elo))
            StrengthSettings.elo = static_cast<int>(elo);
        return true;
    }
    return false;
}

void ApplyMoveText(std::string_view text) {
    if (text.size() != 4 && text.size() != 5) return;
    for (std::size_t i = 0; i < 4; i += 2)
        if (text[i] < 'a' || text[i] > 'h' || text[i + 1] < '1' || text[i + 1] > '8') return;
    const int from = (text[0] - 'a') + (text[1] - '1') * 16;
    const int to = (text[2] - 'a') + (text[3] - '1') * 16;
    Position& p = CurrentPosition;
    // Only a move the generator offers here is played. Any other from-to
    // pair would leave a record that taking moves back cannot restore: the
    // other side's piece moved, or a pawn that jumps two ranks sideways and
    // leaves an en-passant square whose pawn stands elsewhere.
    const Move move = MakeMoveWord(from, to);
    MoveList list;
    GenerateMoves(p, list);
    bool offered = false;
    for (int i = 1; i <= list.count && !offered; ++i) offered = list.moves[i] == move;
    if (!offered) return;
    UndoInfo u;
    MakeMove(p, move, u);
    // The promotion letter names the new piece in the mover's colour. It
    // counts only for a pawn reaching the last rank: on any other move it
    // would leave a piece that the record of the move does not know (a king
    // square without its king, an en-passant pawn that is a knight).
    const bool promotion = IsPromotion(UndoMoved(u), to);
    if (text.size() == 5 && promotion) {
        int piece = 0;
        switch (text[4]) {
            case 'Q':
            case 'q': piece = 5; break;
            case 'R':
            case 'r': piece = 4; break;
            case 'B':
            case 'b': piece = 3; break;
            case 'N':
            case 'n': piece = 2; break;
            default: break;
        }
        if (piece != 0) p.board[to] = static_cast<std::int8_t>(p.sideToMove == -1 ? piece : -piece);
    }
    const int moved = UndoMoved(u);
    RecordGamePosition(GameHistory, p, moved == WhitePawn || moved == BlackPawn || UndoCaptured(u) != 0);
}

void PositionCommand(std::string_view line) {
    if (StartsWith(line, "position fen")) {
        SetUpTables();
        ReadFEN(CurrentPosition, line.size() > 13 ? line.substr(13) : std::string_view{});
        RecordGamePosition(GameHistory, CurrentPosition, false);
        for (std::size_t i = 14; i + 5 < line.size(); ++i) {
            if (line.substr(i, 5) == "moves") {
                PlayMoveList(line, i + 6);
                break;
            }
        }
    } else if (StartsWith(line, "position startpos moves")) {
        SetUpTables();
        RecordGamePosition(GameHistory, CurrentPosition, false);
        PlayMoveList(line, 23);
    } else if (StartsWith(line, "position startpos")) {
        SetUpTables();
    }
}

void PerftCommand(int depth) {
    Position& p = CurrentPosition;
    MoveList list;
    GenerateMoves(p, list);
    std::uint64_t total = 0;
    for (int i = 1; i <= list.count; ++i) {
        Move m = list.moves[i];
        std::string text = MoveToText(p, m);
        UndoInfo u;
        bool illegal = MakeMove(p, m, u);
        if (!illegal) {
            std::uint64_t count = Perft(p, depth - 1);
            total += count;
            UnmakeMove(p, m, u);
            WriteLine(text + ": " + std::to_string(count));
        } else {
            UnmakeMove(p, m, u);
        }
    }
    WriteLine("");
    WriteLine("Nodes searched: " + std::to_string(total));
}

bool ExecuteCommand(std::string_view line) {
    if (line == "uci") {
        WriteIdentification();
    } else if (SetEngineOption(line)) {
    } else if (BookOptionCommand(line)) {
    } else if (SetTimeOption(line)) {
    } else if (SetStrengthOption(line)) {
    } else if (line == "isready") {
        WriteLine("readyok");
    } else if (line == "stop") {
    } else if (line == "quit") {
        return false;
    } else if (StartsWith(line, "go")) {
        HandleGo(line);
    } else if (StartsWith(line, "position")) {
        PositionCommand(line);
    } else if (line == "bench") {
        RunBench(BenchDepth);
    } else if (line == "eval") {
        // The static score of the current position, for users and testers.
        const bool endgame = IsEndgame(CurrentPosition);
        WriteLine("info string eval " + std::to_string(Evaluate(CurrentPosition, endgame, MainThread().eval)) +
                  (endgame ? " endgame" : " middlegame"));
    }
    return true;
}

void StartEngine(std::uint32_t seed) {
    if (!AllocateTransTable(DefaultTransTableSize)) {
        std::fputs("tavrilo: cannot allocate the transposition table\n", stderr);
        std::exit(1);
    }
    RandomSeed = seed;
    InitZobrist();
    ClearTransTable();
    SetUpTables();
    ResetPonderFlags();
    ResetTransTableAge();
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
        bench = argc == 2 || (argc == 3 && ParseSeed(argv[2], benchDepth) && benchDepth >= 1 && benchDepth <= 50);
        if (!bench) {
            Usage();
            return 2;
        }
    } else if (argc == 3 && std::string_view(argv[1]) == "--seed" && ParseSeed(argv[2], seed)) {
        seeded = true;
    } else if (argc != 1) {
        Usage();
        return 2;
    }
    StartEngine(seeded ? seed : SeedFromCounter());
    OpenReadWrite();
    if (bench) {
        RunBench(static_cast<int>(benchDepth));
        CloseReadWrite();
        return 0;
    }
    for (;;) {
        // Lines that came during a search come first, in their order.
        std::string text;
        if (!TakeHeldLine(text)) text = ReadLine();
        std::string_view line = TrimLine(text);
        if (line.empty()) {
            // The input has ended and nothing more can come: leave as "quit"
            // does rather than poll for ever.
            if (InputEnded()) break;
            continue;
        }
        if (!ExecuteCommand(line)) {
            ReadLine();
            break;
        }
        // "quit", or the end of input, came during a search.
        if (QuitRequested()) break;
    }
    SetSearchThreads(1);
    CloseReadWrite();
    return 0;
}
