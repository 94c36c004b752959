// Line input and output on the standard handles.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Takes the standard handles; called once before the command loop.
void OpenReadWrite();

// Closes the standard input handle, then the standard output handle.
void CloseReadWrite();

// Sleeps 1 ms, then returns the next input line when a byte waits, or ""
// when none does. Bytes 0..13 (CR, LF, TAB among them) are dropped; bytes
// behind the LF stay for the next call.
std::string ReadLine();

// True once the input has reached its end (or failed) and nothing more can
// come: the caller's empty lines are then final.
bool InputEnded();

// Writes text followed by CR LF in one write.
void WriteLine(std::string_view text);

// Suspends the thread for about the given number of milliseconds.
void SleepMilliseconds(int milliseconds);

// The millisecond clock, an unsigned 32-bit count.
std::uint32_t Clock();

// A value from a fast-running counter, for seeding the random generator.
std::uint32_t SeedFromCounter();
