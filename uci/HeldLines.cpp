// SPDX-License-Identifier: GPL-3.0-or-later
#include "uci/HeldLines.h"

namespace {

// Room for the lines of a typical session: a few position lines with their
// move lists.
constexpr std::size_t InitialRoom = std::size_t{64} << 10;

}  // namespace

HeldLines::HeldLines() { text_.reserve(InitialRoom); }

bool HeldLines::Hold(std::string_view line) {
    if (overflowed_) return false;
    const std::size_t waiting = text_.size() - start_;
    if (waiting + line.size() + 1 > CapacityBytes) {
        overflowed_ = true;
        return false;
    }
    // The room before the oldest line is reused once the buffer would grow.
    if (start_ > 0 && text_.size() + line.size() + 1 > text_.capacity()) {
        text_.erase(0, start_);
        start_ = 0;
    }
    text_.append(line);
    text_ += '\n';
    return true;
}

bool HeldLines::Take(std::string& line) {
    if (Empty()) return false;
    const std::size_t end = text_.find('\n', start_);
    line.assign(text_, start_, end - start_);
    start_ = end + 1;
    if (start_ == text_.size()) {
        text_.clear();
        start_ = 0;
    }
    return true;
}
