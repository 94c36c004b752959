// SPDX-License-Identifier: GPL-3.0-or-later
// Turning the clock of the side to move, and the user's time options, into
// the soft and hard limits of a search.
#pragma once

#include <cstdint>

// The user's time options.
struct TimeOptions {
    std::uint32_t moveOverhead;  // ms taken off every clock and move time first, 0..5000
    std::uint32_t slowMover;     // percent by which the clock's limits are scaled, 10..1000
};

// The options as the engine starts: today's allocation exactly.
constexpr TimeOptions DefaultTimeOptions{0, 100};

// The two limits of a search in ms from its start.
struct TimeLimits {
    std::uint32_t softLimit;  // no new iteration after this
    std::uint32_t hardLimit;  // the search stops after this
};

// The limits of a clock: own time and increment in ms, moves to go 1..60.
// The overhead comes off the time first; Slow Mover then scales both limits,
// never beyond the reserve of that time (2 s less, or half below 4 s).
TimeLimits ClockLimits(std::uint32_t time, std::uint32_t increment, std::uint32_t movesToGo,
                       const TimeOptions& options);

// The limits of "movetime": the time less the overhead, less 1 % of what
// remains (at most one second).
TimeLimits MoveTimeLimits(std::uint32_t moveTime, const TimeOptions& options);
