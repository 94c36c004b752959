// Search flags and limits, and the clock check with input polling.
#pragma once

#include <cstdint>

extern bool StopFlag;
extern bool Pondering;
extern bool PonderHit;
extern std::uint32_t SearchStart;
extern std::uint32_t SoftLimit;
extern std::uint32_t HardLimit;
extern std::uint32_t LastReportTick;
