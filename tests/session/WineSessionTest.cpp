// SPDX-License-Identifier: GPL-3.0-or-later
// Sessions through the real tavrilo.exe, started as a Windows chess interface
// starts it: a child process with anonymous pipes (CreatePipe) on its standard
// input, output and error. Runs every case of the table (cases.txt, read and
// run by SessionTable.cpp), then the cases that only Windows has: a file or
// NUL as input, and a console.
//
// Each case has a time limit: an engine that hangs is terminated when it is
// up and the case fails, so the run goes on; engines a case leaves running
// are terminated when it ends, and every engine ends with the driver (a job
// object that is closed with it).
//
//   wine_session_test [--console] [--cases FILE] [--only TEXT] [PATH\tavrilo.exe]
//
// The engine is tavrilo.exe beside the driver unless a path is given, the
// table session-cases.txt beside it (the build copies it there) unless
// --cases names another; --only runs the cases whose names hold TEXT;
// --console makes the console case fail rather than skip without a console.
//
// Plain Win32 and C++, with its own small checks: it runs under Wine, where
// GoogleTest is not at hand.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/session/SessionTable.h"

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

unsigned long long NowMs() { return GetTickCount64(); }

// Milliseconds of the high-resolution counter (GetTickCount64 moves in
// steps of 16 ms on Windows).
double PreciseMs() {
    LARGE_INTEGER count, frequency;
    QueryPerformanceCounter(&count);
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(count.QuadPart) * 1000.0 / static_cast<double>(frequency.QuadPart);
}

// The time each case has unless it sets another.
constexpr unsigned DefaultTestLimitMs = 50000;
unsigned long long TestStart = 0;
unsigned long long TestDeadline = ~0ull;
bool TimeUpReported = false;

// The engines of the running case that have not been waited for, as handles
// of their own; the job that ends them all when the driver ends.
std::vector<HANDLE> LiveEngines;
HANDLE EngineJob = nullptr;

void TerminateEngines() {
    for (HANDLE process : LiveEngines) TerminateProcess(process, 99);
}

// The deadline of a wait of timeoutMs, no later than the case's own.
unsigned long long Until(unsigned long long timeoutMs) { return std::min(NowMs() + timeoutMs, TestDeadline); }

// True while a wait until deadline may go on. Once the case's time is up it
// fails, and its engines are terminated, so that every later wait ends at
// once.
bool TimeLeft(unsigned long long deadline) {
    if (NowMs() < deadline) return true;
    if (NowMs() >= TestDeadline) {
        if (!TimeUpReported) {
            TimeUpReported = true;
            Check(false, "the case ran out of its " + std::to_string((TestDeadline - TestStart) / 1000) +
                             " s; its engines are terminated");
        }
        TerminateEngines();
    }
    return false;
}

// The case's own directory for the files it writes, made on first use in
// the system's temporary folder and removed when the case ends.
std::string CaseDir;

std::string MakeCaseDir() {
    if (!CaseDir.empty()) return CaseDir;
    char base[MAX_PATH];
    GetTempPathA(MAX_PATH, base);
    for (unsigned n = 0; CaseDir.empty() && n < 1000; ++n) {
        std::string dir =
            std::string(base) + "tavrilo-test-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(n);
        if (CreateDirectoryA(dir.c_str(), nullptr)) CaseDir = dir;
    }
    Check(!CaseDir.empty(), "cannot make a directory of the case's own in " + std::string(base));
    return CaseDir;
}

void RemoveCaseDir() {
    std::error_code ignored;
    if (!CaseDir.empty()) std::filesystem::remove_all(CaseDir, ignored);
    CaseDir.clear();
}

HANDLE OpenInheritable(const char* path, DWORD access, DWORD disposition) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    return CreateFileA(path, access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, disposition, FILE_ATTRIBUTE_NORMAL,
                       nullptr);
}

