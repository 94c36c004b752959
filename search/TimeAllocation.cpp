// SPDX-License-Identifier: GPL-3.0-or-later
#include "search/TimeAllocation.h"

namespace {

std::uint32_t LessOverhead(std::uint32_t time, const TimeOptions& options) {
    return time > options.moveOverhead ? time - options.moveOverhead : 0;
}

// limit scaled by percent, but no more than cap.
std::uint32_t Scaled(std::uint32_t limit, std::uint32_t percent, std::uint32_t cap) {
    const std::uint64_t scaled = static_cast<std::uint64_t>(limit) * percent / 100;
    return scaled < cap ? static_cast<std::uint32_t>(scaled) : cap;
}

}  // namespace

TimeLimits ClockLimits(std::uint32_t time, std::uint32_t increment, std::uint32_t movesToGo,
                       const TimeOptions& options) {
    // Unsigned 32-bit arithmetic throughout, wrapping as the clock's own
    // counter does; movesToGo is at least 1, so nothing divides by zero.
    const std::uint32_t m = movesToGo, inc = increment;
    std::uint32_t t = LessOverhead(time, options);
    t = t > 4000 ? t - 2000 : t / 2;
    const std::uint32_t reserve = t;
    std::uint32_t hard = ((inc * m + t - inc) * 3) / (m + 2);
    if (hard > t) hard = t;
    const std::uint32_t x = ((inc * m + t - inc) * 2) / (m * 3);
    t = x < t / 2 ? x : t / 2;
    t = t > 200 ? t - 100 : t / 2;
    hard = hard > 800 ? hard - 400 : hard / 2;
    hard -= hard / 20;
    // At 100 % both limits are already within the reserve and stay as they are.
    return {Scaled(t, options.slowMover, reserve), Scaled(hard, options.slowMover, reserve)};
}

TimeLimits MoveTimeLimits(std::uint32_t moveTime, const TimeOptions& options) {
    const std::uint32_t v = LessOverhead(moveTime, options);
    const std::uint32_t limit = v - (v / 100 < 1000 ? v / 100 : 1000);
    return {limit, limit};
}
