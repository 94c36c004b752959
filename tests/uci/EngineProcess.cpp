#include "tests/uci/EngineProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <sstream>
#include <thread>

long long NowMs() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

EngineProcess StartEngineProcess(const std::vector<std::string>& args, bool keepStderr, long addressSpaceLimit) {
    signal(SIGPIPE, SIG_IGN);
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) std::abort();
    EngineProcess e;
    e.pid = fork();
    if (e.pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        if (addressSpaceLimit > 0) {
            rlimit limit{static_cast<rlim_t>(addressSpaceLimit), static_cast<rlim_t>(addressSpaceLimit)};
            setrlimit(RLIMIT_AS, &limit);
        }
        if (!keepStderr) {
            int null = open("/dev/null", O_WRONLY);
            dup2(null, 2);
        }
        close(in[0]);
        close(in[1]);
        close(out[0]);
        close(out[1]);
        // TAVRILO_WRAPPER runs the engine under another program, e.g.
        // "valgrind --error-exitcode=1 -q".
        std::vector<std::string> words;
        if (const char* wrapper = std::getenv("TAVRILO_WRAPPER")) {
            std::istringstream in(wrapper);
            for (std::string w; in >> w;) words.push_back(w);
        }
        std::string binary = TAVRILO_BINARY;
        words.push_back(binary);
        std::vector<char*> argv;
        for (auto& w : words) argv.push_back(w.data());
        std::vector<std::string> copies = args;
        for (auto& a : copies) argv.push_back(a.data());
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    e.toEngine = in[1];
    e.fromEngine = out[0];
    return e;
}

void SendBytes(EngineProcess& e, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = write(e.toEngine, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

void Send(EngineProcess& e, std::string_view line) {
    std::string bytes(line);
    bytes += '\n';
    SendBytes(e, bytes);
}

namespace {

// Reads what is available within the remaining time; false at the end of
// output or on timeout.
bool Fill(EngineProcess& e, long long deadline) {
    long long left = deadline - NowMs();
    if (left < 0) left = 0;
    pollfd fd{e.fromEngine, POLLIN, 0};
    int r = poll(&fd, 1, static_cast<int>(left));
    if (r <= 0) return false;
    char buffer[65536];
    ssize_t n = read(e.fromEngine, buffer, sizeof buffer);
    if (n <= 0) return false;
    e.pending.append(buffer, static_cast<std::size_t>(n));
    return true;
}

}  // namespace

std::string ReadRawLine(EngineProcess& e, int timeoutMs) {
    long long deadline = NowMs() + timeoutMs;
    for (;;) {
        std::size_t lf = e.pending.find('\n');
        if (lf != std::string::npos) {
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
        long long left = deadline - NowMs();
        if (left <= 0) return {};
        std::string raw = ReadRawLine(e, static_cast<int>(left));
        if (raw.empty() || raw.back() != '\n') return {};
        std::string line = raw.substr(0, raw.size() - 1);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        if (line.compare(0, prefix.size(), prefix) == 0) return lines;
    }
}

std::string ReadAll(EngineProcess& e, int timeoutMs) {
    long long deadline = NowMs() + timeoutMs;
    while (Fill(e, deadline)) {
    }
    std::string all;
    all.swap(e.pending);
    return all;
}

void CloseInput(EngineProcess& e) {
    if (e.toEngine >= 0) close(e.toEngine);
    e.toEngine = -1;
}

int WaitExit(EngineProcess& e, int timeoutMs) {
    long long deadline = NowMs() + timeoutMs;
    int status = 0;
    for (;;) {
        pid_t r = waitpid(e.pid, &status, WNOHANG);
        if (r == e.pid) break;
        if (NowMs() > deadline) {
            kill(e.pid, SIGKILL);
            waitpid(e.pid, &status, 0);
            if (e.fromEngine >= 0) close(e.fromEngine);
            e.fromEngine = -1;
            return -1;
        }
        usleep(2000);
    }
    if (e.fromEngine >= 0) close(e.fromEngine);
    e.fromEngine = -1;
    CloseInput(e);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

SessionResult RunSession(std::string_view input, const std::vector<std::string>& args, int timeoutMs) {
    EngineProcess e = StartEngineProcess(args);
    // The input is written beside the reading, so that neither side can
    // fill its pipe while the other waits.
    std::thread writer([&e, input] {
        SendBytes(e, input);
        CloseInput(e);
    });
    SessionResult result;
    result.output = ReadAll(e, timeoutMs);
    writer.join();
    result.status = WaitExit(e, 5000);
    return result;
}
