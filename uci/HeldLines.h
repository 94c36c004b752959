// SPDX-License-Identifier: GPL-3.0-or-later
// The command lines that come during a search and wait for its end.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// A bounded queue of lines, oldest first. A search acts at once on "stop",
// "ponderhit", "isready" and "quit"; every other line it reads is held here
// and the command loop takes it once the search has written its bestmove,
// as if it had come then. The lines live in one buffer whose room is kept,
// so that holding a line during a search allocates nothing once the buffer
// has grown to the size a session needs.
class HeldLines {
public:
    // At most this many bytes of lines wait at once.
    static constexpr std::size_t CapacityBytes = std::size_t{1} << 20;

    HeldLines();

    // Puts line behind the others. False when it does not fit: the line is
    // dropped, and so is every later one until Reopen, so that no line is
    // acted on after one that came before it was lost.
    bool Hold(std::string_view line);

    // Takes the oldest line into line; false when none waits.
    bool Take(std::string& line);

    bool Empty() const { return start_ == text_.size(); }

    // Whether a line was dropped since the last Reopen.
    bool Overflowed() const { return overflowed_; }

    // Holding starts again (a new search): lines fit as long as there is room.
    void Reopen() { overflowed_ = false; }

private:
    std::string text_;       // the lines, each followed by LF
    std::size_t start_ = 0;  // where the oldest line begins
    bool overflowed_ = false;
};