// One engine process and our ends of its pipes.
class Engine : public session::Engine {
public:
    // Starts the engine with the arguments. Its input is a fresh pipe unless
    // an inheritable handle is given.
    explicit Engine(const std::vector<std::string>& args, HANDLE input = nullptr) {
        SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        HANDLE childIn = input, childOut = nullptr, childErr = nullptr;
        // Our own ends are not inherited: a child holding the write end of
        // its input would never see the pipe break.
        if (input == nullptr) {
            if (!Check(CreatePipe(&childIn, &toEngine_, &inherit, 0) != 0, "CreatePipe (input)")) return;
            SetHandleInformation(toEngine_, HANDLE_FLAG_INHERIT, 0);
        }
        if (!Check(CreatePipe(&fromEngine_, &childOut, &inherit, 0) != 0, "CreatePipe (output)") ||
            !Check(CreatePipe(&errorsFromEngine_, &childErr, &inherit, 0) != 0, "CreatePipe (error)"))
            return;
        SetHandleInformation(fromEngine_, HANDLE_FLAG_INHERIT, 0);
        SetHandleInformation(errorsFromEngine_, HANDLE_FLAG_INHERIT, 0);

        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = childIn;
        startup.hStdOutput = childOut;
        startup.hStdError = childErr;
        std::string commandLine = "\"" + EnginePath + "\"";
        for (const std::string& a : args) commandLine += " " + a;
        // Wine's process creation now and then fails under load with an
        // internal error (1359) that a second try does not meet; the engine
        // has not run then, so trying again tests nothing less.
        DWORD error = 0;
        for (int attempt = 0; attempt < 3 && !started_; ++attempt) {
            if (attempt > 0) Sleep(200);
            started_ = CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                      &startup, &process_) != 0;
            if (!started_) error = GetLastError();
        }
        Check(started_, "CreateProcess " + commandLine + " failed, error " + std::to_string(error));
        if (started_) {
            if (EngineJob != nullptr) AssignProcessToJobObject(EngineJob, process_.hProcess);
            HANDLE own = nullptr;
            if (DuplicateHandle(GetCurrentProcess(), process_.hProcess, GetCurrentProcess(), &own, 0, FALSE,
                                DUPLICATE_SAME_ACCESS))
                LiveEngines.push_back(own);
        }
        if (input == nullptr) CloseHandle(childIn);
        CloseHandle(childOut);
        CloseHandle(childErr);
    }

    ~Engine() override {
        WaitExit(0);
        CloseInput();
        for (HANDLE pipe : {fromEngine_, errorsFromEngine_})
            if (pipe != nullptr) CloseHandle(pipe);
    }

    bool Started() const { return started_; }

    // A write to an engine that has ended is not a failure of its own: what
    // it answered before is checked.
    void Send(std::string_view bytes) override {
        DWORD written = 0;
        if (toEngine_ != nullptr)
            WriteFile(toEngine_, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    }

    void CloseInput() override {
        if (toEngine_ != nullptr) CloseHandle(toEngine_);
        toEngine_ = nullptr;
    }

    std::string ReadRawLine(int timeoutMs) override {
        unsigned long long deadline = Until(static_cast<unsigned long long>(timeoutMs));
        while (pending_.find('\n') == std::string::npos && TimeLeft(deadline) && Pump()) {}
        std::size_t end = pending_.find('\n');
        std::string line = end == std::string::npos ? pending_ : pending_.substr(0, end + 1);
        pending_.erase(0, line.size());
        return line;
    }

    bool ReadToEnd(std::string& rest, int timeoutMs) override {
        unsigned long long deadline = Until(static_cast<unsigned long long>(timeoutMs));
        bool open = true;
        while ((open = Pump()) && TimeLeft(deadline)) {}
        rest.swap(pending_);
        pending_.clear();
        return !open;
    }

    // The exit status, or -1 when the engine has not ended in time (it is
    // then terminated).
    int WaitExit(int timeoutMs) override {
        if (!started_) return -1;
        CloseInput();
        int status = -1;
        const unsigned long long deadline = Until(static_cast<unsigned long long>(timeoutMs));
        const DWORD wait = static_cast<DWORD>(deadline > NowMs() ? deadline - NowMs() : 0);
        if (WaitForSingleObject(process_.hProcess, wait) == WAIT_OBJECT_0) {
            DWORD code = 0;
            if (GetExitCodeProcess(process_.hProcess, &code)) status = static_cast<int>(code);
        } else {
            TimeLeft(deadline);
            TerminateProcess(process_.hProcess, 99);
            WaitForSingleObject(process_.hProcess, INFINITE);
        }
        for (auto it = LiveEngines.begin(); it != LiveEngines.end(); ++it) {
            if (GetProcessId(*it) == process_.dwProcessId) {
                CloseHandle(*it);
                LiveEngines.erase(it);
                break;
            }
        }
        PumpErrors();
        CloseHandle(process_.hThread);
        CloseHandle(process_.hProcess);
        CloseHandle(fromEngine_);
        fromEngine_ = nullptr;
        started_ = false;
        return status;
    }

    std::string Errors() override {
        PumpErrors();
        return errors_;
    }

private:
    PROCESS_INFORMATION process_{};
    HANDLE toEngine_ = nullptr;          // write end of the engine's standard input
    HANDLE fromEngine_ = nullptr;        // read end of its standard output
    HANDLE errorsFromEngine_ = nullptr;  // read end of its standard error
    std::string pending_;                // output read but not yet handed out
    std::string errors_;
    bool started_ = false;

    // Moves what is in the pipe into text; false once it is closed and empty.
    static bool Drain(HANDLE pipe, std::string& text) {
        DWORD available = 0;
        if (pipe == nullptr || !PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr)) return false;
        if (available == 0) return true;
        char buffer[4096];
        DWORD got = 0;
        if (!ReadFile(pipe, buffer, available < sizeof buffer ? available : sizeof buffer, &got, nullptr)) return false;
        text.append(buffer, got);
        return true;
    }

    // Everything that its standard error holds now.
    void PumpErrors() {
        DWORD available = 0;
        while (Drain(errorsFromEngine_, errors_) &&
               PeekNamedPipe(errorsFromEngine_, nullptr, 0, nullptr, &available, nullptr) && available > 0) {}
    }

    // Moves what the engine has written so far into pending; false once its
    // output is closed and empty.
    bool Pump() {
        const std::size_t before = pending_.size();
        Drain(errorsFromEngine_, errors_);
        if (!Drain(fromEngine_, pending_)) return false;
        if (pending_.size() == before) Sleep(1);
        return true;
    }
};

