// SPDX-License-Identifier: GPL-3.0-or-later
// The main thread's duties beside its own search: the clock, the input and
// the reports; and the check of the limits that search nodes make.
#pragma once

#include <cstdint>

#include "search/SearchListener.h"
#include "search/SearchShared.h"
#include "search/SearchThread.h"

// The role of a search service's main thread. Only the main thread keeps
// the clock, reads the input (through the listener) and writes the reports;
// the service stops the helpers once the main thread's search has ended.
class SearchManager {
public:
    // A search that starts at the clock time start reports to listener, or
    // to nobody when it is null (then the input is not read either).
    void Begin(SearchListener* listener, std::uint32_t start);

    SearchListener* Listener() const { return listener_; }

    // The clock check of a node of the main thread: raises the stop flag
    // past the hard limit or once the threads together have searched the
    // node limit; once per 512 ms slot has the listener write its progress
    // line, and once per millisecond tick has it act on the input lines that
    // have come. True when the node must return.
    bool Check(const SearchThread& t);

private:
    SearchListener* listener_ = nullptr;
    std::uint32_t lastReportTick_ = 0;  // the 512 ms slot of the latest progress line
    std::uint32_t lastInputTick_ = 0;   // the clock value of the latest look at the input
};

// The check of a node with depth > 0: the main thread's duties on its
// record; on a helper's, the node limit of all threads together alone.
bool CheckLimits(const SearchThread& t);

// The check as search nodes make it: the node limit at every call (a
// thread's own nodes alone reaching it suffice), the clock and the input at
// every 16th, since a clock read costs as much as a small node and 16 nodes
// take a few microseconds.
inline bool PollLimits(SearchThread& t) {
    SearchControl& control = t.shared->control;
    if (control.nodeLimit != 0 && t.nodes >= control.nodeLimit) {
        control.ReachNodeLimit();
        return true;
    }
    return (++t.limitPolls & 15) == 0 && CheckLimits(t);
}
