// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Clock.h"

#include "platform/Console.h"

// Forwards each call unchanged to the console layer, so clock differences hold modulo 2^32.
std::uint32_t Clock() { return ConsoleClock(); }

void SleepMilliseconds(int milliseconds) { ConsoleSleep(milliseconds); }

std::uint32_t SeedFromCounter() { return ConsoleCounter(); }