// Output lines without their CR LF, up to and including the first that
// starts with prefix; every line must end in CR LF.
std::vector<std::string> ReadUntil(Engine& e, std::string_view prefix, int timeoutMs = 20000) {
    std::vector<std::string> lines;
    unsigned long long deadline = Until(static_cast<unsigned long long>(timeoutMs));
    for (;;) {
        unsigned long long now = NowMs();
        std::string raw = e.ReadRawLine(now < deadline ? static_cast<int>(deadline - now) : 0);
        if (raw.empty() || raw.back() != '\n') {
            Check(false,
                  "no line starting with \"" + std::string(prefix) + "\" in time; last bytes \"" + Escape(raw) + "\"");
            return lines;
        }
        Check(raw.size() >= 2 && raw.find('\r') == raw.size() - 2,
              "line not ending in a single CR LF: \"" + Escape(raw) + "\"");
        lines.push_back(raw.substr(0, raw.size() - 2));
        if (StartsWith(lines.back(), prefix)) return lines;
    }
}

bool IsBestMove(const std::vector<std::string>& lines) {
    return !lines.empty() && StartsWith(lines.back(), "bestmove ") && lines.back() != "bestmove (none)";
}

void CheckExit(Engine& e, int expected = 0) {
    const int status = e.WaitExit(10000);
    Check(status == expected, "exit status " + std::to_string(status) + ", expected " + std::to_string(expected));
}

class WindowsDriver : public session::Driver {
public:
    std::string Platform() const override { return "windows"; }

    std::unique_ptr<session::Engine> Start(const std::vector<std::string>& args) override {
        auto e = std::make_unique<Engine>(args);
        if (!e->Started()) return nullptr;
        return e;
    }

    void Fail(const std::string& what) override { Check(false, "cases.txt " + what); }

    void Note(const std::string& text) override { std::printf("  %s\n", text.c_str()); }

    void Pause(int ms) override { Sleep(static_cast<DWORD>(ms)); }

    double NowMs() override { return PreciseMs(); }

    std::string CaseDirectory() override { return MakeCaseDir(); }

    void SetTimeLimit(int ms) override { TestDeadline = TestStart + static_cast<unsigned long long>(ms); }
};

// The answer to "uci", from the table.
std::string Identification;

