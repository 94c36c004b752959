// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ReadWrite.h"

#include "platform/Console.h"

namespace {

bool Ended = false;
// Bytes read but not yet handed out: the start of a line whose LF has not
// come, and lines that came with it in one read.
std::string Pending;

// Moves the first complete line out of Pending into line, without bytes
// 0..13. At the end of input an unfinished last line counts as complete.
bool TakeLine(std::string& line) {
    std::size_t end = Pending.find('\n');
    if (end == std::string::npos) {
        if (!Ended || Pending.empty()) return false;
        end = Pending.size();
    }
    line.clear();
    for (std::size_t i = 0; i < end; ++i)
        if (static_cast<unsigned char>(Pending[i]) > 13) line += Pending[i];
    Pending.erase(0, end < Pending.size() ? end + 1 : end);
    return true;
}

// Adds to Pending what the input holds now, without waiting.
void ReadWaitingBytes() {
    if (Ended || ConsoleBytesWaiting() == 0) return;
    char bytes[4096];
    const std::size_t n = ConsoleRead(bytes, sizeof bytes);
    if (n == 0)
        Ended = true;
    else
        Pending.append(bytes, n);
}

}  // namespace

void OpenReadWrite() {
    ConsoleOpen();
    // Room for the lines a search reads, so that reading them allocates nothing.
    Pending.reserve(8192);
}

void CloseReadWrite() { ConsoleClose(); }

bool TakeWaitingLine(std::string& line) {
    if (TakeLine(line)) return true;
    ReadWaitingBytes();
    return TakeLine(line);
}

std::string ReadLine() {
    ConsoleSleep(1);
    std::string line;
    TakeWaitingLine(line);
    return line;
}

bool InputEnded() { return Ended && Pending.empty(); }

void WriteLine(std::string_view text) {
    std::string bytes;
    bytes.reserve(text.size() + 2);
    bytes.append(text);
    bytes += "\r\n";
    ConsoleWrite(bytes.data(), bytes.size());
}

