// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/uci/EngineProcess.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/prctl.h>
#endif

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <sstream>
#include <thread>

// Runs the engine as a child process behind pipes and holds reads and waits to the running test's
// deadline. Start forks the child, wires its descriptors and records its pid in Current, the state
// these helpers share; a gtest listener resets that state when a test begins, then kills, reaps
// and deletes what it lists when the test ends. Output travels from Fill into pending, where
// ReadRawLine cuts it into lines for ReadUntil and the functions built on that. Fill and WaitChild
// shorten their timeouts to the test's deadline and call TimeIsUp once it has passed. WaitExit
// comes last: it reaps the child and closes its input and output pipes.
long long NowMs() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

double PreciseMs() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

namespace {

// The running test: when it started, when its time is up, whether that has
// been reported, the children still to reap and the directories to remove.
// Outside a test there is no limit.
struct RunningTest {
    long long start = 0;
    long long deadline = LLONG_MAX;
    bool timeUpReported = false;
    std::vector<int> children;
    std::vector<std::string> tempDirs;
};
// Nothing locks this, so the functions that use it belong on one thread. The writer thread in
// RunSession calls only WriteAll and close, which do not touch it.
RunningTest Current;

// Set before main runs and inherited by a forked child, which compares it with getppid() to see
// whether its parent is still there.
const pid_t TestProgramPid = getpid();

// Under a wrapper such as valgrind the engine runs several times slower, and
// so may a test.
long long ScaledLimit(int limitMs) { return std::getenv("TAVRILO_WRAPPER") != nullptr ? 3LL * limitMs : limitMs; }

// A pid must leave the list once it is reaped: the system may give the number to another process,
// which TimeIsUp or OnTestEnd would then kill.
void Untrack(int pid) {
    auto& c = Current.children;
    c.erase(std::remove(c.begin(), c.end(), pid), c.end());
}

// The test's time is up: it fails, and its engines are killed, so that every
// read and wait after this returns at once.
void TimeIsUp() {
    // Reads that go on after the deadline come back here, so the failure is added once per test.
    // The kill below is repeated, as an engine may have been started since.
    if (!Current.timeUpReported) {
        Current.timeUpReported = true;
        ADD_FAILURE() << "the test ran out of its " << (Current.deadline - Current.start) / 1000
                      << " s; its engine processes are killed";
    }
    for (int pid : Current.children) kill(pid, SIGKILL);
}

// A deadline no later than the test's own.
long long Capped(long long deadline) { return std::min(deadline, Current.deadline); }

class TestLimits : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo&) override {
        Current = RunningTest{};
        Current.start = NowMs();
        // 50000 ms normally, 150000 ms when TAVRILO_WRAPPER is set.
        Current.deadline = Current.start + ScaledLimit(DefaultTestLimitMs);
    }
    void OnTestEnd(const testing::TestInfo&) override {
        // Children are killed and reaped before the directories go, so none of them can still be
        // writing into one while it is removed.
        for (int pid : Current.children) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        std::error_code ignored;
        for (const std::string& dir : Current.tempDirs) std::filesystem::remove_all(dir, ignored);
        Current = RunningTest{};
    }
};

// The constant exists for its initialiser, which registers the listener during static
// initialisation, before a test can start. gtest takes ownership of the listener.
const bool LimitsInstalled = [] {
    testing::UnitTest::GetInstance()->listeners().Append(new TestLimits);
    return true;
}();

// Continues after a partial write: if 4 of 10 bytes go out, the next pass offers the other 6. A
// negative fd writes nothing. An error ends the loop silently, so callers learn of a dead engine
// from the missing answer or the exit status.
void WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty() && fd >= 0) {
        ssize_t n = write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

}  // namespace

// Counts from the test's start, not from now: 60000 set 10 s into an unwrapped test leaves 50 s.
void SetTestTimeLimit(int limitMs) { Current.deadline = Current.start + ScaledLimit(limitMs); }

void DieWithTheTestProgram() {
#if defined(__linux__)
    // The setting belongs to the calling process and survives an ordinary exec, so it is made
    // between fork and exec. The kernel sends the signal when the thread that forked ends, so an
    // engine started from a helper thread dies with that thread.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The test program may have gone before the call.
    if (getppid() != TestProgramPid) _exit(127);
#endif
}

void KillAtTestEnd(int pid) {
    // kill() treats 0 and negative pids as process groups or all processes, so such values must
    // never enter the list.
    if (pid > 0) Current.children.push_back(pid);
}

