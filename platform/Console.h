// SPDX-License-Identifier: GPL-3.0-or-later
// The operating system's console, clock and table memory, as the engine uses
// them. One implementation per platform; nothing else in the engine calls the
// platform.
#pragma once

#include <cstddef>
#include <cstdint>

// Takes the standard input and output handles.
void ConsoleOpen();

// Closes the standard input handle, then the standard output handle.
void ConsoleClose();

// Suspends the thread for about the given number of milliseconds.
void ConsoleSleep(int milliseconds);

// Without blocking: how many bytes can be read now (at least 1 when a read
// would return at once, also with the end of input), or 0 when nothing waits.
std::size_t ConsoleBytesWaiting();

// Reads at most capacity bytes and returns how many, 0 at the end of input
// or on failure. Right after ConsoleBytesWaiting has reported bytes it does
// not wait: it takes what a pipe holds, the next part of a file, a typed line.
std::size_t ConsoleRead(char* bytes, std::size_t capacity);

// Writes the bytes with one write call; failures are not reported.
void ConsoleWrite(const char* bytes, std::size_t length);

// A monotonic millisecond clock; differences are taken modulo 2^32.
std::uint32_t ConsoleClock();

// A fast-running counter, read once to seed the random generator.
std::uint32_t ConsoleCounter();

// Zeroed memory for a large table of the given size, on large pages where the
// system offers them (a table probed at random then costs fewer address
// translations), every page already resident; nullptr when there is not
// enough.
void* ConsoleAllocateTable(std::size_t bytes);

// Gives back what ConsoleAllocateTable returned for the same size.
void ConsoleFreeTable(void* memory, std::size_t bytes);
