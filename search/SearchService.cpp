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
    t.tablebaseHits = 0;
    ResetOrderingTables(t.ordering);
    // A root the endgame tables settle is answered from them on the main
    // thread alone; a ponder or infinite search then waits as at its end.
    if (const Move answer = TablebaseRootMove(t, limits); answer != 0) {
        GoLimits alone = limits;
        alone.oneThread = true;
        pool_.StartHelpers(root, history, alone);
        ReportTablebaseMove(t);
        if (control.MustWaitForStop()) WaitUntilSearchMayEnd(t);
        return answer;
    }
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
