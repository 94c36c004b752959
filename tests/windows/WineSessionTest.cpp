// SPDX-License-Identifier: GPL-3.0-or-later
// Sessions through the real tavrilo.exe, started as a Windows chess interface
// starts it: a child process with anonymous pipes (CreatePipe) on its standard
// input and output. Checks every byte it writes and its exit status; also the
// end of its input, a file or NUL as input, a console, bench and arguments.
//
// Each test has a time limit: an engine that hangs is terminated when it is
// up and the test fails, so the run goes on; engines a test leaves running
// are terminated when it ends, and every engine ends with the driver.
//
//   wine_session_test [--console] [PATH\tavrilo.exe]
//
// The engine is tavrilo.exe beside the driver unless a path is given;
// --console makes the console case fail rather than skip without a console.
//
// Plain Win32 and C++, with its own small checks: it runs under Wine, where
// GoogleTest is not at hand.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "tests/BenchSignature.h"

namespace {

std::string EnginePath;
std::string CurrentTest;
int Failures = 0;
bool Skipped = false;

std::string Escape(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '\r') {
            out += "\\r";
        } else if (c == '\n') {
            out += "\\n";
        } else if (static_cast<unsigned char>(c) < 32) {
            char code[8];
            std::snprintf(code, sizeof code, "\\x%02x", static_cast<unsigned char>(c));
            out += code;
        } else {
            out += c;
        }
    }
    return out.size() > 600 ? out.substr(0, 600) + "..." : out;
}

bool Check(bool ok, const std::string& what) {
    if (!ok) {
        ++Failures;
        std::printf("  FAIL [%s] %s\n", CurrentTest.c_str(), what.c_str());
    }
    return ok;
}

bool CheckEqual(const std::string& actual, const std::string& expected, const std::string& what) {
    return Check(actual == expected,
                 what + "\n    expected: \"" + Escape(expected) + "\"\n    actual:   \"" + Escape(actual) + "\"");
}

bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

bool Contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

unsigned long long NowMs() { return GetTickCount64(); }

// The time each test has unless it sets another.
constexpr unsigned DefaultTestLimitMs = 50000;
unsigned long long TestStart = 0;
unsigned long long TestDeadline = ~0ull;
bool TimeUpReported = false;

// The engines of the running test that have not been waited for, as handles
// of their own; the job that ends them all when the driver ends.
std::vector<HANDLE> LiveEngines;
HANDLE EngineJob = nullptr;

void SetTestTimeLimit(unsigned limitMs) { TestDeadline = TestStart + limitMs; }

void TerminateEngines() {
    for (HANDLE process : LiveEngines) TerminateProcess(process, 99);
}

// The deadline of a wait of timeoutMs, no later than the test's own.
unsigned long long Until(unsigned long long timeoutMs) { return std::min(NowMs() + timeoutMs, TestDeadline); }

// True while a wait until deadline may go on. Once the test's time is up it
// fails, and its engines are terminated, so that every later wait ends at
// once.
bool TimeLeft(unsigned long long deadline) {
    if (NowMs() < deadline) return true;
    if (NowMs() >= TestDeadline) {
        if (!TimeUpReported) {
            TimeUpReported = true;
            Check(false, "the test ran out of its " + std::to_string((TestDeadline - TestStart) / 1000) +
                             " s; its engines are terminated");
        }
        TerminateEngines();
    }
    return false;
}

struct Engine {
    PROCESS_INFORMATION process{};
    HANDLE toEngine = nullptr;    // write end of the engine's standard input
    HANDLE fromEngine = nullptr;  // read end of the engine's standard output
    std::string pending;          // bytes read but not yet handed out
    bool started = false;
};

HANDLE OpenInheritable(const char* path, DWORD access, DWORD disposition) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    return CreateFileA(path, access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, disposition, FILE_ATTRIBUTE_NORMAL,
                       nullptr);
}

// Starts the engine with the arguments. Its input is a fresh pipe unless an
// inheritable handle is given; its standard error goes to NUL.
Engine Start(const std::string& arguments = "", HANDLE input = nullptr) {
    Engine e;
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE childIn = input, childOut = nullptr;
    // Our own ends are not inherited: a child holding the write end of its
    // input would never see the pipe break.
    if (input == nullptr) {
        if (!Check(CreatePipe(&childIn, &e.toEngine, &inherit, 0) != 0, "CreatePipe (input)")) return e;
        SetHandleInformation(e.toEngine, HANDLE_FLAG_INHERIT, 0);
    }
    if (!Check(CreatePipe(&e.fromEngine, &childOut, &inherit, 0) != 0, "CreatePipe (output)")) return e;
    SetHandleInformation(e.fromEngine, HANDLE_FLAG_INHERIT, 0);
    HANDLE childErr = OpenInheritable("NUL", GENERIC_WRITE, OPEN_EXISTING);

    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = childIn;
    startup.hStdOutput = childOut;
    startup.hStdError = childErr;
    std::string commandLine = "\"" + EnginePath + "\"" + (arguments.empty() ? "" : " " + arguments);
    e.started = CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                               &e.process) != 0;
    Check(e.started, "CreateProcess " + commandLine + " failed, error " + std::to_string(GetLastError()));
    if (e.started) {
        if (EngineJob != nullptr) AssignProcessToJobObject(EngineJob, e.process.hProcess);
        HANDLE own = nullptr;
        if (DuplicateHandle(GetCurrentProcess(), e.process.hProcess, GetCurrentProcess(), &own, 0, FALSE,
                            DUPLICATE_SAME_ACCESS))
            LiveEngines.push_back(own);
    }
    if (input == nullptr) CloseHandle(childIn);
    CloseHandle(childOut);
    CloseHandle(childErr);
    return e;
}

