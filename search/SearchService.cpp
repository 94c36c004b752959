// SPDX-License-Identifier: GPL-3.0-or-later
#include "search/SearchService.h"

#include "search/Ordering.h"
#include "search/RootSearch.h"

SearchService::SearchService() : pool_(shared_, manager_) {}

Move SearchService::Search(const Position& root, const GameHistoryRecord& history, const GoLimits& limits,
                           std::uint32_t start, SearchListener* listener) {
    SearchControl& control = shared_.control;
    control.Begin(limits, start);
    manager_.Begin(listener, start);
    shared_.table.AdvanceAge();
    SearchThread& t = pool_.Main();
    t.position = root;
    t.history = history;
    t.nodes = 0;
    ResetOrderingTables(t.ordering);
    pool_.StartHelpers(root, history, limits);
    const Move best = MainSearch(t, limits);
    pool_.StopHelpers();
    // A search that reached its node cap ends as one that finished by depth:
    // an infinite search, or a ponder search before "ponderhit", keeps its
    // result and waits for the command that lets it end. Every helper has
    // ended by now, so the stop flag and the cap can be lowered for the wait.
    if (control.nodeLimitReached && control.MustWaitForStop()) {
        control.nodeLimit = 0;
        control.stop = false;
        WaitUntilSearchMayEnd(t);
    }
    return best;
}
