// SPDX-License-Identifier: GPL-3.0-or-later
#include "search/SearchManager.h"

#include "platform/Clock.h"

void SearchManager::Begin(SearchListener* listener, std::uint32_t start) {
    listener_ = listener;
    lastReportTick_ = start >> 9;
}

bool SearchManager::Check(const SearchThread& t) {
    SearchControl& control = t.shared->control;
    const std::uint32_t now = Clock();
    if (now - control.searchStart > control.hardLimit && (!control.pondering || control.ponderHit)) {
        control.RequestStop();
        return true;
    }
    if (control.nodeLimit != 0 && t.shared->TotalNodes() >= control.nodeLimit) {
        control.ReachNodeLimit();
        return true;
    }
    if (listener_ == nullptr) return false;
    if (now / 512 > lastReportTick_) {
        lastReportTick_ = now / 512;
        listener_->Progress(t);
    }
    // A look at the input costs a system call, so there is one per
    // millisecond tick; lines behind a "stop" or "quit" belong to the
    // command loop.
    if (now == lastInputTick_ || control.StopRequested()) return false;
    lastInputTick_ = now;
    return listener_->ReadInput();
}

bool CheckLimits(const SearchThread& t) {
    if (t.manager != nullptr) return t.manager->Check(t);
    // A helper only ends the search once the threads together reach the
    // node limit.
    SearchControl& control = t.shared->control;
    if (control.nodeLimit == 0 || t.shared->TotalNodes() < control.nodeLimit) return false;
    control.ReachNodeLimit();
    return true;
}