void SendBytes(Engine& e, std::string_view bytes) {
    DWORD written = 0;
    Check(e.toEngine != nullptr &&
              WriteFile(e.toEngine, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
              written == bytes.size(),
          "writing \"" + Escape(bytes) + "\" to the engine");
}

void Send(Engine& e, std::string_view line) { SendBytes(e, std::string(line) + "\n"); }

void CloseInput(Engine& e) {
    if (e.toEngine != nullptr) CloseHandle(e.toEngine);
    e.toEngine = nullptr;
}

// Moves what the engine has written so far into pending; false once its
// output is closed and empty.
bool Pump(Engine& e) {
    DWORD available = 0;
    if (!PeekNamedPipe(e.fromEngine, nullptr, 0, nullptr, &available, nullptr)) return false;
    if (available > 0) {
        char buffer[4096];
        DWORD got = 0;
        if (!ReadFile(e.fromEngine, buffer, available < sizeof buffer ? available : sizeof buffer, &got, nullptr))
            return false;
        e.pending.append(buffer, got);
    } else {
        Sleep(1);
    }
    return true;
}

// The next output line with its line end, or what came before the timeout
// or the end of output (then without LF).
std::string ReadRawLine(Engine& e, unsigned timeoutMs = 10000) {
    unsigned long long deadline = Until(timeoutMs);
    while (e.pending.find('\n') == std::string::npos && TimeLeft(deadline) && Pump(e)) {}
    std::size_t end = e.pending.find('\n');
    std::string line = end == std::string::npos ? e.pending : e.pending.substr(0, end + 1);
    e.pending.erase(0, line.size());
    return line;
}

// Output lines without their CR LF, up to and including the first that
// starts with prefix; every line must end in CR LF.
std::vector<std::string> ReadUntil(Engine& e, std::string_view prefix, unsigned timeoutMs = 20000) {
    std::vector<std::string> lines;
    unsigned long long deadline = Until(timeoutMs);
    for (;;) {
        unsigned long long now = NowMs();
        std::string raw = ReadRawLine(e, now < deadline ? static_cast<unsigned>(deadline - now) : 0);
        if (raw.empty() || raw.back() != '\n') {
            Check(false,
                  "no line starting with \"" + std::string(prefix) + "\" in time; last bytes \"" + Escape(raw) + "\"");
            return lines;
        }
        Check(raw.size() >= 2 && raw[raw.size() - 2] == '\r' && raw.find('\r') == raw.size() - 2,
              "line not ending in a single CR LF: \"" + Escape(raw) + "\"");
        lines.push_back(raw.substr(0, raw.size() - 2));
        if (StartsWith(lines.back(), prefix)) return lines;
    }
}

// The complete lines written within the given time, without CR LF.
std::vector<std::string> ReadFor(Engine& e, unsigned ms) {
    unsigned long long deadline = Until(ms);
    while (TimeLeft(deadline) && Pump(e)) {}
    std::vector<std::string> lines;
    for (std::size_t end; (end = e.pending.find('\n')) != std::string::npos; e.pending.erase(0, end + 1)) {
        std::string raw = e.pending.substr(0, end + 1);
        Check(raw.size() >= 2 && raw.find('\r') == raw.size() - 2,
              "line not ending in a single CR LF: \"" + Escape(raw) + "\"");
        lines.push_back(raw.substr(0, raw.size() >= 2 ? raw.size() - 2 : 0));
    }
    return lines;
}

// Everything written until the engine closes its output, or the timeout.
std::string ReadAll(Engine& e, unsigned timeoutMs = 20000) {
    unsigned long long deadline = Until(timeoutMs);
    while (Pump(e)) {
        if (!TimeLeft(deadline)) {
            Check(false, "the engine kept its output open");
            break;
        }
    }
    std::string all;
    all.swap(e.pending);
    return all;
}

// The exit status, or -1 when the engine has not ended in time (it is then
// terminated).
long WaitExit(Engine& e, unsigned timeoutMs = 10000) {
    if (!e.started) return -1;
    CloseInput(e);
    long status = -1;
    const unsigned long long deadline = Until(timeoutMs);
    const DWORD wait = static_cast<DWORD>(deadline > NowMs() ? deadline - NowMs() : 0);
    if (WaitForSingleObject(e.process.hProcess, wait) == WAIT_OBJECT_0) {
        DWORD code = 0;
        if (GetExitCodeProcess(e.process.hProcess, &code)) status = static_cast<long>(code);
    } else {
        TimeLeft(deadline);
        TerminateProcess(e.process.hProcess, 99);
        WaitForSingleObject(e.process.hProcess, INFINITE);
        Check(false, "the engine did not end in time");
    }
    for (auto it = LiveEngines.begin(); it != LiveEngines.end(); ++it) {
        if (GetProcessId(*it) == e.process.dwProcessId) {
            CloseHandle(*it);
            LiveEngines.erase(it);
            break;
        }
    }
    CloseHandle(e.process.hThread);
    CloseHandle(e.process.hProcess);
    CloseHandle(e.fromEngine);
    e.started = false;
    return status;
}

void CheckExit(Engine& e, long expected = 0, unsigned timeoutMs = 10000) {
    long status = WaitExit(e, timeoutMs);
    Check(status == expected, "exit status " + std::to_string(status) + ", expected " + std::to_string(expected));
}

struct SessionResult {
    std::string output;
    long status;
};

// Writes the whole input, closes it, and collects the output and status.
SessionResult RunSession(std::string_view input, const std::string& arguments = "", unsigned timeoutMs = 60000) {
    Engine e = Start(arguments);
    if (!input.empty()) SendBytes(e, input);
    CloseInput(e);
    SessionResult r;
    r.output = ReadAll(e, timeoutMs);
    r.status = WaitExit(e);
    return r;
}

// The run's own directory for the files it writes, made on first use in the
// system's temporary folder and removed at the end of the run.
std::string RunDir;

void RemoveRunDir() {
    if (RunDir.empty()) return;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((RunDir + "\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
                DeleteFileA((RunDir + "\\" + found.cFileName).c_str());
        } while (FindNextFileA(search, &found));
        FindClose(search);
    }
    RemoveDirectoryA(RunDir.c_str());
    RunDir.clear();
}

// A new file in the run's directory with the given contents; its path.
std::string TempFile(const std::string& contents) {
    if (RunDir.empty()) {
        char base[MAX_PATH];
        GetTempPathA(MAX_PATH, base);
        for (unsigned n = 0; RunDir.empty() && n < 1000; ++n) {
            std::string dir =
                std::string(base) + "tavrilo-test-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(n);
            if (CreateDirectoryA(dir.c_str(), nullptr)) RunDir = dir;
        }
        Check(!RunDir.empty(), "cannot make a directory of the run's own in " + std::string(base));
    }
    char path[MAX_PATH];
    GetTempFileNameA(RunDir.c_str(), "tav", 0, path);
    HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    WriteFile(file, contents.data(), static_cast<DWORD>(contents.size()), &written, nullptr);
    CloseHandle(file);
    return path;
}

std::string BestMoveOf(const std::string& line) {
    std::smatch m;
    static const std::regex form("^bestmove ([a-h][1-8][a-h][1-8]q?)( ponder [a-h][1-8][a-h][1-8]q?)?$");
    return std::regex_match(line, m, form) ? m[1].str() : std::string();
}

// Every line a search writes has one of the report forms.
void CheckReportForms(const std::vector<std::string>& lines) {
    static const std::regex forms[] = {
        std::regex("^info nodes \\d+ nps \\d+$"),
        std::regex("^info nodes \\d+ currmove [a-h][1-8][a-h][1-8]q? nps \\d+ depth \\d+ currmovenumber \\d+$"),
        std::regex("^info score (cp -?\\d+|mate -?\\d+) depth \\d+ nodes \\d+ nps \\d+ time \\d+ pv( "
                   "[a-h][1-8][a-h][1-8]q?)+$"),
        std::regex("^bestmove ([a-h][1-8][a-h][1-8]q?( ponder [a-h][1-8][a-h][1-8]q?)?|\\(none\\))$"),
        std::regex("^readyok$"),
    };
    for (const std::string& line : lines) {
        bool matched = false;
        for (const std::regex& form : forms) matched = matched || std::regex_match(line, form);
        Check(matched, "unexpected search line \"" + Escape(line) + "\"");
    }
}

std::vector<std::string> LegalMoves(Engine& e) {
    Send(e, "go perft 1");
    std::vector<std::string> moves;
    for (const std::string& line : ReadUntil(e, "Nodes searched"))
        if (Contains(line, ": ") && !StartsWith(line, "Nodes")) moves.push_back(line.substr(0, line.find(':')));
    return moves;
}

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

// Whole sessions whose output is fixed to the byte.
void ExactSessions() {
    struct Case {
        const char* name;
        std::string input;
        std::string output;
    };
    const Case cases[] = {
        {"identification", "uci\r\nisready\r\nquit\r\n", Identification + "readyok\r\n"},
        {"ignored and trimmed lines",
         "UCI\nucinewgame\ndebug on\nstop\nponderhit\nsetoption name Ponder value false\nIsReady\nisready now\n"
         "quitx\n\n   \n  uci  \r\n\tisready\r\n",
         Identification + "readyok\r\n"},
        {"a TAB inside a word disappears", "isre\tady\nquit\n", "readyok\r\n"},
        {"perft with a promotion", "position fen 4k3/1P6/8/8/8/8/8/4K3 w - - 0 1\ngo perft 2\nquit\n",
         "b7b8q: 3\r\ne1d2: 5\r\ne1e2: 5\r\ne1f2: 5\r\ne1f1: 5\r\ne1d1: 5\r\n\r\nNodes searched: 28\r\n"},
        {"static score",
         "position startpos\neval\nposition fen 4k3/8/8/8/8/8/8/4K2R w K - 0 1\neval\n"
         "position fen 4k3/8/8/8/8/8/8/4K2R b K - 0 1\neval\nquit\n",
         "info string eval 0 middlegame\r\ninfo string eval 4929 endgame\r\ninfo string eval -4929 endgame\r\n"},
        {"nothing after quit", "isready\nquit\nisready\nuci\n", "readyok\r\n"},
    };
    for (const Case& c : cases) {
        SessionResult r = RunSession(c.input);
        CheckEqual(r.output, c.output, c.name);
        Check(r.status == 0, std::string(c.name) + ": exit status " + std::to_string(r.status));
    }
    // Longer perft lists: only the totals, the standard counts.
    SessionResult r =
        RunSession("position startpos\ngo perft 4\nposition startpos moves e2e4 e7e5\ngo perft 1\nquit\n");
    Check(Contains(r.output, "\r\n\r\nNodes searched: 197281\r\n") &&
              Contains(r.output, "\r\n\r\nNodes searched: 29\r\n"),
          "perft totals in \"" + Escape(r.output) + "\"");
    Check(r.status == 0, "perft session: exit status " + std::to_string(r.status));
}

// An interface waits for each answer before it sends the next line.
void AnswersEachCommandAsItArrives() {
    Engine e = Start();
    Send(e, "uci");
    std::string lines;
    for (std::string line = "-"; !line.empty() && line != "uciok\r\n";) {
        line = ReadRawLine(e);
        lines += line;
    }
    CheckEqual(lines, Identification, "identification");
    Send(e, "isready");
    CheckEqual(ReadRawLine(e), "readyok\r\n", "isready");
    // A line that comes a byte at a time is read whole once it is complete.
    for (char c : std::string("isready\r\n")) {
        SendBytes(e, std::string(1, c));
        Sleep(20);
    }
    CheckEqual(ReadRawLine(e), "readyok\r\n", "isready sent byte by byte");
    Send(e, "quit");
    CheckEqual(ReadAll(e), "", "output after quit");
    CheckExit(e);
}

void GoDepthAndMovetime() {
    Engine e = Start();
    Send(e, "position startpos moves e2e4 e7e5");
    std::vector<std::string> legal = LegalMoves(e);
    Check(legal.size() == 29, "29 legal moves after e2e4 e7e5, got " + std::to_string(legal.size()));

    Send(e, "go depth 5");
    std::vector<std::string> lines = ReadUntil(e, "bestmove", 60000);
    CheckReportForms(lines);
    bool depth5 = false;
    for (const std::string& line : lines)
        depth5 = depth5 || (StartsWith(line, "info score ") && Contains(line, " depth 5 "));
    Check(depth5, "no score line of depth 5");
    if (Check(!lines.empty(), "no output for go depth 5")) {
        std::string best = BestMoveOf(lines.back());
        Check(std::find(legal.begin(), legal.end(), best) != legal.end(), "go depth 5 played \"" + lines.back() + "\"");
    }

    // The clock: a search of 1000 ms ends between 900 ms and one progress
    // slot (512 ms) plus a margin for Wine later.
    Send(e, "isready");
    ReadUntil(e, "readyok");
    unsigned long long start = NowMs();
    Send(e, "go movetime 1000");
    lines = ReadUntil(e, "bestmove", 10000);
    unsigned long long took = NowMs() - start;
    CheckReportForms(lines);
    Check(!lines.empty() && !BestMoveOf(lines.back()).empty(), "go movetime 1000 gave no move");
    Check(took >= 900 && took <= 1000 + 512 + 800, "go movetime 1000 took " + std::to_string(took) + " ms");
    Send(e, "quit");
    CheckEqual(ReadAll(e), "", "output after quit");
    CheckExit(e);
}

// The search reads its input while it runs: isready is answered, stop ends
// it, and quit ends it and then the engine.
void InputDuringTheSearch() {
    Engine e = Start();
    // Wine takes a while to start a process: the search's time counts from
    // the engine's answer.
    Send(e, "isready");
    ReadUntil(e, "readyok");
    Send(e, "position startpos");
    Send(e, "go infinite");
    // Reading all the while, as an interface does: a full pipe would hold
    // the engine up in its write.
    std::vector<std::string> lines = ReadFor(e, 1500);
    Send(e, "isready");
    std::vector<std::string> more = ReadUntil(e, "readyok", 3000);
    lines.insert(lines.end(), more.begin(), more.end());
    CheckReportForms(lines);
    int progress = 0;
    for (const std::string& line : lines) {
        Check(!StartsWith(line, "bestmove"), "go infinite ended by itself: " + line);
        if (std::regex_match(line, std::regex("^info nodes \\d+ nps \\d+$"))) ++progress;
    }
    // A progress line in every 512 ms slot of the clock.
    Check(progress >= 2, "only " + std::to_string(progress) + " progress lines in 1.5 s");
    unsigned long long start = NowMs();
    Send(e, "stop");
    lines = ReadUntil(e, "bestmove", 3000);
    CheckReportForms(lines);
    Check(NowMs() - start <= 512 + 1000, "stop took " + std::to_string(NowMs() - start) + " ms");
    Check(!lines.empty() && !BestMoveOf(lines.back()).empty(), "no bestmove after stop");

    Send(e, "go infinite");
    Sleep(300);
    Send(e, "quit");
    std::string rest = ReadAll(e, 5000);
    Check(std::regex_search(rest, std::regex("\r\nbestmove [a-h1-8]{4}( ponder [a-h1-8]{4})?\r\n$")) ||
              StartsWith(rest, "bestmove"),
          "quit during a search must end it with its bestmove: \"" + Escape(rest) + "\"");
    CheckExit(e);
}

// Helper threads of the Windows build: searches to a depth and on the clock,
// stop and quit while four threads search, and a change between searches.
void SeveralThreads() {
    Engine e = Start();
    Send(e, "setoption name Threads value 4");
    Send(e, "position startpos moves e2e4 e7e5");
    std::vector<std::string> legal = LegalMoves(e);
    Send(e, "go depth 8");
    std::vector<std::string> lines = ReadUntil(e, "bestmove", 60000);
    CheckReportForms(lines);
    bool depth8 = false;
    for (const std::string& line : lines)
        depth8 = depth8 || (StartsWith(line, "info score ") && Contains(line, " depth 8 "));
    Check(depth8, "no score line of depth 8 with four threads");
    Check(!lines.empty() && std::find(legal.begin(), legal.end(), BestMoveOf(lines.back())) != legal.end(),
          "go depth 8 with four threads played \"" + (lines.empty() ? std::string() : lines.back()) + "\"");

    Send(e, "setoption name Threads value 2");
    Send(e, "isready");
    ReadUntil(e, "readyok");
    unsigned long long start = NowMs();
    Send(e, "go movetime 1000");
    lines = ReadUntil(e, "bestmove", 10000);
    unsigned long long took = NowMs() - start;
    CheckReportForms(lines);
    Check(!lines.empty() && !BestMoveOf(lines.back()).empty(), "go movetime 1000 with two threads gave no move");
    Check(took >= 900 && took <= 1000 + 512 + 800,
          "go movetime 1000 with two threads took " + std::to_string(took) + " ms");

    Send(e, "setoption name Threads value 4");
    Send(e, "go infinite");
    ReadFor(e, 500);
    start = NowMs();
    Send(e, "stop");
    lines = ReadUntil(e, "bestmove", 3000);
    Check(NowMs() - start <= 512 + 1000, "stop with four threads took " + std::to_string(NowMs() - start) + " ms");
    Check(!lines.empty() && !BestMoveOf(lines.back()).empty(), "no bestmove after stop with four threads");

    Send(e, "go infinite");
    Sleep(300);
    Send(e, "quit");
    std::string rest = ReadAll(e, 5000);
    Check(std::regex_search(rest, std::regex("\r\nbestmove [a-h1-8]{4}( ponder [a-h1-8]{4})?\r\n$")) ||
              StartsWith(rest, "bestmove"),
          "quit during a search with four threads must end it with its bestmove: \"" + Escape(rest) + "\"");
    CheckExit(e);
}

// Milliseconds of the high-resolution counter (GetTickCount64 moves in
// steps of 16 ms on Windows).
double PreciseMs() {
    LARGE_INTEGER count, frequency;
    QueryPerformanceCounter(&count);
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(count.QuadPart) * 1000.0 / static_cast<double>(frequency.QuadPart);
}

// stop, isready and ponderhit sent at random moments of long searches are
// answered within 50 ms (the engine looks at its input every millisecond;
// the margin is for Wine), many times over. A machine loaded by other work
// can park a searching process for tens of milliseconds, which no engine
// can help: a late try is made once more, at another moment, and only a
// second late answer fails. An engine that reads its input seldom is late
// in most tries.
void PromptAnswersDuringTheSearch() {
    struct Case {
        const char* name;
        const char* go;
        const char* line;
        const char* answer;
        bool endsSearch;
    };
    const Case cases[] = {
        {"stop during go infinite", "go infinite", "stop", "bestmove", true},
        {"stop during go ponder", "go ponder wtime 60000 btime 60000", "stop", "bestmove", true},
        {"isready during go infinite", "go infinite", "isready", "readyok", false},
        {"isready during go ponder", "go ponder wtime 60000 btime 60000", "isready", "readyok", false},
        // Black's 100 ms give a hard limit that has passed by the ponderhit.
        {"ponderhit past its limit", "go ponder wtime 100 btime 100", "ponderhit", "bestmove", true},
    };
    unsigned random = 15;
    Engine e = Start();
    Send(e, "isready");
    ReadUntil(e, "readyok");
    for (const Case& c : cases) {
        std::vector<double> times;
        int repeated = 0;
        for (int i = 0; i < 20; ++i) {
            for (int attempt = 0; attempt < 2; ++attempt) {
                Send(e, "position startpos moves e2e4");
                Send(e, c.go);
                random = random * 1103515245u + 12345u;
                Sleep(3 + (random >> 16) % 300);
                const double start = PreciseMs();
                Send(e, c.line);
                std::vector<std::string> lines = ReadUntil(e, c.answer, 5000);
                const double took = PreciseMs() - start;
                if (!Check(!lines.empty(), std::string(c.name) + ": no answer")) return;
                if (std::string_view(c.answer) == "bestmove")
                    Check(!BestMoveOf(lines.back()).empty(), std::string(c.name) + ": " + lines.back());
                if (!c.endsSearch) {
                    Send(e, "stop");
                    ReadUntil(e, "bestmove", 5000);
                }
                times.push_back(took);
                if (took <= 50) break;
                ++repeated;
                Check(attempt == 0, std::string(c.name) + ": answered after " + std::to_string(took) + " ms, twice");
            }
        }
        std::sort(times.begin(), times.end());
        std::printf("  %s: median %.1f ms, p99 %.1f ms, %zu tries, %d late\n", c.name, times[times.size() / 2],
                    times[std::min(times.size() - 1, (times.size() * 99 + 99) / 100 - 1)], times.size(), repeated);
    }
    Send(e, "quit");
    CheckExit(e);
}

// Windows interfaces end their lines with CR LF. Every command a search
// reads must be recognised with it, in an infinite and in a ponder search;
// each search that goes on after the command is then ended with "stop\r\n"
// and the engine with "quit\r\n".
void CommandsWithCrLfDuringASearch() {
    struct Case {
        const char* go;
        const char* command;
        const char* answer;  // the first line of the answer
        bool endsTheSearch;
    };
    const Case cases[] = {
        {"go infinite", "isready", "readyok", false},
        {"go infinite", "stop", "bestmove", true},
        {"go infinite", "quit", "bestmove", true},
        {"go ponder wtime 1000 btime 1000", "isready", "readyok", false},
        // The clock of the go line is long past: the search ends at once.
        {"go ponder wtime 1000 btime 1000", "ponderhit", "bestmove", true},
        {"go ponder wtime 1000 btime 1000", "stop", "bestmove", true},
        {"go ponder wtime 1000 btime 1000", "quit", "bestmove", true},
    };
    for (const Case& c : cases) {
        const std::string name = std::string(c.go) + ", then " + c.command;
        Engine e = Start();
        SendBytes(e, "isready\r\n");
        ReadUntil(e, "readyok");
        SendBytes(e, "position startpos\r\n");
        SendBytes(e, std::string(c.go) + "\r\n");
        // The search is running and polling its input.
        if (!Check(!ReadUntil(e, "info nodes", 5000).empty(), name + ": no progress line")) {
            WaitExit(e, 0);
            continue;
        }
        SendBytes(e, std::string(c.command) + "\r\n");
        std::vector<std::string> lines = ReadUntil(e, c.answer, 3000);
        Check(!lines.empty() && StartsWith(lines.back(), c.answer), name + ": no answer");
        if (!c.endsTheSearch) {
            for (const std::string& line : lines)
                Check(!StartsWith(line, "bestmove"), name + ": the search ended: " + line);
            SendBytes(e, "stop\r\n");
            lines = ReadUntil(e, "bestmove", 3000);
        }
        Check(!lines.empty() && !BestMoveOf(lines.back()).empty(), name + ": no bestmove");
        if (std::string(c.command) != "quit") SendBytes(e, "quit\r\n");
        long status = WaitExit(e, 3000);
        Check(status == 0, name + ": exit status " + std::to_string(status));
    }
}

// The interface closes its end of the pipe: the engine ends with status 0,
// after answering what it was sent.
void EndOfInput() {
    struct Case {
        const char* input;
        const char* output;    // the whole output, or nullptr
        const char* lastLine;  // the start of the last line, or nullptr
    };
    const Case cases[] = {
        {"", "", nullptr},
        {"isready\n", "readyok\r\n", nullptr},
        {"isready", "readyok\r\n", nullptr},
        {"uci\n\n\n", nullptr, "uciok"},
        {"position startpos\ngo infinite\n", nullptr, "bestmove "},
    };
    for (const Case& c : cases) {
        SessionResult r = RunSession(c.input, "", 20000);
        std::string name = "input \"" + Escape(c.input) + "\"";
        if (c.output != nullptr) CheckEqual(r.output, c.output, name);
        if (c.lastLine != nullptr) {
            std::size_t start = r.output.size() >= 2 ? r.output.rfind('\n', r.output.size() - 2) : std::string::npos;
            std::string last = start == std::string::npos ? r.output : r.output.substr(start + 1);
            Check(StartsWith(last, c.lastLine) && last.size() >= 2 && last.substr(last.size() - 2) == "\r\n",
                  name + ": last line \"" + Escape(last) + "\"");
        }
        Check(r.status == 0, name + ": exit status " + std::to_string(r.status));
    }

    // An interface that sends a line and then goes away mid-session.
    Engine e = Start();
    Send(e, "isready");
    CheckEqual(ReadRawLine(e), "readyok\r\n", "isready before the end");
    Sleep(200);
    CloseInput(e);
    CheckEqual(ReadAll(e, 10000), "", "output after the end of input");
    CheckExit(e);
}

// Input that is no pipe: a file is read to its end, NUL is an empty input.
void InputThatIsNoPipe() {
    struct Case {
        const char* name;
        std::string path;
        std::string expectedStart;
        std::string expectedPart;
    };
    std::string commands = TempFile("uci\r\nisready\r\nposition startpos moves e2e4\r\ngo perft 1\r\n");
    std::string empty = TempFile("");
    const Case cases[] = {
        {"a file of commands", commands, Identification + "readyok\r\n", "\r\n\r\nNodes searched: 20\r\n"},
        {"an empty file", empty, "", ""},
        {"NUL", "NUL", "", ""},
    };
    for (const Case& c : cases) {
        HANDLE input = OpenInheritable(c.path.c_str(), GENERIC_READ, OPEN_EXISTING);
        if (!Check(input != INVALID_HANDLE_VALUE, std::string(c.name) + ": cannot open " + c.path)) continue;
        Engine e = Start("", input);
        CloseHandle(input);
        std::string output = ReadAll(e, 20000);
        if (c.expectedStart.empty()) {
            CheckEqual(output, "", c.name);
        } else {
            CheckEqual(output.substr(0, c.expectedStart.size()), c.expectedStart, c.name);
            Check(Contains(output, c.expectedPart), std::string(c.name) + ": no \"" + Escape(c.expectedPart) + "\"");
        }
        long status = WaitExit(e);
        Check(status == 0, std::string(c.name) + ": exit status " + std::to_string(status));
    }
    DeleteFileA(commands.c_str());
    DeleteFileA(empty.c_str());
}

// Typing into a console window: a line is taken once Enter is pressed, and
// the engine does not wait on a half-typed line.
// The engine shares our console; Wine has a working one only when it runs in
// a terminal (without a display a new console takes no input), so without
// one the case is skipped unless --console demands it.
bool RequireConsole = false;

void InputFromAConsole() {
    HANDLE console = OpenInheritable("CONIN$", GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING);
    DWORD mode = 0;
    if (console == INVALID_HANDLE_VALUE || !GetConsoleMode(console, &mode)) {
        if (console != INVALID_HANDLE_VALUE) CloseHandle(console);
        Check(!RequireConsole, "no console to type into");
        std::printf("  no console: run under a terminal, or with --console to demand one\n");
        Skipped = !RequireConsole;
        return;
    }
    FlushConsoleInputBuffer(console);
    auto type = [&](std::string_view keys) {
        std::vector<INPUT_RECORD> records;
        for (char c : keys) {
            for (BOOL down : {TRUE, FALSE}) {
                INPUT_RECORD r{};
                r.EventType = KEY_EVENT;
                r.Event.KeyEvent.bKeyDown = down;
                r.Event.KeyEvent.wRepeatCount = 1;
                r.Event.KeyEvent.wVirtualKeyCode = c == '\r' ? VK_RETURN : 0;
                r.Event.KeyEvent.uChar.AsciiChar = c;
                records.push_back(r);
            }
        }
        DWORD written = 0;
        Check(WriteConsoleInputA(console, records.data(), static_cast<DWORD>(records.size()), &written) &&
                  written == records.size(),
              "WriteConsoleInput");
    };
    Engine e = Start("", console);
    type("position startpos");
    type("\r");
    type("go infinite");
    type("\r");
    ReadUntil(e, "info nodes", 5000);
    // Half a line typed: the search goes on (its progress lines still come)
    // until Enter completes the line.
    type("st");
    std::vector<std::string> lines = ReadUntil(e, "info nodes", 3000);
    for (const std::string& line : lines) Check(!StartsWith(line, "bestmove"), "ended before Enter: " + line);
    lines = ReadUntil(e, "info nodes", 3000);
    Check(!lines.empty(), "the search stalled on a half-typed line");
    type("op\r");
    lines = ReadUntil(e, "bestmove", 3000);
    Check(!lines.empty() && !BestMoveOf(lines.back()).empty(), "no bestmove after stop typed in the console");
    type("isready\r");
    CheckEqual(ReadRawLine(e, 3000), "readyok\r\n", "isready typed in the console");
    type("quit\r");
    CheckExit(e);
    CloseHandle(console);
}

// The search's signature: the same node total as every other build.
// A Polyglot book under a Windows path with spaces, then a missing one and a
// directory: the book answers, then each bad path gets its line.
void OpeningBook() {
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    const std::string dir = std::string(temp) + "tavrilo book " + std::to_string(GetCurrentProcessId());
    CreateDirectoryA(dir.c_str(), nullptr);
    // Two entries for the start position: e2e4 of weight 5, d2d4 of weight 3.
    auto entry = [](int move, int weight) {
        std::string bytes = "\x46\x3b\x96\x18\x16\x91\xfc\x9c";
        for (int value : {move, weight}) {
            bytes += static_cast<char>(value >> 8);
            bytes += static_cast<char>(value & 0xFF);
        }
        return bytes + std::string(4, '\0');
    };
    const std::string book = dir + "\\start book.bin";
    HANDLE file = CreateFileA(book.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    const std::string bytes = entry(12 << 6 | 28, 5) + entry(11 << 6 | 27, 3);
    DWORD written = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);

    const std::string missing = dir + "\\missing.bin";
    SessionResult r = RunSession("setoption name OwnBook value true\nsetoption name Book File value " + book +
                                 "\nsetoption name Book Best Move value true\nposition startpos\ngo depth 3\n"
                                 "setoption name Book File value " +
                                 missing + "\nsetoption name Book File value " + dir + "\nisready\nquit\n");
    CheckEqual(r.output,
               "info string book move e2e4 weight 5\r\nbestmove e2e4\r\n"
               "info string Book File " +
                   missing +
                   " not loaded: the file does not exist\r\n"
                   "info string Book File " +
                   dir + " not loaded: it is a directory\r\nreadyok\r\n",
               "book session");
    Check(r.status == 0, "book session: exit status " + std::to_string(r.status));
    DeleteFileA(book.c_str());
    RemoveDirectoryA(dir.c_str());
}

void Bench() {
    SetTestTimeLimit(240000);
    Engine e = Start("bench");
    std::string output = ReadAll(e, 240000);
    Check(Contains(output, std::string("\r\n\r\nNodes searched: ") + BenchSignature + "\r\n"),
          "bench signature: \"" +
              Escape(output.substr(
                  output.rfind("Position 30/30") == std::string::npos ? 0 : output.rfind("Position 30/30"))) +
              "\"");
    int positions = 0;
    for (std::size_t at = output.find("Position "); at != std::string::npos; at = output.find("Position ", at + 1))
        ++positions;
    Check(positions == 30, std::to_string(positions) + " bench positions");
    CheckExit(e);
}

// Arguments: a fixed seed gives the same search twice; anything malformed
// gives status 2 and no output.
void Arguments() {
    auto nodes = [](const std::string& output) {
        std::smatch m;
        static const std::regex final("info nodes (\\d+) nps \\d+\r\nbestmove (\\S+)");
        return std::regex_search(output, m, final) ? m[1].str() + " " + m[2].str() : std::string("none");
    };
    // The next line only after bestmove: a line that comes during the search
    // is read by it, and "quit" would cut it short.
    auto seeded = [](const char* seed) {
        Engine e = Start(std::string("--seed ") + seed);
        Send(e, "position startpos moves d2d4");
        Send(e, "go depth 6");
        std::string output;
        for (const std::string& line : ReadUntil(e, "bestmove", 60000)) output += line + "\r\n";
        Send(e, "quit");
        CheckExit(e);
        return output;
    };
    std::string first = seeded("4242"), second = seeded("4242");
    Check(nodes(first) != "none", "no final node count in \"" + Escape(first) + "\"");
    CheckEqual(nodes(second), nodes(first), "nodes and move of two runs with --seed 4242");

    for (const char* arguments :
         {"--seed", "--seed x", "--seed -1", "--seed 99999999999", "--frobnicate", "bench 0", "--seed 1 extra"}) {
        SessionResult r = RunSession("isready\nquit\n", arguments);
        CheckEqual(r.output, "", std::string("output with arguments ") + arguments);
        Check(r.status == 2, std::string("exit status ") + std::to_string(r.status) + " with arguments " + arguments);
    }
}

}  // namespace

