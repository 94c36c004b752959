// SPDX-License-Identifier: GPL-3.0-or-later
// Line input and output on the standard handles.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Takes the standard handles; called once before the command loop.
void OpenReadWrite();

// Closes the standard input handle, then the standard output handle.
void CloseReadWrite();

// Without waiting: true with the next complete input line when one has come,
// false when none has. Bytes 0..13 (CR, LF, TAB among them) are dropped; the
// start of a line whose LF has not yet come is kept for a later call, and so
// are the lines behind the LF. At the end of input an unfinished last line
// is returned as it is.
bool TakeWaitingLine(std::string& line);

// Sleeps 1 ms, then returns the next complete input line, or "" when none
// has come (as TakeWaitingLine).
std::string ReadLine();

// True once the input has reached its end (or failed) and every line of it
// has been taken: the caller's empty lines are then final.
bool InputEnded();

// Writes text followed by CR LF in one write.
void WriteLine(std::string_view text);

