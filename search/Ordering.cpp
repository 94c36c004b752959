// SPDX-License-Identifier: GPL-3.0-or-later
#include "search/Ordering.h"

#include <algorithm>

#include "board/MakeMove.h"
#include "board/Occupancy.h"

namespace {

constexpr std::int32_t FirstHashScore = 10000;
constexpr std::int32_t SecondHashScore = 9999;
constexpr std::int32_t FirstKillerScore = CaptureScoreLow - 1;
static_assert(SecondHashScore == CaptureScoreHigh + 1, "the captures follow the hash moves");
constexpr std::int32_t SecondKillerScore = 8999;
constexpr std::int32_t StruckOutScore = -1;

// Past this a counter pair is halved, which keeps good <= tried and the
// ratio's product good * 1024 far from overflow.
constexpr std::int32_t HistoryLimit = 32000;

bool HasKillerSlots(int ply) { return ply >= 0 && ply < KillerPlies; }

// The word at list number n, or 0 when n names no entry.
Move MoveAt(const MoveList& list, int n) { return n >= 1 && n <= list.count ? list.moves[n] : 0; }

// Where the history counters of m live, by the piece on its from-square in p.
struct HistorySlot {
    int piece;
    int from;
    int to;
};

HistorySlot SlotOf(const Position& p, Move m) {
    return {p.board[FromSquare(m)] + 7, BitOfSquare(FromSquare(m)), BitOfSquare(ToSquare(m))};
}

std::int32_t HistoryRatio(const OrderingTables& t, const Position& p, Move m) {
    const HistorySlot h = SlotOf(p, m);
    const std::int32_t tried = t.historyTried[h.piece][h.from][h.to];
    // Only tables never reset hold a zero count.
    return tried > 0 ? t.historyGood[h.piece][h.from][h.to] * 1024 / tried : 0;
}

void SetScore(NodeOrder& order, int count, int n, std::int32_t score) {
    if (n >= 1 && n <= count) order.score[n] = score;
}

// Insertion sort of keys[1..count] over places gap apart, highest score
// first; a key passes only keys of strictly smaller score. A key is the
// score times 256 plus the list number, so the score is key >> 8.
void InsertionPass(std::int64_t* keys, int count, int gap) {
    for (int k = gap + 1; k <= count; ++k) {
        const std::int64_t taken = keys[k];
        // A key of a smaller score is below the taken key's score times 256,
        // one of the same or a higher score is not.
        const std::int64_t floor = taken & ~std::int64_t{255};
        int j = k;
        while (j - gap >= 1 && keys[j - gap] < floor) {
            keys[j] = keys[j - gap];
            j -= gap;
        }
        keys[j] = taken;
    }
}

}  // namespace

void FindKillers(const OrderingTables& t, Position& p, MoveList& list, int ply, NodeOrder& order) {
    order.firstKiller = 0;
    order.secondKiller = 0;
    if (!HasKillerSlots(ply)) return;
    const Move firstHash = MoveAt(list, order.firstHash);
    const Move secondHash = MoveAt(list, order.secondHash);
    const Move candidates[4] = {t.firstKiller[ply], t.secondKiller[ply], ply >= 2 ? t.firstKiller[ply - 2] : 0,
                                ply >= 2 ? t.secondKiller[ply - 2] : 0};
    for (const Move candidate : candidates) {
        if (order.secondKiller != 0) break;
        if (candidate == 0 || candidate == firstHash || candidate == secondHash) continue;
        for (int n = list.captureCount + 1; n <= list.count; ++n) {
            if (n == order.firstKiller || list.moves[n] != candidate) continue;
            // A killer from another position may leave the king attacked here.
            UndoInfo u;
            const bool illegal = MakeMove(p, candidate, u);
            UnmakeMove(p, candidate, u);
            if (illegal)
                list.moves[n] = 0;
            else if (order.firstKiller == 0)
                order.firstKiller = n;
            else
                order.secondKiller = n;
            break;
        }
    }
}

void ScoreMoves(const OrderingTables& t, const Position& p, const MoveList& list, NodeOrder& order) {
    const int count = list.count;
    const int captures = list.captureCount;

    // Later assignments win, so a hash move from the capture part scores as
    // a hash move.
    for (int n = captures + 1; n <= count; ++n)
        order.score[n] = list.moves[n] == 0 ? StruckOutScore : HistoryRatio(t, p, list.moves[n]);
    SetScore(order, count, order.firstKiller, FirstKillerScore);
    SetScore(order, count, order.secondKiller, SecondKillerScore);
    // Captures keep the generator's order, just below the hash moves.
    for (int n = 1; n <= captures; ++n) order.score[n] = CaptureScoreHigh + 1 - n;
    SetScore(order, count, order.firstHash, FirstHashScore);
    SetScore(order, count, order.secondHash, SecondHashScore);
}