int main(int argc, char** argv) {
    int arg = 1;
    if (arg < argc && std::string_view(argv[arg]) == "--console") {
        RequireConsole = true;
        ++arg;
    }
    if (arg < argc) {
        EnginePath = argv[arg];
    } else {
        char self[MAX_PATH];
        GetModuleFileNameA(nullptr, self, MAX_PATH);
        EnginePath = self;
        EnginePath = EnginePath.substr(0, EnginePath.find_last_of("\\/") + 1) + "tavrilo.exe";
    }
    const std::pair<const char*, std::function<void()>> tests[] = {
        {"ExactSessions", ExactSessions},
        {"AnswersEachCommandAsItArrives", AnswersEachCommandAsItArrives},
        {"GoDepthAndMovetime", GoDepthAndMovetime},
        {"InputDuringTheSearch", InputDuringTheSearch},
        {"SeveralThreads", SeveralThreads},
        {"PromptAnswersDuringTheSearch", PromptAnswersDuringTheSearch},
        {"CommandsWithCrLfDuringASearch", CommandsWithCrLfDuringASearch},
        {"EndOfInput", EndOfInput},
        {"InputThatIsNoPipe", InputThatIsNoPipe},
        {"InputFromAConsole", InputFromAConsole},
        {"OpeningBook", OpeningBook},
        {"Bench", Bench},
        {"Arguments", Arguments},
    };
    // Engines in a job that is closed with the driver: none outlives it,
    // even when the driver is killed.
    EngineJob = CreateJobObjectA(nullptr, nullptr);
    if (EngineJob != nullptr) {
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        SetInformationJobObject(EngineJob, JobObjectExtendedLimitInformation, &limits, sizeof limits);
    }
    int failedTests = 0;
    for (const auto& [name, run] : tests) {
        CurrentTest = name;
        int before = Failures;
        Skipped = false;
        unsigned long long start = NowMs();
        TestStart = start;
        TestDeadline = start + DefaultTestLimitMs;
        TimeUpReported = false;
        run();
        // Engines the test left running end with it.
        TerminateEngines();
        for (HANDLE process : LiveEngines) {
            WaitForSingleObject(process, 5000);
            CloseHandle(process);
        }
        LiveEngines.clear();
        TestDeadline = ~0ull;
        bool passed = Failures == before;
        failedTests += passed ? 0 : 1;
        std::printf("%s %s (%llu ms)\n", !passed ? "FAIL" : Skipped ? "SKIP" : "PASS", name, NowMs() - start);
        std::fflush(stdout);
    }
    RemoveRunDir();
    std::printf("%d of %zu tests passed, %d failed checks\n", static_cast<int>(std::size(tests)) - failedTests,
                std::size(tests), Failures);
    return Failures == 0 ? 0 : 1;
}
