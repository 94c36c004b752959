// SPDX-License-Identifier: GPL-3.0-or-later
// UCI sessions through the real binary, checked byte for byte.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>

#include "tests/uci/EngineProcess.h"

namespace {

// Drives the engine as a separate process and compares what it writes and its exit status with
// fixed expectations. Scripted tests hand over the whole input at once and judge the collected
// output; interactive ones send a line and read its answer before going on, so they also notice an
// answer that is held back. Two tests bypass the shared helpers and fork for themselves, because
// they need a plain file or a terminal as the engine's input. This block is the complete reply to
// "uci", shared by several tests, so a changed option, default or range must be changed here too.
const std::string Identification =
    "id name Tavrilo 0.08\r\n"
    "id author Quorvane\r\n"
    "option name Ponder type check default true\r\n"
    "option name Hash type spin default 32 min 32 max 512\r\n"
    "option name Threads type spin default 1 min 1 max 256\r\n"
    "option name MultiPV type spin default 1 min 1 max 256\r\n"
    "option name Clear Hash type button\r\n"
    "option name OwnBook type check default false\r\n"
    "option name Book File type string default <empty>\r\n"
    "option name Book Best Move type check default false\r\n"
    "option name Move Overhead type spin default 0 min 0 max 5000\r\n"
    "option name Slow Mover type spin default 100 min 10 max 1000\r\n"
    "option name UCI_LimitStrength type check default false\r\n"
    "option name UCI_Elo type spin default 1900 min 1000 max 1900\r\n"
    "option name GaviotaTbPath type string default <empty>\r\n"
    "option name GaviotaTbCache type spin default 16 min 1 max 1024\r\n"
    "uciok\r\n";

TEST(Session, IdentifiesItselfAndAnswersIsready) {
    SessionResult r = RunSession("uci\nisready\nquit\n");
    EXPECT_EQ(r.output, Identification + "readyok\r\n");
    EXPECT_EQ(r.status, 0);
}

// The reply is read while the input is still open, so an engine that kept its output buffered
// until the end would fail here though it passes a scripted session.
TEST(Session, AnswersEachCommandAsItArrives) {
    EngineProcess e = StartEngineProcess();
    Send(e, "uci");
    for (std::string_view expected : {"id name Tavrilo 0.08\r\n", "id author Quorvane\r\n"})
        EXPECT_EQ(ReadRawLine(e), expected);
    // The option lines must be drained up to "uciok"; otherwise the next raw line read would be an
    // option and not the answer to "isready".
    ReadUntil(e, "uciok");
    Send(e, "isready");
    EXPECT_EQ(ReadRawLine(e), "readyok\r\n");
    Send(e, "quit");
    EXPECT_EQ(ReadAll(e), "");
    EXPECT_EQ(WaitExit(e), 0);
}

// Lines the engine must pass over in silence; "uci" with spaces around it and
// CR LF line ends still count.
TEST(Session, IgnoresUnknownLinesAndTrimsKnownOnes) {
    // Only the last two lines count: "  uci  " gives the one identification and the tab-led
    // "isready" the one "readyok". Wrong case ("UCI", "IsReady"), trailing words ("isready now")
    // and longer words ("quitx") are not commands. With no "quit", the session ends at the end of
    // input.
    SessionResult r = RunSession(
        "UCI\nucinewgame\ndebug on\nstop\nponderhit\nsetoption name Ponder value false\nIsReady\n"
        "isready now\nquitx\n\n   \n  uci  \r\n\tisready\r\n");
    EXPECT_EQ(r.output, Identification + "readyok\r\n");
    EXPECT_EQ(r.status, 0);
}

TEST(Session, EndOfInputEndsTheEngine) {
    for (std::string input : {"", "isready\n", "isready", "uci\n\n\n"}) {
        SCOPED_TRACE(input);
        SessionResult r = RunSession(input);
        EXPECT_EQ(r.status, 0);
    }
    // A last line without a line end is still a command: it is answered before the engine stops.
    EXPECT_EQ(RunSession("isready").output, "readyok\r\n");
}

TEST(Session, LinesSentByteByByteWithPauses) {
    EngineProcess e = StartEngineProcess();
    for (char c : std::string("isready\r\n")) {
        SendBytes(e, std::string(1, c));
        // 20 ms between bytes makes it likely that the engine sees the line in fragments, which it
        // has to join until the line end arrives.
        usleep(20000);
    }
    EXPECT_EQ(ReadRawLine(e), "readyok\r\n");
    Send(e, "quit");
    EXPECT_EQ(WaitExit(e), 0);
}

TEST(Session, PerftListsRootMovesAndTotal) {
    SessionResult r = RunSession("position fen 4k3/1P6/8/8/8/8/8/4K3 w - - 0 1\ngo perft 2\nquit\n");
    // The promotion appears once, as a queen; no line is expected for rook, bishop or knight. The
    // total is the sum of the replies: 3 after b7b8q, which gives check, and 5 after each of the
    // five king moves, so 3 + 5 * 5 = 28.
    EXPECT_EQ(r.output,
              "b7b8q: 3\r\n"
              "e1d2: 5\r\n"
              "e1e2: 5\r\n"
              "e1f2: 5\r\n"
              "e1f1: 5\r\n"
              "e1d1: 5\r\n"
              "\r\n"
              "Nodes searched: 28\r\n");
    EXPECT_EQ(r.status, 0);
}

TEST(Session, PerftFromStartAndAfterMoves) {
    // The third position repeats "position startpos" after a line with moves: a count of 20 and
    // not 29 shows that the earlier moves are gone.
    SessionResult r = RunSession(
        "position startpos\ngo perft 3\nposition startpos moves e2e4 e7e5\ngo perft 1\n"
        "position startpos\ngo perft 1\n");
    EXPECT_NE(r.output.find("Nodes searched: 8902\r\n"), std::string::npos);
    EXPECT_NE(r.output.find("Nodes searched: 29\r\n"), std::string::npos);
    EXPECT_NE(r.output.find("Nodes searched: 20\r\n"), std::string::npos);
    EXPECT_EQ(r.status, 0);
}

// "go perft" without a depth of at least 1 writes nothing, not even a
// total, and leaves the position as it was.
TEST(Session, PerftWithoutADepthWritesNothing) {
    const std::string position = "position startpos moves e2e4\n";
    const std::string counts = RunSession(position + "go perft 1\n").output;
    // Guards the comparison below: were this reference output empty or wrong, two equally wrong
    // outputs would still match.
    ASSERT_NE(counts.find("\r\nNodes searched: 20\r\n"), std::string::npos) << counts;
    for (const char* line : {"go perft 0", "go perft", "go perft x", "go perft -2"}) {
        SCOPED_TRACE(line);
        // The line under test stands between two identical counts. Anything it wrote would show up
        // before "readyok", and a changed position would alter the second list. The total alone
        // would not do, since the start position also has 20 moves; the listed moves differ.
        SessionResult r = RunSession(position + "go perft 1\n" + line + "\nisready\ngo perft 1\n");
        EXPECT_EQ(r.output, counts + "readyok\r\n" + counts);
        EXPECT_EQ(r.status, 0);
    }
}

// Whatever the input, the engine neither crashes nor stops answering.
TEST(Session, SurvivesMalformedInput) {
    std::string hugeLine(100000, 'x');
    std::string hugeFen = "position fen " + std::string(100000, '8') + " w";
    std::string binary;
    // Holds all 256 byte values, among them NUL, CR and LF, so the engine receives it as more than
    // one line.
    for (int i = 0; i < 256; ++i) binary += static_cast<char>(i);
    const std::vector<std::string> lines = {
        "position fen",
        "position fen ",
        "position fen rnbqkbnr/pppp",
        "position fen rnbqkbnrrnbqkbnrrnbq/8/8/8/8/8/8/8 w - - 0 1",
        "position fen 8/8/8/8/8/8/8/8/8/8/8/8 w - - 0 1",
        "position fen 0000/9999/9/9/9/9/9/9 b KQkq e3 0 1",
        "position fen kkkkkkkkkkkk/KKKKKKKKKKKK w",
        "position fen 8/8/8/8/8/8/8/K6k b moves a1a2 h1h2 1. zz e9e4 a0a1 i1i2 e2e4e5e6",
        "position startpos moves 1. e2e4 2. e7e5 e1e2n e8e7q ..... a7a8 h7h1q",
        "position startpos moves e2",
        "setoption name Hash value",
        "setoption name Hash value -5",
        "setoption name Hash value 99999999999999999999",
        "go perft",
        "go perft x",
        "go perft 0",
        hugeLine,
        hugeFen,
        binary,
        "position fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1 moves " + std::string(5000, 'a'),
    };
    for (const std::string& line : lines) {
        SCOPED_TRACE(line.substr(0, 80));
        // The closing perft shows that a usable position remains after the bad line. Its count is
        // left open, because it depends on how much of the line was accepted.
        SessionResult r = RunSession(line + "\nisready\ngo perft 2\nquit\n");
        EXPECT_NE(r.output.find("readyok\r\n"), std::string::npos);
        EXPECT_NE(r.output.find("Nodes searched: "), std::string::npos);
        EXPECT_EQ(r.status, 0);
    }
}

// "tavrilo < commands.txt > output.txt" reads the file to its end and stops.
TEST(Session, ReadsCommandsFromAFile) {
    const std::string dir = TestTempDir();
    ASSERT_FALSE(dir.empty());
    const std::string in = dir + "/commands.txt", out = dir + "/output.txt";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is opened for the engine.
    std::ofstream(in) << "uci\nisready\nposition startpos moves e2e4\ngo perft 1\n";
    const int inFd = open(in.c_str(), O_RDONLY);
    const int outFd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(inFd, 0);
    ASSERT_GE(outFd, 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        DieWithTheTestProgram();
        dup2(inFd, 0);
        dup2(outFd, 1);
        execl(TAVRILO_BINARY, TAVRILO_BINARY, static_cast<char*>(nullptr));
        // Reached only if execl failed. _exit leaves without running the test program's exit
        // handlers or flushing its copied buffers a second time; 127 cannot be mistaken for the
        // expected 0.
        _exit(127);
    }
    KillAtTestEnd(pid);
    close(inFd);
    close(outFd);
    EXPECT_EQ(WaitChild(pid, 20000), 0);
    std::ifstream file(out);
    // The extra parentheses around the first argument keep this from being parsed as a function
    // declaration.
    std::string output((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The 9 is the length of "readyok\r\n"; the perft list after it is checked only by its total.
    EXPECT_EQ(output.substr(0, Identification.size() + 9), Identification + "readyok\r\n");
    EXPECT_NE(output.find("Nodes searched: 20\r\n"), std::string::npos);
}

// Typing in a terminal: lines are answered, and the end-of-file key ends it.
TEST(Session, WorksOnATerminal) {
    int master = -1;
    pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        DieWithTheTestProgram();
        execl(TAVRILO_BINARY, TAVRILO_BINARY, static_cast<char*>(nullptr));
        _exit(127);
    }
    KillAtTestEnd(pid);
    std::string typed = "isready\n";
    ASSERT_EQ(write(master, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
    std::string seen;
    long long deadline = NowMs() + 10000;
    // The terminal may echo the typed "isready", so the loop waits for "readyok", which that echo
    // does not contain. The bytes are gathered in one string because the answer can be split over
    // several reads.
    while (seen.find("readyok") == std::string::npos && NowMs() < deadline) {
        pollfd fd{master, POLLIN, 0};
        // Clamped at 0 because poll takes a negative timeout as waiting without limit.
        if (poll(&fd, 1, static_cast<int>(std::max(0LL, deadline - NowMs()))) <= 0) break;
        char buffer[256];
        ssize_t n = read(master, buffer, sizeof buffer);
        if (n <= 0) break;
        seen.append(buffer, static_cast<std::size_t>(n));
    }
    EXPECT_NE(seen.find("readyok"), std::string::npos);
    // Ctrl-D, the usual end-of-file key. A terminal in line mode reports end of file for it only
    // at the start of a line, which holds here because the typed line was completed with a
    // newline.
    char endOfFile = 4;
    ASSERT_EQ(write(master, &endOfFile, 1), 1);
    EXPECT_EQ(WaitChild(pid, 10000), 0) << "the engine did not end at the end of terminal input";
    // Closed only after the wait: closing the master hangs up the terminal, and the engine could
    // then end for that reason and not because of the key.
    close(master);
}

// A lone rook on h1: 4850 from the table, 70 up the h-file and 9 along the
// first rank up to its own king; the kings' end-game entries cancel.
TEST(Session, EvalWritesTheStaticScore) {
    // The score is from the side to move: the same rook position gives 4850 + 70 + 9 = 4929 with
    // White to move and -4929 with Black to move.
    SessionResult r = RunSession(
        "position startpos\neval\nposition fen 4k3/8/8/8/8/8/8/4K2R w K - 0 1\neval\n"
        "position fen 4k3/8/8/8/8/8/8/4K2R b K - 0 1\neval\nquit\n");
    EXPECT_EQ(r.output,
              "info string eval 0 middlegame\r\n"
              "info string eval 4929 endgame\r\n"
              "info string eval -4929 endgame\r\n");
    EXPECT_EQ(r.status, 0);
}

TEST(Session, BadArgumentsPrintUsageAndExitWithTwo) {
    // clang-format off
    for (std::vector<std::string> args : std::vector<std::vector<std::string>>{
             {"--seed"}, {"--seed", "x"}, {"--seed", "-1"}, {"--seed", "99999999999"}, {"--frobnicate"}, {"--seed", "1", "extra"},
             {"--help", "x"}, {"--version", "--help"}, {"-h"}}) {
        // clang-format on
        SCOPED_TRACE(args[0] + (args.size() > 1 ? " " + args[1] : ""));
        EngineProcess e = StartEngineProcess(args, false);
        Send(e, "isready");
        EXPECT_EQ(ReadAll(e), "");
        EXPECT_EQ(WaitExit(e), 2);
    }
    // The largest unsigned 32-bit value is still a valid seed, while 99999999999 above, which does
    // not fit in 32 bits, is refused.
    SessionResult ok = RunSession("isready\n", {"--seed", "4294967295"});
    EXPECT_EQ(ok.output, "readyok\r\n");
    EXPECT_EQ(ok.status, 0);
}

// --help and --version answer on standard output and exit at once without
// reading a command; the first line of --version is the name "uci" gives.
TEST(Session, HelpAndVersionAnswerAndExit) {
    EngineProcess help = StartEngineProcess({"--help"}, false);
    Send(help, "uci");
    std::string text = ReadAll(help);
    // Searching backwards from position 0 can match only at the very start, so a result of 0 means
    // "begins with".
    EXPECT_EQ(text.rfind("usage: tavrilo [--seed N] | tavrilo bench [DEPTH] | tavrilo --help | tavrilo --version\n", 0),
              0u)
        << text;
    for (std::string_view word : {"--seed N", "bench [DEPTH]", "--version"})
        EXPECT_NE(text.find(word), std::string::npos) << word;
    // "uci" was sent beforehand, so an identification in the output would mean that the engine had
    // read a command.
    EXPECT_EQ(text.find("id name"), std::string::npos);
    EXPECT_EQ(text.back(), '\n');
    EXPECT_EQ(WaitExit(help), 0);

    std::string identification = RunSession("uci\n").output;
    // Skips the 8 characters of "id name " and stops before the CR LF: in "id name Tavrilo 0.08"
    // the line end is at 20, leaving 12 characters, "Tavrilo 0.08".
    std::string name = identification.substr(8, identification.find("\r\n") - 8);
    EngineProcess version = StartEngineProcess({"--version"}, false);
    Send(version, "uci");
    std::string lines = ReadAll(version);
    EXPECT_EQ(lines.substr(0, lines.find('\n')), name);
    std::string build = lines.substr(lines.find('\n') + 1);
    EXPECT_EQ(build.rfind("built with ", 0), 0u) << build;
#if defined(__SSE2__)
    // The macro reflects how this test is compiled, so the check holds only when the engine is
    // built for the same instruction set.
    EXPECT_NE(build.find(", SSE2"), std::string::npos) << build;
#else
    EXPECT_NE(build.find(", scalar"), std::string::npos) << build;
#endif
    // The first newline of the remainder is also its last character, so exactly one line follows
    // the name.
    EXPECT_EQ(build.find('\n'), build.size() - 1) << "two lines: " << lines;
    EXPECT_EQ(WaitExit(version), 0);
}

}  // namespace
