// SPDX-License-Identifier: GPL-3.0-or-later
#include "uci/OptionLine.h"

namespace {

// The cast keeps bytes from 128 up out of the blanks where char is signed, so UTF-8 text in a name
// or path stays whole.
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= 32; }

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The next word of text from pos on, pos moved behind it; "" at the end.
std::string_view NextWord(std::string_view text, std::size_t& pos) {
    while (pos < text.size() && IsBlank(text[pos])) ++pos;
    const std::size_t start = pos;
    while (pos < text.size() && !IsBlank(text[pos])) ++pos;
    return text.substr(start, pos - start);
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

}  // namespace

bool SameLetters(std::string_view a, std::string_view b) {
    // Equal sizes make b[i] valid for every i below.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i])) return false;
    return true;
}

bool ReadOptionLine(std::string_view line, OptionLine& option) {
    std::size_t pos = 0;
    if (NextWord(line, pos) != "setoption" || NextWord(line, pos) != "name") return false;
    // Names are built by appending, so the old content must go first; a line rejected above leaves
    // option untouched.
    option = {{}, {}, false};
    for (std::string_view word = NextWord(line, pos); !word.empty(); word = NextWord(line, pos)) {
        if (word == "value") {
            // This is a view into line, not a copy: it must not outlive line's text. An empty
            // value still sets hasValue.
            option.value = Trim(line.substr(pos));
            option.hasValue = true;
            break;
        }
        if (!option.name.empty()) option.name += ' ';
        option.name += word;
    }
    return true;
}

bool ReadSpinValue(std::string_view text, std::int64_t low, std::int64_t high, std::int64_t& value) {
    const bool negative = !text.empty() && text[0] == '-';
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) text.remove_prefix(1);
    // A lone sign is rejected here, like empty text.
    if (text.empty()) return false;
    std::int64_t v = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        // Past the bound more digits cannot bring it back.
        if (v <= high) v = v * 10 + (c - '0');
    }
    if (negative) v = -v;
    // With high 512, "99999" grows to 999, stops growing and becomes 512; a later non-digit would
    // still have failed the loop.
    value = v < low ? low : v > high ? high : v;
    return true;
}
