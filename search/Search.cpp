// SPDX-License-Identifier: GPL-3.0-or-later
#include "search/Search.h"

#include <cstdlib>

#include "board/Attacks.h"
#include "board/GameHistory.h"
#include "board/Keys.h"
#include "board/MakeMove.h"
#include "board/MoveGen.h"
#include "board/MoveText.h"
#include "board/Occupancy.h"
#include "eval/Evaluation.h"
#include "search/Ordering.h"
#include "search/Quiesce.h"
#include "search/SearchManager.h"
#include "search/SearchShared.h"
#include "search/Tablebases.h"

namespace {

constexpr int NullMoveCap = 90000;

// A null move, a capture or a pawn move: no earlier position can come back.
bool IsIrreversible(UndoInfo u) {
    return u == 0 || UndoCaptured(u) != 0 || UndoMoved(u) == WhitePawn || UndoMoved(u) == BlackPawn;
}

// Rank 0..7 of the square from the mover's side: 6 is the seventh rank.
int RelativeRank(int square, int side) { return side == 1 ? square >> 4 : 7 - (square >> 4); }

// The class of a captured piece for the recapture rule: knight and bishop
// count as one.
int CaptureClass(int piece) {
    int kind = piece < 0 ? -piece : piece;
    return kind == WhiteBishop ? WhiteKnight : kind;
}

// How many places of a node's order are filled one by one before the rest
// are sorted.
constexpr int LazyPlaces = 3;

// Knights, bishops and rooks of the side to move, a queen counting as two:
// more than one means enough material for a null move to be trusted.
int PieceCount(const Position& p) {
    int count = 0;
    for (std::uint64_t set = SideSquares(p, p.sideToMove); set != 0; set &= set - 1) {
        const int kind = p.board[LowestSquare(set)] * p.sideToMove;
        if (kind == WhiteQueen) return 2;
        if (kind >= WhiteKnight && kind <= WhiteRook && ++count > 1) return count;
    }
    return count;
}

// After MakeMove: a capture, a check, a pawn reaching its seventh or eighth
// rank (or its sixth, deeper in the tree) is never pruned or reduced.
bool IsTactical(Move m, UndoInfo u, int depth, bool givesCheck) {
    if (UndoCaptured(u) != 0) return true;
    if (givesCheck) return true;
    const int moved = UndoMoved(u);
    if (moved == WhitePawn || moved == BlackPawn) {
        const int rank = RelativeRank(ToSquare(m), moved);
        if (rank >= 6 || (depth > 2 && rank == 5)) return true;
    }
    return false;
}

// The line of a node whose score lies inside its window: its best move, then
// the line of that move's child; a node without a best move has none.
void SetLine(PrincipalVariation* line, Move best, const PrincipalVariation& below) {
    if (line == nullptr) return;
    if (best == 0) {
        line->length = 0;
        return;
    }
    line->moves[0] = best;
    for (int i = 0; i < below.length; ++i) line->moves[i + 1] = below.moves[i];
    line->length = below.length + 1;
}

void ClearLine(PrincipalVariation* line) {
    if (line != nullptr) line->length = 0;
}

int SearchNode(SearchThread& t, int ply, int alpha, int beta, int depth, bool zeroWindow, PrincipalVariation* line);

// Searches the node at ply once more, as internal deepening does: the same
// place in the history and the same move into it, with the node's own key.
int SearchAgain(SearchThread& t, int ply, int alpha, int beta, int depth, bool zeroWindow, const KeyWords& key,
                KnownChecks known) {
    NodeInput& in = t.stack[ply].input;
    in.move = 0;
    in.key = key;
    in.nullCount = 5;
    in.known = known;
    --t.history.ply;
    const int v = SearchNode(t, ply, alpha, beta, depth, zeroWindow, nullptr);
    ++t.history.ply;
    // What the search below reported is its own, not this node's.
    t.stack[ply].repetitionIndex = 0;
    return v;
}

// What the steps of a node's search share: the window and depth it was
// called with, what its parent told it, and what the steps find. The move
// list and the order are left unset until the steps fill them: zeroing them
// would cost more than a small node.
struct Node {
    Node(SearchThread& thread, int nodePly, int nodeAlpha, int nodeBeta, int nodeDepth, bool nodeZeroWindow,
         PrincipalVariation* nodeLine)
        : t(thread),
          p(thread.position),
          history(thread.history),
          entry(thread.stack[nodePly]),
          table(thread.shared->table),
          ply(nodePly),
          alpha(nodeAlpha),
          beta(nodeBeta),
          depth(nodeDepth),
          zeroWindow(nodeZeroWindow),
          line(nodeLine),
          nodeIndex(thread.history.ply),
          prevUndo(entry.input.undo),
          prevTo(entry.input.to),
          prevExtension(entry.input.extension),
          sums(entry.input.sums),
          tallies(entry.input.tallies),
          known(entry.input.known),
          nullCount(entry.input.nullCount) {}