// Input that is no pipe: a file is read to its end, NUL is an empty input.
void InputThatIsNoPipe() {
    struct Case {
        const char* name;
        std::string contents;  // of the file; NUL when there is none
        std::string expectedStart;
        std::string expectedPart;
    };
    const Case cases[] = {
        {"a file of commands", "uci\r\nisready\r\nposition startpos moves e2e4\r\ngo perft 1\r\n",
         Identification + "readyok\r\n", "\r\n\r\nNodes searched: 20\r\n"},
        {"an empty file", "", "", ""},
        {"NUL", "NUL", "", ""},
    };
    Check(StartsWith(Identification, "id name "), "no Identification in the table");
    for (const Case& c : cases) {
        std::string path = "NUL";
        if (c.contents != "NUL") {
            path = MakeCaseDir() + "\\" + std::to_string(&c - cases) + ".txt";
            HANDLE file =
                CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
            DWORD written = 0;
            WriteFile(file, c.contents.data(), static_cast<DWORD>(c.contents.size()), &written, nullptr);
            CloseHandle(file);
        }
        HANDLE input = OpenInheritable(path.c_str(), GENERIC_READ, OPEN_EXISTING);
        if (!Check(input != INVALID_HANDLE_VALUE, std::string(c.name) + ": cannot open " + path)) continue;
        Engine e({}, input);
        CloseHandle(input);
        std::string output;
        Check(e.ReadToEnd(output, 20000), std::string(c.name) + ": the engine kept its output open");
        if (c.expectedStart.empty()) {
            CheckEqual(output, "", c.name);
        } else {
            CheckEqual(output.substr(0, c.expectedStart.size()), c.expectedStart, c.name);
            Check(output.find(c.expectedPart) != std::string::npos,
                  std::string(c.name) + ": no \"" + Escape(c.expectedPart) + "\"");
        }
        const int status = e.WaitExit(10000);
        Check(status == 0, std::string(c.name) + ": exit status " + std::to_string(status));
    }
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
    Engine e({}, console);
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
    Check(IsBestMove(ReadUntil(e, "bestmove", 3000)), "no bestmove after stop typed in the console");
    type("isready\r");
    CheckEqual(e.ReadRawLine(3000), "readyok\r\n", "isready typed in the console");
    type("quit\r");
    CheckExit(e);
    CloseHandle(console);
}

// Runs one test: its engines end with it, and so does its directory.
bool RunTest(const std::string& name, const std::function<void()>& run) {
    CurrentTest = name;
    const int before = Failures;
    Skipped = false;
    TestStart = NowMs();
    TestDeadline = TestStart + DefaultTestLimitMs;
    TimeUpReported = false;
    run();
    TerminateEngines();
    for (HANDLE process : LiveEngines) {
        WaitForSingleObject(process, 5000);
        CloseHandle(process);
    }
    LiveEngines.clear();
    RemoveCaseDir();
    TestDeadline = ~0ull;
    const bool passed = Failures == before;
    std::printf("%s %s (%llu ms)\n", !passed ? "FAIL" : Skipped ? "SKIP" : "PASS", name.c_str(), NowMs() - TestStart);
    std::fflush(stdout);
    return passed;
}

std::string Beside(const std::string& file) {
    char self[MAX_PATH];
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    std::string path = self;
    return path.substr(0, path.find_last_of("\\/") + 1) + file;
}

}  // namespace

int main(int argc, char** argv) {
    std::string casesPath = Beside("session-cases.txt"), only;
    for (int arg = 1; arg < argc; ++arg) {
        const std::string_view a = argv[arg];
        if (a == "--console") {
            RequireConsole = true;
        } else if ((a == "--cases" || a == "--only") && arg + 1 < argc) {
            (a == "--cases" ? casesPath : only) = argv[++arg];
        } else {
            EnginePath = argv[arg];
        }
    }
    if (EnginePath.empty()) EnginePath = Beside("tavrilo.exe");

    const session::Table table = session::ReadTable(casesPath);
    for (const std::string& error : table.errors) std::printf("%s\n", error.c_str());
    if (!table.errors.empty()) return 1;
    const auto identification = table.texts.find("Identification");
    if (identification != table.texts.end())
        for (const std::string& line : identification->second) Identification += line + "\r\n";

    // Engines in a job that is closed with the driver: none outlives it,
    // even when the driver is killed.
    EngineJob = CreateJobObjectA(nullptr, nullptr);
    if (EngineJob != nullptr) {
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        SetInformationJobObject(EngineJob, JobObjectExtendedLimitInformation, &limits, sizeof limits);
    }

    int tests = 0, failed = 0, skipped = 0;
    auto run = [&](const std::string& name, const std::function<void()>& test) {
        if (name.find(only) == std::string::npos) return;
        ++tests;
        failed += RunTest(name, test) ? 0 : 1;
    };
    WindowsDriver driver;
    for (const session::Case& c : table.cases) {
        if (c.name.find(only) == std::string::npos) continue;
        if (c.SkippedOn("windows")) {
            std::printf("SKIP %s: %s\n", c.name.c_str(), c.skipReason.c_str());
            ++skipped;
            continue;
        }
        run(c.name, [&] { session::RunCase(table, c, driver); });
    }
    run("InputThatIsNoPipe", InputThatIsNoPipe);
    run("InputFromAConsole", InputFromAConsole);
    std::printf("%d of %d tests passed (%d of the table's cases not for Windows), %d failed checks\n", tests - failed,
                tests, skipped, Failures);
    return Failures == 0 && tests > 0 ? 0 : 1;
}
