// SPDX-License-Identifier: GPL-3.0-or-later
// The engine started as a chess interface starts it: a child process with
// pipes on its standard input and output.
//
// Every test gets a time limit (DefaultTestLimitMs unless it asks for
// another): reads and waits end at it, and an engine still running then is
// killed and the test fails, so a hung engine fails its own test quickly.
// Engines a test leaves running are killed when it ends, and every engine
// dies with the test program.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct EngineProcess {
    int pid = -1;
    int toEngine = -1;          // write end of the engine's standard input
    int fromEngine = -1;        // read end of the engine's standard output
    std::string pending;        // bytes read but not yet handed out
    int errorsFromEngine = -1;  // read end of its standard error, when captured
};

// The time each test has unless it sets another, in milliseconds.
constexpr int DefaultTestLimitMs = 50000;

// Gives the running test limitMs from its start instead, for a test that is
// slow on purpose.
void SetTestTimeLimit(int limitMs);

// Starts the built binary with the given arguments (under the program named
// by the environment variable TAVRILO_WRAPPER, if set); stderr is discarded
// unless keepStderr is set; addressSpaceLimit caps the child's memory. The
// engine reads from inputFd if it is not -1 (a file, for instance) and then
// has no toEngine.
EngineProcess StartEngineProcess(const std::vector<std::string>& args = {}, bool keepStderr = true,
                                 long addressSpaceLimit = 0, int inputFd = -1);

// Starts the built binary as StartEngineProcess does, with its standard
// error on a pipe of its own that ReadErrors reads.
EngineProcess StartEngineProcessCapturingErrors(const std::vector<std::string>& args);

// What the engine has written on its standard error since the last call;
// once it has ended (after WaitExit), all the rest.
std::string ReadErrors(EngineProcess& e);

// In a child just forked: dies when the test program does.
void DieWithTheTestProgram();

// Kills the child process pid if it is still running when the test ends.
void KillAtTestEnd(int pid);

// Waits for the child process pid to end and reaps it; its exit status, or
// -1 on a signal or on timeout (the child is then killed).
int WaitChild(int pid, int timeoutMs);

// A new empty directory for the running test, removed with its contents when
// the test ends. Two runs of the suite never share it.
std::string TestTempDir();

// Writes the bytes as they are (no line end added).
void SendBytes(EngineProcess& e, std::string_view bytes);

// Writes the text and LF.
void Send(EngineProcess& e, std::string_view line);

// The next output line including its CR LF, or what arrived before the
// timeout or the end of output (then without LF).
std::string ReadRawLine(EngineProcess& e, int timeoutMs = 10000);

// Output lines with CR LF removed, up to and including the first one that
// starts with prefix; empty when it did not come in time.
std::vector<std::string> ReadUntil(EngineProcess& e, std::string_view prefix, int timeoutMs = 20000);

// The last of the lines, or "" when there are none.
inline std::string Last(const std::vector<std::string>& lines) { return lines.empty() ? std::string() : lines.back(); }

// The legal moves of the current position, from the engine's perft-verified
// generator ("go perft 1").
std::vector<std::string> CurrentLegalMoves(EngineProcess& e);

// Sends the position line, then gives its legal moves.
std::vector<std::string> LegalMoves(EngineProcess& e, const std::string& position);

// The move of a "bestmove M [ponder P]" line, "" for any other line.
std::string BestMoveOf(const std::string& line);

// The lines without the figures that depend on the clock: the nps and time
// fields, and the periodic progress lines (with or without tbhits) but the
// last before bestmove.
std::vector<std::string> WithoutClock(const std::vector<std::string>& lines);

// Everything written until the engine closes its output or the timeout.
std::string ReadAll(EngineProcess& e, int timeoutMs = 20000);

// Closes the engine's input (end of input, as when the interface goes).
void CloseInput(EngineProcess& e);

// Waits for the process to end; its exit status, or -1 on timeout (the
// process is then killed) or on a signal.
int WaitExit(EngineProcess& e, int timeoutMs = 10000);

// Runs a whole session: writes the input, closes it and collects all output
// and the exit status.
struct SessionResult {
    std::string output;
    int status;
};
SessionResult RunSession(std::string_view input, const std::vector<std::string>& args = {}, int timeoutMs = 60000);

// Milliseconds of a monotonic clock.
long long NowMs();

// The same clock to a fraction of a millisecond.
double PreciseMs();

// The bound on the engine's own delay in answering a line sent during a
// search: far above the engine's millisecond poll, far below the half
// second the engine once took.
constexpr double PromptMs = 50;

// Milliseconds that the engine's main thread and the calling thread have
// spent ready to run but waiting for a processor, together (the second
// figure of their schedstat files; 0 where the system does not keep it).
double QueuedMs(const EngineProcess& e);

// From sending a line to the answer: the time as the interface sees it,
// and that time less what the engine and this test spent waiting for a
// processor. A machine loaded by other work can park a searching process
// for tens of milliseconds, which no engine can help; the second figure is
// the engine's own delay, and that one must stay below PromptMs.
struct AnswerTime {
    double seen;  // negative when the answer did not come within 5 s
    double own;
};

// Sends the bytes and reads up to the first line that starts with answer
// (an awaited "bestmove" must name a move); the lines read, answer
// included, go to lines when it is given and the answer came.
AnswerTime TimeAnswer(EngineProcess& e, std::string_view bytes, const std::string& answer,
                      std::vector<std::string>* lines = nullptr);

// The answer came, within PromptMs of the engine's own time.
void ExpectPrompt(const AnswerTime& t, const std::string& what);
