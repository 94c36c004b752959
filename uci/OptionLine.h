// SPDX-License-Identifier: GPL-3.0-or-later
// Reading "setoption" lines: the option's name and its value text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// "setoption name N [value V]": the words of N joined by single spaces,
// and V, which is everything behind "value" up to the end of the line
// (a file name may hold spaces).
struct OptionLine {
    std::string name;
    std::string_view value;
    bool hasValue;
};

// Reads a setoption line into option; false for a line that is none.
bool ReadOptionLine(std::string_view line, OptionLine& option);

// True when a and b differ at most in the letter case of A to Z.
bool SameLetters(std::string_view a, std::string_view b);

// The value of a spin option, clamped to low..high: an optional sign and
// decimal digits, nothing else. False for any other text, which leaves value
// as it was.
bool ReadSpinValue(std::string_view text, std::int64_t low, std::int64_t high, std::int64_t& value);