    SearchThread& t;
    Position& p;
    GameHistoryRecord& history;
    PlyEntry& entry;
    TransTable& table;
    const int ply;
    int alpha;
    const int beta;
    const int depth;
    const bool zeroWindow;
    PrincipalVariation* const line;
    const int nodeIndex;  // the node's index in the game history
    const UndoInfo prevUndo;
    const int prevTo, prevExtension;
    const PlacementSums sums;
    const PhaseTallies tallies;
    const KnownChecks known;
    int nullCount;
    bool threat = false;
    bool inCheck = false;
    // The king squares inCheck was found with: in a set-up with two kings of
    // a colour the searches below (a null move, internal deepening) can
    // leave them elsewhere.
    int entryWhiteKing = 0, entryBlackKing = 0;
    KeyWords key;
    std::int32_t slot = 0;
    int alphaOnEntry = 0;
    MoveList list;
    NodeOrder order;
    int best = 0;
    int bestIndex = 0;
    int bestPlace = 0;
    int legalMoves = 0;
    bool futile = false;
    int nodeExtension = 0;
    CheckInfo check;  // what the legality tests of the node's moves go by

    bool KingsAsOnEntry() const { return p.whiteKing == entryWhiteKing && p.blackKing == entryBlackKing; }
    int& RepetitionIndex() { return entry.repetitionIndex; }
};

// The end of a node: its result stored, its line set, a threat marked.
[[gnu::always_inline]] inline int Conclude(Node& n, int score) {
    const std::uint32_t* key = n.key.w;
    int& repetitionIndex = n.RepetitionIndex();
    if (n.table.StoreResult(n.slot, key[0], key[1], n.depth, n.ply, score, n.alphaOnEntry, n.beta,
                            repetitionIndex != 0 && repetitionIndex < n.nodeIndex))
        repetitionIndex = 0;
    if (n.alphaOnEntry < score && score < n.beta)
        SetLine(n.line, n.bestIndex != 0 ? n.list.moves[n.bestIndex] : 0, n.t.variations[n.ply]);
    if (n.threat) n.table.MarkThreat(n.slot, key[0], key[1]);
    return score;
}

// Repetition: one earlier occurrence since the last irreversible move, in
// the game or on the search path, is a draw. A node without depth and out of
// check is the quiescence search's. Enters the node's key in the history.
// True with the node's score when one of them decides it.
[[gnu::always_inline]] inline bool RepetitionOrQuiescence(Node& n, int& score) {
    const bool repetitionPossible = n.nodeIndex > 4 && n.nodeIndex - 4 >= n.history.lastIrreversible;
    if (!repetitionPossible && n.depth == 0 && !n.inCheck) {
        score = QuiesceWithSums(n.t, n.alpha, n.beta, n.sums);
        if (n.alpha < score && score < n.beta) ClearLine(n.line);
        return true;
    }
    // The key follows from the parent's and the move that led here; after a
    // null move, and for the same node searched again, it is given as it is.
    const NodeInput& in = n.entry.input;
    n.key = in.move != 0 ? KeyAfterMove(in.key, n.p, in.move, n.prevUndo) : in.key;
    const std::uint32_t* key = n.key.w;
#if defined(TAVRILO_SANITIZED)
    // Sanitizer builds check what is carried against the board.
    {
        KeyWords fresh;
        ComputeHashKey(n.p, fresh.w[0], fresh.w[1], fresh.w[2]);
        const PlacementSums board = ComputePlacementSums(n.p);
        if (fresh.w[0] != key[0] || fresh.w[1] != key[1] || fresh.w[2] != key[2] || board.middle != n.sums.middle ||
            board.end != n.sums.end)
            std::abort();
    }
#endif
    // The entry is fetched from memory while the repetition test runs.
    n.slot = n.table.SlotOf(key[2]);
    n.table.Prefetch(n.slot);
    for (int k = 0; k < 3; ++k) n.history.key[k][n.nodeIndex] = key[k];
    if (repetitionPossible) {
        for (int i = n.history.lastIrreversible; i <= n.nodeIndex - 4; ++i) {
            if (n.history.key[0][i] == key[0] && n.history.key[1][i] == key[1] && n.history.key[2][i] == key[2]) {
                if (i > n.history.rootIndex) n.RepetitionIndex() = i;
                if (n.alpha < 0 && 0 < n.beta) ClearLine(n.line);
                score = 0;
                return true;
            }
        }
    }
    if (n.depth == 0 && !n.inCheck) {
        score = QuiesceWithSums(n.t, n.alpha, n.beta, n.sums);
        if (n.alpha < score && score < n.beta) ClearLine(n.line);
        return true;
    }
    return false;
}

// Transposition table: an entry that settles the node gives its score (and
// its line, its move alone); otherwise its moves and threat bit are taken.
[[gnu::always_inline]] inline bool ProbeTable(Node& n, int& score) {
    const std::uint32_t* key = n.key.w;
    const ProbeResult probe = n.table.Probe(n.slot, key[0], key[1], n.depth, n.ply, n.alpha, n.beta, n.zeroWindow);
    if (probe.cutoff) {
        if (n.line != nullptr && n.alphaOnEntry < probe.score && probe.score < n.beta) {
            if (probe.bestIndex != 0) {
                GenerateMoves(n.p, n.list);
                n.line->moves[0] = probe.bestIndex <= n.list.count ? n.list.moves[probe.bestIndex] : 0;
                n.line->length = 1;
            } else {
                n.line->length = 0;
            }
        }
        score = probe.score;
        return true;
    }
    n.order.firstHash = probe.found ? probe.bestIndex : 0;
    n.order.secondHash = probe.found ? probe.secondIndex : 0;
    if (probe.found && probe.threat) n.threat = true;
    return false;
}

// Endgame tables: right after a capture or a pawn move (so with a fifty-move
// count of 0) into a position of no more pieces than the loaded tables
// hold, the tables' result settles the node: a draw, or a win or loss whose
// mate comes within the fifty-move rule. Without tables only the count of
// their pieces is read.
[[gnu::always_inline]] inline bool ProbeEndgameTables(Node& n, int& score) {
    if (n.t.tablebasePieces == 0) return false;
    const UndoInfo u = n.prevUndo;
    const int moved = UndoMoved(u);
    if (u == 0 || (UndoCaptured(u) == 0 && moved != WhitePawn && moved != BlackPawn)) return false;
    if (CountSquares(OccupiedSquares(n.p)) > n.t.tablebasePieces) return false;
    TablebaseResult result;
    if (!n.t.shared->tablebases.Probe(n.p, result)) return false;
    if (result.outcome != TablebaseOutcome::Draw && result.plies > FiftyMovePlies) return false;
    CountTablebaseHit(n.t);
    const int win = TablebaseWin - n.ply - result.plies;
    score = Conclude(n, result.outcome == TablebaseOutcome::Win    ? win
                        : result.outcome == TablebaseOutcome::Loss ? -win
                                                                   : 0);
    return true;
}

// Near the leaves the static score decides whether a null move can pay and
// whether quiet moves are hopeless: at depth 1 and 2 a node below alpha by
// more than the margin searches only its tactical moves, and counts as
// scoring the static score plus the margin.
constexpr int FutilityMarginDepth1 = 900;
constexpr int FutilityMarginDepth2 = 3000;

[[gnu::always_inline]] inline void StaticPruning(Node& n) {
    if (n.inCheck || (n.depth != 1 && n.depth != 2)) return;
    const int staticScore = EvaluateWithSums(n.p, n.sums, n.t.endgame, n.t.eval);
    if (staticScore < n.beta) n.nullCount = 2;
    const int margin = n.depth == 1 ? FutilityMarginDepth1 : FutilityMarginDepth2;
    if (n.zeroWindow && staticScore < n.alpha - margin) {
        n.futile = true;
        n.best = staticScore + margin;
    }
}

// Null move: if passing still holds beta, the position is good enough. True
// with the node's score when it cuts off.
[[gnu::always_inline]] inline bool TryNullMove(Node& n, int& score) {
    SearchThread& t = n.t;
    Position& p = n.p;
    int pieceCount = 0;
    const bool betaInRange = n.beta >= -NullMoveCap && n.beta <= NullMoveCap;
    const bool allowed = !n.inCheck && n.depth > 1 && n.zeroWindow && n.nullCount < 2 && betaInRange;
    if (allowed) pieceCount = PieceCount(p);
    if (!n.inCheck && n.depth == 3 && n.zeroWindow && pieceCount > 1 && n.nullCount < 2 &&
        EvaluateWithSums(p, n.sums, t.endgame, t.eval) < n.beta)
        n.nullCount = 2;
    if (!(allowed && pieceCount > 1 && n.nullCount < 2)) return false;

    const int reduction = n.depth > 5 ? 3 : 2;
    const std::uint8_t savedEp = p.epSquare;
    p.sideToMove = static_cast<std::int8_t>(-p.sideToMove);
    p.epSquare = 0;
    // The side that passes is not in check; the other side is not either
    // when its king is known safe.
    const bool asOnEntry = n.KingsAsOnEntry();
    const KnownChecks nullKnown{asOnEntry && n.known.otherSafe ? 0 : -1, asOnEntry};
    t.stack[n.ply + 1].input =
        NodeInput{0, 0, 0, 0, n.nullCount + 1, KeyAfterNullMove(n.key, savedEp), n.sums, n.tallies, nullKnown};
    const int v = -SearchNode(t, n.ply + 1, -n.beta, -n.beta + 1, n.depth - reduction - 1, true, nullptr);
    n.RepetitionIndex() = 0;
    p.sideToMove = static_cast<std::int8_t>(-p.sideToMove);
    p.epSquare = savedEp;
    if (StopRequested(t)) {
        score = n.alphaOnEntry;
        return true;
    }
    if (v < -NullMoveCap) n.threat = true;
    if (v < n.beta) return false;
    score = Conclude(n, v > NullMoveCap ? NullMoveCap : v);
    return true;
}

// Internal iterative deepening: without a hash move, a shallower search
// leaves one in the table; one that fails low is searched again without a
// lower bound, so that its move is the best of all.
constexpr int NoLowerBound = -10000000;

[[gnu::always_inline]] inline void InternalDeepening(Node& n) {
    if (!(n.depth > 2 && n.order.firstHash == 0 && (!n.zeroWindow || n.depth > 3))) return;
    int inner = n.zeroWindow ? n.depth / 3 : (n.depth == 3 ? n.depth - 2 : n.depth / 2);
    if (inner < 1) inner = 1;
    const KnownChecks innerKnown =
        n.KingsAsOnEntry() ? KnownChecks{n.inCheck ? 1 : 0, n.known.otherSafe} : NothingKnown;
    const int v = SearchAgain(n.t, n.ply, n.alpha, n.beta, inner, n.zeroWindow, n.key, innerKnown);
    if (v <= n.alpha && (!n.zeroWindow || n.depth > 5))
        SearchAgain(n.t, n.ply, NoLowerBound, n.beta, inner, false, n.key,
                    n.KingsAsOnEntry() ? innerKnown : NothingKnown);
    n.order.firstHash = 0;
}

// The moves, with the hash moves the table holds now checked against them.
[[gnu::always_inline]] inline void GenerateNodeMoves(Node& n) {
    const std::uint32_t* key = n.key.w;
    NodeOrder& order = n.order;
    n.table.ReprobeMoves(n.slot, key[0], key[1], order.firstHash, order.secondHash, n.threat);
    GenerateMoves(n.p, n.list);
    if (order.firstHash > n.list.count) order.firstHash = 0;
    if (order.secondHash > n.list.count) order.secondHash = 0;
    if (order.firstHash == 0) {
        order.firstHash = order.secondHash;
        order.secondHash = 0;
    }
    if (order.secondHash == order.firstHash) order.secondHash = 0;
}

// In check every move is tried for legality first: none legal is mate, a
// single reply is extended by two plies. True with the node's score when it
// is mated.
[[gnu::always_inline]] inline bool CheckEvasions(Node& n, const CheckInfo& notInCheck, int& score) {
    n.check = notInCheck;
    if (!n.inCheck) return false;
    n.nodeExtension = 1;
    n.check = FindCheckers(n.p);
    int legal = 0;
    for (int i = 1; i <= n.list.count; ++i) {
        UndoInfo u;
        const Move m = n.list.moves[i];
        const bool illegal = MakeMoveKnowingCheck(n.p, m, u, n.check);
        UnmakeMove(n.p, m, u);
        if (illegal)
            n.list.moves[i] = 0;
        else
            ++legal;
    }
    if (legal == 0) {
        score = Conclude(n, n.best);
        return true;
    }
    if (legal == 1) n.nodeExtension = 2;
    return false;
}

// Pruning and reduction of late quiet moves: at a futile node such a move is
// skipped (-1), elsewhere a candidate is searched one ply shallower (1).
[[gnu::always_inline]] inline int LateMoveReduction(const Node& n, Move m, UndoInfo u, int index, int quietCounter,
                                                    bool givesCheck) {
    if (n.threat) return 0;
    const NodeOrder& order = n.order;
    bool candidate = n.futile;
    if (!n.futile && n.ply >= 2 && n.depth > 2 && n.zeroWindow && index != order.firstKiller &&
        index != order.secondKiller) {
        const int piece = UndoMoved(u) + 7;
        const int from = BitOfSquare(FromSquare(m)), to = BitOfSquare(ToSquare(m));
        const std::int32_t good = n.t.ordering.historyGood[piece][from][to],
                           tried = n.t.ordering.historyTried[piece][from][to];
        candidate = (quietCounter > 4 || good < tried / 6) && good < tried / 4;
    }
    if (!candidate || index == order.firstHash || index == order.secondHash || n.inCheck ||
        IsTactical(m, u, n.depth, givesCheck))
        return 0;
    return n.futile ? -1 : 1;
}

// Extensions of a move: a pawn reaching its seventh rank, a recapture of a
// piece of the same class on the same square.
[[gnu::always_inline]] inline int MoveExtension(const Node& n, Move m, UndoInfo u) {
    if (n.nodeExtension != 0) return 0;
    const int moved = UndoMoved(u);
    if ((moved == WhitePawn || moved == BlackPawn) && RelativeRank(ToSquare(m), moved) == 6) return 1;
    if (n.prevExtension == 0 && ToSquare(m) == n.prevTo && UndoCaptured(u) != 0 && UndoCaptured(n.prevUndo) != 0 &&
        CaptureClass(UndoCaptured(u)) == CaptureClass(UndoCaptured(n.prevUndo)))
        return 1;
    return 0;
}

// The move loop: each move in order, made, searched (the first of a wide
// window with that window, the others with a zero window and again with the
// full one when they beat alpha), taken back. True with alpha on entry when
// the search was stopped.
[[gnu::always_inline]] inline bool SearchNodeMoves(Node& n, int& score) {
    SearchThread& t = n.t;
    Position& p = n.p;
    MoveList& list = n.list;
    NodeOrder& order = n.order;
    PlyEntry& child = t.stack[n.ply + 1];
    PrincipalVariation& variation = t.variations[n.ply];
    int& repetitionIndex = n.RepetitionIndex();

    FindKillers(t.ordering, p, list, n.ply, order);
    ScoreMoves(t.ordering, p, list, order);
    // Most nodes that cut off do so with one of their first moves: the hash
    // moves, captures and killers have scores of their own, so the first
    // LazyPlaces moves are taken one by one while their scores are unshared,
    // and the rest are sorted only when the node gets to them.
    bool sorted = list.count > 64;
    if (sorted) SortMoves(order, list.count);
    std::uint64_t placed = 0;

    if (n.threat && n.nodeExtension == 0) n.nodeExtension = 1;
    if (n.nodeExtension > 0 && n.prevExtension > 0) --n.nodeExtension;

    bool searchedFirst = false;
    int quietCounter = 0;
    for (int place = 1; place <= list.count; ++place) {
        if (!sorted && place > LazyPlaces) {
            SortMoves(order, list.count);
            sorted = true;
        }
        if (!sorted) {
            if (const int lead = LeadingScoredMove(order, list.count, list.captureCount, placed); lead != 0) {
                order.order[place] = static_cast<std::uint8_t>(lead);
                placed |= 1ull << (lead - 1);
            } else {
                SortMoves(order, list.count);
                sorted = true;
            }
        }
        const int index = order.order[place];
        const Move m = list.moves[index];
        if (m == 0) continue;
        // Once the order is sorted the next move is known: its child's entry
        // is fetched while this move's subtree is searched.
        if (sorted && place < list.count && n.depth >= 2)
            if (const Move next = list.moves[order.order[place + 1]]; next != 0)
                n.table.Prefetch(n.table.SlotOf(SlotWordAfterMove(n.key.w[2], p, next)));
        UndoInfo u;
        if (MakeMoveKnowingCheck(p, m, u, n.check)) {
            UnmakeMove(p, m, u);
            list.moves[index] = 0;
            continue;
        }
        ++n.legalMoves;
        // A child with depth left looks up its key in the table: worked out
        // here, the key's entry is on its way from memory while the rest of
        // the move's work is done. The child takes it as its own.
        const bool keyForChild = n.depth >= 2;
        KeyWords childKey;
        if (keyForChild) {
            childKey = KeyAfterMove(n.key, p, m, u);
            n.table.Prefetch(n.table.SlotOf(childKey.w[2]));
        }
        // The move was legal, so the child's side not to move is safe; and
        // with this node's other king safe, a check can only come from the
        // move itself.
        const bool givesCheck = n.known.otherSafe && n.KingsAsOnEntry() ? InCheckAfterMove(p, m, u) : InCheck(p);
        // A search of the child can leave a king square elsewhere (a set-up
        // with two kings of a colour); what was known holds only while the
        // squares are the ones it was found with.
        const int childWhiteKing = p.whiteKing, childBlackKing = p.blackKing;
        const auto childKnown = [&p, givesCheck, childWhiteKing, childBlackKing] {
            return p.whiteKing == childWhiteKing && p.blackKing == childBlackKing
                       ? KnownChecks{givesCheck ? 1 : 0, true}
                       : NothingKnown;
        };
        if (!IsCaptureScore(order.score[index])) ++quietCounter;

        const int reduction = LateMoveReduction(n, m, u, index, quietCounter, givesCheck);
        if (reduction < 0) {
            UnmakeMove(p, m, u);
            list.moves[index] = 0;
            continue;
        }
        const int ext = n.nodeExtension + MoveExtension(n, m, u);
        const int d = n.depth - 1 + ext;

        // The child's input is filled again for each search of it, since its
        // internal deepening writes there.
        const PlacementSums childSums = SumsAfterMove(n.sums, p, m, u);
        const PhaseTallies childTallies = TalliesAfterMove(n.tallies, p, m, u);
        NodeInput childInput{keyForChild ? 0 : m, u, ToSquare(m), ext, 0, keyForChild ? childKey : n.key,
                             childSums, childTallies, NothingKnown};
        childInput.known = childKnown();
        child.input = childInput;
        int v;
        if (!searchedFirst && !n.zeroWindow) {
            v = -SearchNode(t, n.ply + 1, -n.beta, -n.alpha, d, false, &variation);
        } else {
            v = -SearchNode(t, n.ply + 1, -n.alpha - 1, -n.alpha, d - reduction, true, nullptr);
            if (v > n.alpha && (!n.zeroWindow || reduction == 1)) {
                childInput.known = childKnown();
                child.input = childInput;
                v = -SearchNode(t, n.ply + 1, -n.beta, -n.alpha, d, n.zeroWindow, &variation);
            }
        }
        const int childReport = child.repetitionIndex;
        searchedFirst = true;
        UnmakeMove(p, m, u);
        if (StopRequested(t)) {
            score = n.alphaOnEntry;
            return true;
        }

        // A score that rests on a repetition inside the path is passed up
        // while the repeated position lies above this node.
        const bool childDependent = childReport != 0 && childReport < n.nodeIndex;
        if (childDependent && (v >= 0 || v > n.best) && (repetitionIndex == 0 || repetitionIndex > childReport))
            repetitionIndex = childReport;
        if (v > n.best) {
            if (n.best < 0 && !childDependent) repetitionIndex = 0;
            n.best = v;
            n.bestIndex = index;
            n.bestPlace = place;
        }
        if (v > n.alpha) n.alpha = v;
        if (v >= n.beta) {
            if (!childDependent) repetitionIndex = 0;
            break;
        }
    }
    return false;
}

// After the moves: the history and killers learn from the best move, and the
// table records it.
[[gnu::always_inline]] inline void LearnFromBestMove(Node& n) {
    int& repetitionIndex = n.RepetitionIndex();
    if (n.best >= n.beta)
        UpdateHistory(n.t.ordering, n.p, n.list, n.order, n.depth, n.bestIndex, n.bestPlace, n.legalMoves, n.inCheck);
    // A score beyond the window on the winning side does not rest on the draw.
    if ((n.best >= n.beta && n.best > 0) || (n.best <= n.alphaOnEntry && n.best < 0)) repetitionIndex = 0;
    if (n.legalMoves == 0) n.best = 0;
    if (n.best > n.alphaOnEntry && n.bestIndex != 0 && n.legalMoves > 0) {
        UpdateKillers(n.t.ordering, n.p, n.list, n.ply, n.bestIndex, n.inCheck);
        n.table.RecordBestMove(n.slot, n.key.w[0], n.key.w[1], n.depth, n.bestIndex);
    }
}

// The search of a node that has been entered in the game history, at its
// index there, as a sequence of steps. Its key words follow from those its
// entry gives and the move that led here; the placement sums and phase
// tallies are carried from move to move in the entries. It is part of
// SearchNode, its one caller: a call between the two would cost time at
// every node.
[[gnu::always_inline]] inline int SearchEntered(SearchThread& t, int ply, int alpha, int beta, int depth,
                                                bool zeroWindow, PrincipalVariation* line) {
    Node n(t, ply, alpha, beta, depth, zeroWindow, line);
    Position& p = n.p;

    n.inCheck = n.known.inCheck >= 0 ? n.known.inCheck != 0 : InCheck(p);
#if defined(TAVRILO_SANITIZED)
    if (n.inCheck != InCheck(p)) std::abort();
#endif
    const CheckInfo notInCheck = NoCheckers(p);
    n.entryWhiteKing = p.whiteKing;
    n.entryBlackKing = p.blackKing;

    int score = 0;
    if (RepetitionOrQuiescence(n, score)) return score;

    n.alphaOnEntry = alpha;
    if (ProbeTable(n, score)) return score;

    // Preparation.
    CountNode(t);
    if (ProbeEndgameTables(n, score)) return score;
    n.best = ply - MateScore;
    t.endgame = IsEndgame(n.tallies);
#if defined(TAVRILO_SANITIZED)
    {
        const PhaseTallies board = ComputePhaseTallies(p);
        if (board.white != n.tallies.white || board.black != n.tallies.black) std::abort();
    }
#endif

    StaticPruning(n);
    ClearKillerSlots(t.ordering, ply);
    if (TryNullMove(n, score)) return score;
    InternalDeepening(n);
    GenerateNodeMoves(n);
    if (CheckEvasions(n, notInCheck, score)) return score;
    if (SearchNodeMoves(n, score)) return score;
    LearnFromBestMove(n);
    return Conclude(n, n.best);
}

// The search proper: what can be decided before the node is entered in the
// game history, then the entered node, and the history left as it was.
int SearchNode(SearchThread& t, int ply, int alpha, int beta, int depth, bool zeroWindow, PrincipalVariation* line) {
    t.stack[ply].repetitionIndex = 0;

    // Mate-distance bounds: nothing here beats mating with the next move, and
    // nothing is worse than being mated now.
    if (alpha >= MateScore - (ply + 1)) return MateScore - (ply + 1);
    if (beta <= ply - MateScore) return ply - MateScore;
    if (StopRequested(t)) return alpha;
    if (depth > 0 && PollLimits(t)) return alpha;
    if (depth < 0) depth = 0;

    // A path too long for the tables indexed by ply ends in the quiescence
    // search.
    GameHistoryRecord& history = t.history;
    if (ply >= MaxSearchPly || history.ply + 1 >= HistorySize) {
        int v = QuiesceWithSums(t, alpha, beta, t.stack[ply].input.sums);
        if (alpha < v && v < beta) ClearLine(line);
        return v;
    }

    const int savedIrreversible = history.lastIrreversible;
    const int nodeIndex = ++history.ply;
    if (IsIrreversible(t.stack[ply].input.undo)) history.lastIrreversible = nodeIndex;
    const int v = SearchEntered(t, ply, alpha, beta, depth, zeroWindow, line);
    --history.ply;
    history.lastIrreversible = savedIrreversible;
    return v;
}

}  // namespace

int Search(SearchThread& t, int ply, int alpha, int beta, int depth, bool zeroWindow, UndoInfo prevUndo, int prevTo,
           PrincipalVariation* line) {
    const Position& p = t.position;
    KeyWords key;
    ComputeHashKey(p, key.w[0], key.w[1], key.w[2]);
    t.stack[ply].input =
        NodeInput{0, prevUndo, prevTo, 0, 0, key, ComputePlacementSums(p), ComputePhaseTallies(p), NothingKnown};
    return SearchNode(t, ply, alpha, beta, depth, zeroWindow, line);
}

std::string LineText(const Position& p, const PrincipalVariation& line) {
    Position q = p;
    std::string text;
    for (int i = 0; i < line.length; ++i) {
        const Move m = line.moves[i];
        text += ' ';
        text += MoveToText(q, m);
        UndoInfo u;
        if (m != 0) MakeMove(q, m, u);
    }
    return text;
}
