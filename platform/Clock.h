// SPDX-License-Identifier: GPL-3.0-or-later
// The millisecond clock and sleeping, as the search keeps its time.
#pragma once

#include <cstdint>

// The millisecond clock, an unsigned 32-bit count.
std::uint32_t Clock();

// Suspends the thread for about the given number of milliseconds.
void SleepMilliseconds(int milliseconds);

// A value from a fast-running counter, for seeding the random generator.
std::uint32_t SeedFromCounter();
