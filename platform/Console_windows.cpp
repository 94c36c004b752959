// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Console.h"

#include <cstdlib>

// Only the base API: the rest of <windows.h> brings names such as "byte"
// into the global namespace.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
// The multimedia timer's header needs the types of <windows.h> before it.
#include <mmsystem.h>

namespace {

HANDLE Input = INVALID_HANDLE_VALUE;
HANDLE Output = INVALID_HANDLE_VALUE;
DWORD InputType = FILE_TYPE_UNKNOWN;

// A console window hands ReadFile a line only after Enter, so a line waits
// once an Enter key press is queued; until then a read would block while the
// user is still typing. Events beyond the first 128 are not looked at. A
// character device that is no console, such as NUL, fails the peek and
// answers a read at once.
bool ConsoleLineWaiting() {
    INPUT_RECORD records[128];
    DWORD seen = 0;
    if (!PeekConsoleInputA(Input, records, 128, &seen)) return true;
    for (DWORD i = 0; i < seen; ++i) {
        const INPUT_RECORD& r = records[i];
        if (r.EventType == KEY_EVENT && r.Event.KeyEvent.bKeyDown && r.Event.KeyEvent.uChar.AsciiChar == '\r')
            return true;
    }
    return false;
}

}  // namespace

void ConsoleOpen() {
    Input = GetStdHandle(STD_INPUT_HANDLE);
    Output = GetStdHandle(STD_OUTPUT_HANDLE);
    InputType = GetFileType(Input);
}

void ConsoleClose() {
    CloseHandle(Input);
    CloseHandle(Output);
}

void ConsoleSleep(int milliseconds) { Sleep(static_cast<DWORD>(milliseconds)); }

std::size_t ConsoleBytesWaiting() {
    // Neither a file nor a console is a pipe, and a peek fails on both. A
    // file never blocks a read (at its end the read returns no byte, the end
    // of input); a console is asked whether a line is typed. Wine's console
    // takes typed keys into its line editor when its handle is peeked as a
    // pipe, so a console is not peeked at all.
    if (InputType == FILE_TYPE_DISK) return 1;
    if (InputType == FILE_TYPE_CHAR) return ConsoleLineWaiting() ? 1 : 0;
    DWORD waiting = 0;
    if (PeekNamedPipe(Input, nullptr, 0, nullptr, &waiting, nullptr)) return waiting;
    // The interface has closed its end: the next read fails at once, and
    // that marks the end of the input. Any other failure, a pipe that cannot
    // be peeked among them, counts as nothing waiting.
    return GetLastError() == ERROR_BROKEN_PIPE ? 1 : 0;
}

std::size_t ConsoleRead(char* bytes, std::size_t capacity) {
    // A pipe is read no further than the peek shows, so that the read cannot
    // wait for more; a file gives what it has, a console the typed line.
    DWORD wanted = capacity > 65536 ? 65536 : static_cast<DWORD>(capacity);
    if (InputType != FILE_TYPE_DISK && InputType != FILE_TYPE_CHAR) {
        DWORD waiting = 0;
        if (PeekNamedPipe(Input, nullptr, 0, nullptr, &waiting, nullptr) && waiting > 0 && waiting < wanted)
            wanted = waiting;
    }
    DWORD read = 0;
    if (!ReadFile(Input, bytes, wanted, &read, nullptr)) return 0;
    return read;
}

void ConsoleWrite(const char* bytes, std::size_t length) {
    DWORD written = 0;
    WriteFile(Output, bytes, static_cast<DWORD>(length), &written, nullptr);
}

std::uint32_t ConsoleClock() { return timeGetTime(); }

std::uint32_t ConsoleCounter() {
    LARGE_INTEGER counter;
    if (QueryPerformanceCounter(&counter)) return static_cast<std::uint32_t>(counter.QuadPart);
    // No high-resolution counter: the millisecond tick count instead.
    return static_cast<std::uint32_t>(GetTickCount());
}

// Large pages need a privilege that ordinary accounts lack; the table lives
// on ordinary pages, zeroed by the allocator.
void* ConsoleAllocateTable(std::size_t bytes) {
    if (bytes == 0) return nullptr;
    void* memory = std::calloc(bytes, 1);
    if (memory == nullptr) return nullptr;
    // The system gives a page its memory at the first touch; each page is
    // touched here, so that no search pays for it.
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    volatile char* table = static_cast<volatile char*>(memory);
    for (std::size_t i = 0; i < bytes; i += info.dwPageSize) table[i] = 0;
    return memory;
}

void ConsoleFreeTable(void* memory, std::size_t) { std::free(memory); }
