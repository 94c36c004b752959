// SPDX-License-Identifier: GPL-3.0-or-later
// The table of sessions (cases.txt) over POSIX pipes, one test per case:
// Sessions/SessionCase.Runs/NAME. The engine's own time in an answer is the
// time less what the engine and this program waited for a processor, from
// Linux's schedstat files. TAVRILO_SESSION_CASES names another table.
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <thread>

#include "tests/session/SessionTable.h"
#include "tests/uci/EngineProcess.h"

namespace {

const session::Table& TheTable() {
    const char* other = std::getenv("TAVRILO_SESSION_CASES");
    static const session::Table table = session::ReadTable(other != nullptr ? other : TAVRILO_SESSION_CASES);
    return table;
}

const bool SchedstatKept = access("/proc/thread-self/schedstat", R_OK) == 0;

class PosixEngine : public session::Engine {
public:
    explicit PosixEngine(const std::vector<std::string>& args) : e_(StartEngineProcessCapturingErrors(args)) {}

    // What it wrote on its standard error goes with a failure of its test.
    ~PosixEngine() override {
        Errors();
        if (testing::Test::HasFailure() && !errors_.empty())
            std::fprintf(stderr, "standard error of engine %d:\n%s\n", e_.pid, errors_.c_str());
    }

    void Send(std::string_view bytes) override { SendBytes(e_, bytes); }

    std::string ReadRawLine(int timeoutMs) override {
        errors_ += ReadErrors(e_);
        return ::ReadRawLine(e_, timeoutMs);
    }

    bool ReadToEnd(std::string& rest, int timeoutMs) override {
        rest = ReadAll(e_, timeoutMs);
        if (e_.fromEngine < 0) return true;
        // ReadAll stops at the end of output and at the timeout alike.
        pollfd fd{e_.fromEngine, POLLIN, 0};
        if (poll(&fd, 1, 0) <= 0) return false;
        char c;
        const ssize_t n = read(e_.fromEngine, &c, 1);
        if (n > 0) rest += c;
        return n == 0;
    }

    void CloseInput() override { ::CloseInput(e_); }

    int WaitExit(int timeoutMs) override {
        errors_ += ReadErrors(e_);
        ::CloseInput(e_);
        return ::WaitExit(e_, timeoutMs);
    }

    std::string Errors() override {
        // Once the engine has gone this reads to the end.
        errors_ += ReadErrors(e_);
        return errors_;
    }

    double QueuedMs() override { return SchedstatKept ? ::QueuedMs(e_) : -1; }

private:
    EngineProcess e_;
    std::string errors_;
};

class PosixDriver : public session::Driver {
public:
    std::string Platform() const override { return "posix"; }

    std::unique_ptr<session::Engine> Start(const std::vector<std::string>& args) override {
        return std::make_unique<PosixEngine>(args);
    }

    void Fail(const std::string& what) override { ADD_FAILURE() << "cases.txt " << what; }

    void Note(const std::string& text) override { std::printf("%s\n", text.c_str()); }

    void Pause(int ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

    double NowMs() override { return PreciseMs(); }

    std::string CaseDirectory() override {
        if (dir_.empty()) dir_ = TestTempDir();
        return dir_;
    }

    void SetTimeLimit(int ms) override { SetTestTimeLimit(ms); }

private:
    std::string dir_;
};

TEST(SessionTable, IsReadWithoutError) {
    for (const std::string& error : TheTable().errors) ADD_FAILURE() << error;
}

// A case by its place in the table, shown by its name.
struct CaseNumber {
    std::size_t index;
};

void PrintTo(const CaseNumber& n, std::ostream* out) {
    const session::Case& c = TheTable().cases[n.index];
    *out << c.name << " (cases.txt line " << c.line << ")";
}

class SessionCase : public testing::TestWithParam<CaseNumber> {};

TEST_P(SessionCase, Runs) {
    const session::Case& c = TheTable().cases[GetParam().index];
    if (c.SkippedOn("posix")) GTEST_SKIP() << c.skipReason;
    PosixDriver driver;
    session::RunCase(TheTable(), c, driver);
}

// No case of a table that cannot be read wholly runs; IsReadWithoutError
// fails instead.
std::vector<CaseNumber> CaseNumbers() {
    std::vector<CaseNumber> numbers;
    if (TheTable().errors.empty())
        for (std::size_t i = 0; i < TheTable().cases.size(); ++i) numbers.push_back({i});
    return numbers;
}

INSTANTIATE_TEST_SUITE_P(Sessions, SessionCase, testing::ValuesIn(CaseNumbers()),
                         [](const testing::TestParamInfo<CaseNumber>& tried) {
                             return TheTable().cases[tried.param.index].name;
                         });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(SessionCase);

}  // namespace