int WaitChild(int pid, int timeoutMs) {
    if (pid <= 0) return -1;
    const long long deadline = Capped(NowMs() + timeoutMs);
    int status = 0;
    for (;;) {
        // waitpid has no timeout of its own, hence WNOHANG with a 2 ms sleep between tries; 0
        // means the child is still running.
        pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid || (r < 0 && errno != EINTR)) break;
        if (NowMs() > deadline) {
            // Running past timeoutMs alone only gives -1; the test itself fails here only if its
            // own deadline has passed too.
            if (NowMs() >= Current.deadline) TimeIsUp();
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            Untrack(pid);
            return -1;
        }
        usleep(2000);
    }
    Untrack(pid);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string TestTempDir() {
    const char* base = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset.
    std::string pattern = (base != nullptr && *base != 0 ? std::string(base) : testing::TempDir());
    if (pattern.empty() || pattern.back() != '/') pattern += '/';
    pattern += "tavrilo-test.XXXXXX";
    // mkdtemp replaces the six X in place, so from here on pattern holds the real path.
    if (mkdtemp(pattern.data()) == nullptr) {
        ADD_FAILURE() << "cannot make a directory " << pattern;
        return {};
    }
    Current.tempDirs.push_back(pattern);
    return pattern;
}

namespace {

EngineProcess Start(const std::vector<std::string>& args, bool keepStderr, long addressSpaceLimit, int inputFd,
                    bool captureStderr) {
    // Without this, writing to an engine that has ended would kill the test program; now write
    // fails with EPIPE and WriteAll returns. An ignored signal stays ignored across exec, so the
    // engine starts with it ignored as well.
    signal(SIGPIPE, SIG_IGN);
    // Close-on-exec: an engine started later must not hold this one's
    // input open, or this one would never see its end.
    int in[2] = {-1, -1}, out[2], err[2] = {-1, -1};
    // With an inputFd no input pipe is made and toEngine stays -1, which turns sends and
    // CloseInput into no-ops. O_NONBLOCK lets ReadErrors return when a live engine has nothing to
    // say.
    if ((inputFd < 0 && pipe2(in, O_CLOEXEC) != 0) || pipe2(out, O_CLOEXEC) != 0 ||
        (captureStderr && pipe2(err, O_CLOEXEC | O_NONBLOCK) != 0))
        std::abort();
    EngineProcess e;
    e.pid = fork();
    if (e.pid < 0) std::abort();
    if (e.pid == 0) {
        DieWithTheTestProgram();
        // dup2 copies do not carry close-on-exec, so descriptors 0, 1 and 2 survive the exec while
        // the pipe originals close.
        dup2(inputFd >= 0 ? inputFd : in[0], 0);
        dup2(out[1], 1);
        if (addressSpaceLimit > 0) {
            rlimit limit{static_cast<rlim_t>(addressSpaceLimit), static_cast<rlim_t>(addressSpaceLimit)};
            setrlimit(RLIMIT_AS, &limit);
        }
        if (captureStderr) {
            dup2(err[1], 2);
        } else if (!keepStderr) {
            int null = open("/dev/null", O_WRONLY);
            dup2(null, 2);
        }
        // TAVRILO_WRAPPER runs the engine under another program, e.g.
        // "valgrind --error-exitcode=1 -q".
        std::vector<std::string> words;
        if (const char* wrapper = std::getenv("TAVRILO_WRAPPER")) {
            std::istringstream wrapperWords(wrapper);
            for (std::string w; wrapperWords >> w;) words.push_back(w);
        }
        std::string binary = TAVRILO_BINARY;
        words.push_back(binary);
        std::vector<char*> argv;
        // argv points into words and copies, so neither may grow once its pointers are taken. The
        // wrapper "valgrind -q" with the argument "bench" gives valgrind, -q, the binary, bench,
        // null.
        for (auto& w : words) argv.push_back(w.data());
        std::vector<std::string> copies = args;
        for (auto& a : copies) argv.push_back(a.data());
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        // Reached only when execvp fails. _exit skips the exit handlers and buffered output
        // inherited from the test program; WaitChild then returns 127.
        _exit(127);
    }
    if (inputFd < 0) close(in[0]);
    // While the parent held this write end, reading the engine's output would never reach its end.
    close(out[1]);
    if (captureStderr) close(err[1]);
    e.toEngine = in[1];
    e.fromEngine = out[0];
    e.errorsFromEngine = err[0];
    KillAtTestEnd(e.pid);
    return e;
}

}  // namespace

EngineProcess StartEngineProcess(const std::vector<std::string>& args, bool keepStderr, long addressSpaceLimit,
                                 int inputFd) {
    return Start(args, keepStderr, addressSpaceLimit, inputFd, false);
}

