// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Console.h"

#include <emscripten.h>

#include <cstdlib>

// In WebAssembly the engine's console is JavaScript's: the script that runs
// the engine in a worker sets Module.tavriloConsole to an object whose
// bytesWaiting, readByte, sleep and write calls act on an input queue that
// the page fills while the engine runs (web/src/input-ring.js). The worker's
// own event loop is blocked while the engine runs, so that queue lives in
// shared memory and the page writes into it directly.

namespace {

EM_JS(int, JsBytesWaiting, (), { return Module.tavriloConsole.bytesWaiting(); });

// The next byte, waiting for it; -1 at the end of input.
EM_JS(int, JsReadByte, (), { return Module.tavriloConsole.readByte(); });

EM_JS(void, JsSleep, (int milliseconds), { Module.tavriloConsole.sleep(milliseconds); });

EM_JS(void, JsWrite, (const char* bytes, int length),
      { Module.tavriloConsole.write(HEAPU8.subarray(bytes, bytes + length)); });

EM_JS(void, JsClose, (), { Module.tavriloConsole.close(); });

// Microseconds of the wall clock: the page's start plus the time since.
EM_JS(double, JsMicroseconds, (), { return (performance.timeOrigin + performance.now()) * 1000; });

}  // namespace

void ConsoleOpen() {}

void ConsoleClose() { JsClose(); }

void ConsoleSleep(int milliseconds) { JsSleep(milliseconds); }

std::size_t ConsoleBytesWaiting() { return static_cast<std::size_t>(JsBytesWaiting()); }

std::size_t ConsoleRead(char* bytes, std::size_t capacity) {
    // As many bytes as the queue holds, which come without waiting; at the
    // end of input the first read says so.
    std::size_t wanted = ConsoleBytesWaiting();
    if (wanted == 0) wanted = 1;
    if (wanted > capacity) wanted = capacity;
    std::size_t n = 0;
    for (int byte; n < wanted && (byte = JsReadByte()) >= 0; ++n) bytes[n] = static_cast<char>(byte);
    return n;
}

void ConsoleWrite(const char* bytes, std::size_t length) { JsWrite(bytes, static_cast<int>(length)); }

std::uint32_t ConsoleClock() { return static_cast<std::uint32_t>(static_cast<std::uint64_t>(emscripten_get_now())); }

std::uint32_t ConsoleCounter() { return static_cast<std::uint32_t>(static_cast<std::uint64_t>(JsMicroseconds())); }

// WebAssembly memory has no pages to ask for: the table comes from the heap,
// which grows as needed and is zeroed here.
void* ConsoleAllocateTable(std::size_t bytes) { return bytes == 0 ? nullptr : std::calloc(bytes, 1); }

void ConsoleFreeTable(void* memory, std::size_t) { std::free(memory); }
