// SPDX-License-Identifier: GPL-3.0-or-later
// Sessions through the real binary that need code of their own (inputs made
// by the test, a file or a terminal as input); the rest are cases of
// cases.txt.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>

#include "tests/session/SessionTable.h"
#include "tests/uci/EngineProcess.h"

namespace {

// The answer to "uci", from the table.
std::string Identification() {
    // Each line of the table's text is given the CR LF that the engine's output is compared with.
    // A table without that text yields an empty string, which the caller has to rule out before
    // comparing, since every output begins with an empty string.
    const session::Table table = session::ReadTable(TAVRILO_SESSION_CASES);
    std::string text;
    const auto found = table.texts.find("Identification");
    if (found != table.texts.end())
        for (const std::string& line : found->second) text += line + "\r\n";
    return text;
}

// Whatever the input, the engine neither crashes nor stops answering.
TEST(Session, SurvivesMalformedInput) {
    std::string hugeLine(100000, 'x');
    std::string hugeFen = "position fen " + std::string(100000, '8') + " w";
    std::string binary;
    // All 256 byte values in order, so the input holds a NUL and also LF (10) and CR (13): the LF
    // splits it into more than one command line.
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
    // Each input gets a session of its own, so a failure belongs to one input. The commands after
    // it show that the engine still answers, can still search whatever position it was left with,
    // and ends with status 0.
    for (const std::string& line : lines) {
        // Cut to 80 characters because some inputs run to 100000.
        SCOPED_TRACE(line.substr(0, 80));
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
    // There is no "quit" among the commands, so only the end of the file can end the engine.
    std::ofstream(in) << "uci\nisready\nposition startpos moves e2e4\ngo perft 1\n";
    // Both files are opened before the fork, so that a failure is asserted in the test's own
    // process and the child has only to put them in place and exec.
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
        // Reached only when execl fails. _exit leaves the test program's buffered output and exit
        // handlers alone, and 127 fails the check for status 0.
        _exit(127);
    }
    KillAtTestEnd(pid);
    close(inFd);
    close(outFd);
    // The output is read only after the process has ended, when the file is complete.
    EXPECT_EQ(WaitChild(pid, 20000), 0);
    std::ifstream file(out);
    std::string output((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const std::string identification = Identification();
    ASSERT_NE(identification.find("uciok"), std::string::npos);
    // The 9 is the length of "readyok\r\n": seven letters, CR and LF.
    EXPECT_EQ(output.substr(0, identification.size() + 9), identification + "readyok\r\n");
    // After e2e4 Black has 20 legal moves: 16 by pawns and 4 by knights.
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
    // An answer may arrive in pieces, so the search covers all that was read so far. An echo of
    // the typed "isready" does not contain "readyok" and cannot pass for the answer.
    while (seen.find("readyok") == std::string::npos && NowMs() < deadline) {
        pollfd fd{master, POLLIN, 0};
        // The deadline may pass after the loop's check; a negative timeout would make poll wait
        // without limit, hence the floor of 0.
        if (poll(&fd, 1, static_cast<int>(std::max(0LL, deadline - NowMs()))) <= 0) break;
        char buffer[256];
        ssize_t n = read(master, buffer, sizeof buffer);
        if (n <= 0) break;
        seen.append(buffer, static_cast<std::size_t>(n));
    }
    EXPECT_NE(seen.find("readyok"), std::string::npos);
    // Ctrl-D, the usual end-of-file character of a terminal. It signals the end of input only at
    // the start of a line, which holds here because the typed text ended with LF.
    char endOfFile = 4;
    ASSERT_EQ(write(master, &endOfFile, 1), 1);
    // The master side stays open until the process has ended: closing it hangs up the terminal,
    // and the SIGHUP could end the engine before it exits by itself.
    EXPECT_EQ(WaitChild(pid, 10000), 0) << "the engine did not end at the end of terminal input";
    close(master);
}

// --help and --version answer on standard output and exit at once without
// reading a command; the first line of --version is the name "uci" gives.
TEST(Session, HelpAndVersionAnswerAndExit) {
    EngineProcess help = StartEngineProcess({"--help"}, false);
    Send(help, "uci");
    std::string text = ReadAll(help);
    EXPECT_EQ(text.rfind("usage: tavrilo [--seed N] | tavrilo bench [DEPTH] | tavrilo --help | tavrilo --version\n", 0),
              0u)
        << text;
    for (std::string_view word : {"--seed N", "bench [DEPTH]", "--version"})
        EXPECT_NE(text.find(word), std::string::npos) << word;
    // An "id name" here would mean that the "uci" sent above was read and answered.
    EXPECT_EQ(text.find("id name"), std::string::npos);
    EXPECT_EQ(text.back(), '\n');
    EXPECT_EQ(WaitExit(help), 0);

    std::string identification = RunSession("uci\n").output;
    // Skips the 8 characters of "id name " and stops before the first CR LF: with "id name X\r\n"
    // the CR is at 9, so 9 - 8 = 1 character, "X", is kept.
    std::string name = identification.substr(8, identification.find("\r\n") - 8);
    EngineProcess version = StartEngineProcess({"--version"}, false);
    Send(version, "uci");
    std::string lines = ReadAll(version);
    EXPECT_EQ(lines.substr(0, lines.find('\n')), name);
    std::string build = lines.substr(lines.find('\n') + 1);
    EXPECT_EQ(build.rfind("built with ", 0), 0u) << build;
#if defined(__SSE2__)
    // The macro tells how this test was compiled, so the check expects the engine to be built for
    // the same instruction set.
    EXPECT_NE(build.find(", SSE2"), std::string::npos) << build;
#else
    EXPECT_NE(build.find(", scalar"), std::string::npos) << build;
#endif
    // The first LF after the name line must also be the last character, so nothing follows the
    // second line.
    EXPECT_EQ(build.find('\n'), build.size() - 1) << "two lines: " << lines;
    EXPECT_EQ(WaitExit(version), 0);
}

}  // namespace