EngineProcess StartEngineProcessCapturingErrors(const std::vector<std::string>& args) {
    return Start(args, true, 0, -1, true);
}

std::string ReadErrors(EngineProcess& e) {
    std::string errors;
    char buffer[4096];
    while (e.errorsFromEngine >= 0) {
        const ssize_t n = read(e.errorsFromEngine, buffer, sizeof buffer);
        if (n > 0) {
            errors.append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0) {
            close(e.errorsFromEngine);
            e.errorsFromEngine = -1;
        } else if (errno != EINTR) {
            // On a live engine this is the usual way out: the pipe is empty for now and stays open
            // for the next call.
            break;
        }
    }
    return errors;
}

void SendBytes(EngineProcess& e, std::string_view bytes) { WriteAll(e.toEngine, bytes); }

void Send(EngineProcess& e, std::string_view line) {
    std::string bytes(line);
    bytes += '\n';
    SendBytes(e, bytes);
}

namespace {

// Reads what is available within the remaining time; false at the end of
// output or on timeout.
bool Fill(EngineProcess& e, long long deadline) {
    if (e.fromEngine < 0) return false;
    deadline = Capped(deadline);
    for (;;) {
        long long left = deadline - NowMs();
        // A negative timeout would make poll wait without limit. Zero still picks up output that
        // is already there, even after the deadline.
        if (left < 0) left = 0;
        pollfd fd{e.fromEngine, POLLIN, 0};
        int r = poll(&fd, 1, static_cast<int>(left));
        if (r < 0 && errno == EINTR) continue;
        if (r == 0 && NowMs() >= Current.deadline) TimeIsUp();
        if (r <= 0) return false;
        char buffer[65536];
        ssize_t n = read(e.fromEngine, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        e.pending.append(buffer, static_cast<std::size_t>(n));
        return true;
    }
}

}  // namespace

std::string ReadRawLine(EngineProcess& e, int timeoutMs) {
    long long deadline = NowMs() + timeoutMs;
    for (;;) {
        std::size_t lf = e.pending.find('\n');
        if (lf != std::string::npos) {
            // Whatever follows the LF waits in pending for the next call: "a\r\nb" hands out
            // "a\r\n" and keeps "b".
            std::string line = e.pending.substr(0, lf + 1);
            e.pending.erase(0, lf + 1);
            return line;
        }
        if (!Fill(e, deadline)) {
            std::string rest;
            rest.swap(e.pending);
            return rest;
        }
    }
}

std::vector<std::string> ReadUntil(EngineProcess& e, std::string_view prefix, int timeoutMs) {
    long long deadline = NowMs() + timeoutMs;
    std::vector<std::string> lines;
    for (;;) {
        // One deadline covers all the lines, so an engine that keeps printing cannot stretch the
        // wait.
        long long left = deadline - NowMs();
        if (left <= 0) return {};
        std::string raw = ReadRawLine(e, static_cast<int>(left));
        // A piece without LF means timeout or end of output; the lines gathered so far are
        // dropped, so an empty result always means the prefix was not seen.
        if (raw.empty() || raw.back() != '\n') return {};
        std::string line = raw.substr(0, raw.size() - 1);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        if (line.compare(0, prefix.size(), prefix) == 0) return lines;
    }
}

// Keeps the text before the colon, so "e2e4: 1" gives "e2e4". A timeout gives an empty list, just
// like a position without moves.
std::vector<std::string> CurrentLegalMoves(EngineProcess& e) {
    Send(e, "go perft 1");
    std::vector<std::string> moves;
    for (const std::string& line : ReadUntil(e, "Nodes searched"))
        if (line.find(": ") != std::string::npos && line.rfind("Nodes", 0) != 0)
            moves.push_back(line.substr(0, line.find(':')));
    return moves;
}

std::vector<std::string> LegalMoves(EngineProcess& e, const std::string& position) {
    Send(e, position);
    return CurrentLegalMoves(e);
}

// The whole line must match, so a CR has to be stripped first, as ReadUntil does. "bestmove
// (none)" gives "(none)", not "".
std::string BestMoveOf(const std::string& line) {
    std::smatch m;
    static const std::regex form("^bestmove (\\S+)( ponder (\\S+))?$");
    return std::regex_match(line, m, form) ? m[1].str() : std::string();
}

std::vector<std::string> WithoutClock(const std::vector<std::string>& lines) {
    static const std::regex progress("^info nodes \\d+ nps \\d+( tbhits \\d+)?$");
    static const std::regex clockFields(" (nps|time) \\d+");
    std::vector<std::string> kept;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // "info nodes 5000 nps 90000" is dropped in mid-search, but directly before bestmove it
        // stays as "info nodes 5000".
        const bool finalNodes = i + 1 < lines.size() && lines[i + 1].rfind("bestmove", 0) == 0;
        if (std::regex_match(lines[i], progress) && !finalNodes) continue;
        kept.push_back(std::regex_replace(lines[i], clockFields, ""));
    }
    return kept;
}