int LeadingMove(const NodeOrder& order, int count, std::uint64_t placed) {
    int best = 0;
    bool tied = false;
    for (int n = 1; n <= count; ++n) {
        if ((placed >> (n - 1) & 1) != 0) continue;
        if (best == 0 || order.score[n] > order.score[best]) {
            best = n;
            tied = false;
        } else if (order.score[n] == order.score[best]) {
            tied = true;
        }
    }
    return tied ? 0 : best;
}

static_assert(SecondKillerScore > 1024 && CaptureScoreLow > FirstKillerScore,
              "hash moves, captures and killers score above the quiet moves, each alone");

int LeadingScoredMove(const NodeOrder& order, int count, int captureCount, std::uint64_t placed) {
    const auto open = [count, placed](int n) { return n >= 1 && n <= count && (placed >> (n - 1) & 1) == 0; };
    if (open(order.firstHash)) return order.firstHash;
    if (open(order.secondHash)) return order.secondHash;
    // A hash move among the captures is placed by now.
    for (int n = 1; n <= captureCount; ++n)
        if (open(n)) return n;
    if (open(order.firstKiller)) return order.firstKiller;
    if (open(order.secondKiller)) return order.secondKiller;
    return LeadingMove(order, count, placed);
}

void SortMoves(NodeOrder& order, int count) {
    // The passes move keys that carry their scores, rather than list
    // numbers whose scores must be looked up at every step.
    std::int64_t keys[256];
    for (int k = 1; k <= count; ++k) keys[k] = static_cast<std::int64_t>(order.score[k]) * 256 + k;
    InsertionPass(keys, count, 4);
    InsertionPass(keys, count, 1);
    for (int k = 1; k <= count; ++k) order.order[k] = static_cast<std::uint8_t>(keys[k] & 255);
}

void OrderMoves(const OrderingTables& t, const Position& p, const MoveList& list, NodeOrder& order) {
    ScoreMoves(t, p, list, order);
    SortMoves(order, list.count);
}

void UpdateHistory(OrderingTables& t, const Position& p, const MoveList& list, const NodeOrder& order, int depth,
                   int bestIndex, int bestPlace, int legalMoves, bool inCheck) {
    if (inCheck || depth <= 1 || legalMoves <= 2) return;
    if (bestIndex == order.firstHash || bestIndex == order.secondHash) return;
    const Move best = MoveAt(list, bestIndex);
    if (best == 0) return;
    // The position before the move holds what MakeMove would record: the
    // piece on the to-square is the one captured (none for en passant), the
    // one on the from-square the mover.
    const int to = ToSquare(best);
    if (p.board[to] != 0) return;
    if (IsPromotion(p.board[FromSquare(best)], to)) return;

    const std::int32_t weight = depth - 1;
    const int lastPlace = std::min(bestPlace, static_cast<int>(list.count));
    for (int place = 1; place <= lastPlace; ++place) {
        const int n = order.order[place];
        const Move m = list.moves[n];
        if (m == 0 || n == order.firstHash || n == order.secondHash) continue;
        const HistorySlot h = SlotOf(p, m);
        std::int32_t& tried = t.historyTried[h.piece][h.from][h.to];
        std::int32_t& good = t.historyGood[h.piece][h.from][h.to];
        tried += weight;
        if (n == bestIndex) good += weight;
        if (tried > HistoryLimit) {
            tried /= 2;
            good /= 2;
        }
    }
}

void UpdateKillers(OrderingTables& t, const Position& p, const MoveList& list, int ply, int bestIndex, bool inCheck) {
    if (inCheck || !HasKillerSlots(ply) || bestIndex <= list.captureCount) return;
    const Move best = MoveAt(list, bestIndex);
    // The list number keeps out everything the generator files with the
    // captures, promotions and en-passant captures included; the to-square
    // test alone would let an en-passant capture through.
    if (best == 0 || best == t.firstKiller[ply] || p.board[ToSquare(best)] != 0) return;
    t.secondKiller[ply] = t.firstKiller[ply];
    t.firstKiller[ply] = best;
}

void ClearKillerSlots(OrderingTables& t, int ply) {
    if (ply < 0 || ply > KillerPlies - 3) return;
    t.firstKiller[ply + 2] = 0;
    t.secondKiller[ply + 2] = 0;
}

void ResetOrderingTables(OrderingTables& t) {
    std::fill_n(&t.historyGood[0][0][0], 16 * 64 * 64, 1);
    std::fill_n(&t.historyTried[0][0][0], 16 * 64 * 64, 2);
    for (int ply = 0; ply <= 2; ++ply) {
        t.firstKiller[ply] = 0;
        t.secondKiller[ply] = 0;
    }
}
