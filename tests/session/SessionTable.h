// SPDX-License-Identifier: GPL-3.0-or-later
// The table of sessions (tests/session/cases.txt, whose head describes its
// format), read and run for the C++ drivers: the POSIX one over
// EngineProcess (SessionTableTest.cpp) and the Windows one over Win32 pipes
// (WineSessionTest.cpp). cases.test.js reads and runs the same file under
// Node. Plain C++: the Windows driver has no GoogleTest.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace session {

struct Step {
    int line = 0;                        // in the file
    std::vector<std::string> platforms;  // the step's only platforms; empty for all
    std::string op;
    std::string arg;
    int times = 0;           // of a repeat
    std::vector<Step> body;  // of a repeat
};

struct Case {
    std::string name;
    int line = 0;
    std::vector<std::string> skipped;  // platforms that do not run it
    std::string skipReason;
    int limitMs = 50000;
    unsigned seed = 1;
    std::map<std::string, std::string> values;  // the columns of its row
    std::vector<Step> steps;

    bool SkippedOn(const std::string& platform) const;
};

struct Table {
    std::vector<Case> cases;
    std::map<std::string, std::string> patterns;
    std::map<std::string, std::vector<std::string>> texts;
    std::vector<std::string> errors;  // "FILE:LINE: what"; a table with any is not run
};

Table ReadTable(const std::string& path);

// The text of a table's step argument with its escapes (\r \n \t \\ \xHH)
// turned into the bytes they stand for.
std::string Unescape(std::string_view text);

// One engine process of a driver.
class Engine {
public:
    virtual ~Engine() = default;
    virtual void Send(std::string_view bytes) = 0;
    // The next output line with its line end, or what came before the
    // timeout or the end of output (then without LF).
    virtual std::string ReadRawLine(int timeoutMs) = 0;
    // Everything written until the engine closes its output; false when it
    // is still open after timeoutMs.
    virtual bool ReadToEnd(std::string& rest, int timeoutMs) = 0;
    virtual void CloseInput() = 0;
    // Closes the input and waits for the end of the process: its exit
    // status, or -1 when it did not end in time (it is then ended) or was
    // ended by a signal.
    virtual int WaitExit(int timeoutMs) = 0;
    // What it wrote on its standard error so far: all of it once it has
    // ended.
    virtual std::string Errors() = 0;
    // Milliseconds that the engine and the driver have spent ready to run
    // but waiting for a processor, or a negative figure where the driver
    // cannot tell.
    virtual double QueuedMs() { return -1; }
};

// What a platform gives the cases.
class Driver {
public:
    virtual ~Driver() = default;
    virtual std::string Platform() const = 0;  // "posix" or "windows"
    virtual std::unique_ptr<Engine> Start(const std::vector<std::string>& args) = 0;
    virtual void Fail(const std::string& what) = 0;
    virtual void Note(const std::string& text) = 0;
    virtual void Pause(int ms) = 0;
    virtual double NowMs() = 0;  // monotonic, to a fraction of a millisecond
    // A fresh directory of the case's own, removed after it; "" when none
    // can be made.
    virtual std::string CaseDirectory() = 0;
    virtual void SetTimeLimit(int ms) = 0;
};

// Runs the case on the driver's platform (the caller skips those that the
// platform does not run); each failure goes to driver.Fail, and the case
// stops at its first.
void RunCase(const Table& table, const Case& c, Driver& driver);

}  // namespace session