std::string ReadAll(EngineProcess& e, int timeoutMs) {
    long long deadline = NowMs() + timeoutMs;
    while (Fill(e, deadline)) {}
    std::string all;
    all.swap(e.pending);
    return all;
}

void CloseInput(EngineProcess& e) {
    if (e.toEngine >= 0) close(e.toEngine);
    // Marks it closed, so a second call cannot close a descriptor that has since reused the
    // number.
    e.toEngine = -1;
}

int WaitExit(EngineProcess& e, int timeoutMs) {
    // The input is still open and nobody reads the output during this wait. The engine must
    // already have been told to end, and output beyond what the pipe holds would block it until
    // the timeout.
    const int status = WaitChild(e.pid, timeoutMs);
    if (e.fromEngine >= 0) close(e.fromEngine);
    e.fromEngine = -1;
    CloseInput(e);
    // The rest of its standard error stays for ReadErrors, which reads to
    // its end now that the engine has gone.
    if (e.errorsFromEngine >= 0) fcntl(e.errorsFromEngine, F_SETFL, 0);
    return status;
}

SessionResult RunSession(std::string_view input, const std::vector<std::string>& args, int timeoutMs) {
    EngineProcess e = StartEngineProcess(args);
    // The input is written beside the reading, so that neither side can
    // fill its pipe while the other waits. The writer owns the input's end;
    // an engine that reads no more is killed below, which ends the write.
    const int toEngine = e.toEngine;
    e.toEngine = -1;
    // input is only a view of the caller's bytes; the join before returning keeps them valid for
    // the thread.
    std::thread writer([toEngine, input] {
        WriteAll(toEngine, input);
        close(toEngine);
    });
    SessionResult result;
    result.output = ReadAll(e, timeoutMs);
    result.status = WaitExit(e, 5000);
    writer.join();
    return result;
}

namespace {

// The second figure of a task's schedstat file, in milliseconds.
double QueuedMs(const std::string& schedstat) {
    std::FILE* file = std::fopen(schedstat.c_str(), "r");
    if (file == nullptr) return 0;
    unsigned long long running = 0, waiting = 0;
    const int read = std::fscanf(file, "%llu %llu", &running, &waiting);
    std::fclose(file);
    // The figures are in nanoseconds: a waiting value of 2500000 gives 2.5.
    return read == 2 ? static_cast<double>(waiting) / 1e6 : 0;
}

}  // namespace

double QueuedMs(const EngineProcess& e) {
    // Both figures are running totals, so only the difference between two calls means anything.
    return QueuedMs("/proc/" + std::to_string(e.pid) + "/schedstat") + QueuedMs("/proc/thread-self/schedstat");
}

AnswerTime TimeAnswer(EngineProcess& e, std::string_view bytes, const std::string& answer,
                      std::vector<std::string>* lines) {
    const double queued = QueuedMs(e);
    const double start = PreciseMs();
    SendBytes(e, bytes);
    std::vector<std::string> got = ReadUntil(e, answer, 5000);
    const double seen = PreciseMs() - start;
    // If seen is 62 and the queued total rose from 10 to 30, own is 42. The two threads can wait
    // at the same moment, so the sum may exceed the elapsed time; max keeps own from going
    // negative.
    const double own = std::max(0.0, seen - (QueuedMs(e) - queued));
    if (got.empty()) return {-1, -1};
    if (answer == "bestmove") {
        const std::string& last = got.back();
        EXPECT_TRUE(last.rfind("bestmove ", 0) == 0 && last != "bestmove (none)") << last;
    }
    if (lines != nullptr) *lines = got;
    return {seen, own};
}

void ExpectPrompt(const AnswerTime& t, const std::string& what) {
    // Without an answer both figures are -1, so this check fails and the upper bound below passes,
    // leaving one failure.
    EXPECT_GE(t.seen, 0) << what << ": no answer";
    EXPECT_LE(t.own, PromptMs) << what << ": answered after " << t.seen << " ms, " << t.own
                               << " ms of them the engine's own";
}
