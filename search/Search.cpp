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

// The search of a node that has been entered in the game history, at its
// index there. Its key words follow from those its entry gives and the move
// that led here; the placement sums and phase tallies are carried from move
// to move in the entries. It is part of SearchNode, its one caller: a call
// between the two would cost time at every node.
[[gnu::always_inline]] inline int SearchEntered(SearchThread& t, int ply, int alpha, int beta, int depth,
                                                bool zeroWindow, PrincipalVariation* line) {
    Position& p = t.position;
    GameHistoryRecord& history = t.history;
    PlyEntry& e = t.stack[ply];
    const int nodeIndex = history.ply;
    const UndoInfo prevUndo = e.input.undo;
    const int prevTo = e.input.to, prevExtension = e.input.extension;
    const PlacementSums sums = e.input.sums;
    const PhaseTallies tallies = e.input.tallies;
    const KnownChecks known = e.input.known;
    int nullCount = e.input.nullCount;
    int& repetitionIndex = e.repetitionIndex;
    bool threat = false;

    const bool inCheck = known.inCheck >= 0 ? known.inCheck != 0 : InCheck(p);
#if defined(TAVRILO_SANITIZED)
    if (inCheck != InCheck(p)) std::abort();
#endif
    // The king squares inCheck was found with: in a set-up with two kings of
    // a colour the searches below (a null move, internal deepening) can
    // leave them elsewhere.
    const CheckInfo notInCheck = NoCheckers(p);
    const int entryWhiteKing = p.whiteKing, entryBlackKing = p.blackKing;
    const auto kingsAsOnEntry = [&p, entryWhiteKing, entryBlackKing] {
        return p.whiteKing == entryWhiteKing && p.blackKing == entryBlackKing;
    };

    // Repetition: one earlier occurrence since the last irreversible move,
    // in the game or on the search path, is a draw.
    const bool repetitionPossible = nodeIndex > 4 && nodeIndex - 4 >= history.lastIrreversible;
    if (!repetitionPossible && depth == 0 && !inCheck) {
        int v = QuiesceWithSums(t, alpha, beta, sums);
        if (alpha < v && v < beta) ClearLine(line);
        return v;
    }
    // The key follows from the parent's and the move that led here; after a
    // null move, and for the same node searched again, it is given as it is.
    const KeyWords nodeKey = e.input.move != 0 ? KeyAfterMove(e.input.key, p, e.input.move, prevUndo) : e.input.key;
    const std::uint32_t* key = nodeKey.w;
#if defined(TAVRILO_SANITIZED)
    // Sanitizer builds check what is carried against the board.
    {
        KeyWords fresh;
        ComputeHashKey(p, fresh.w[0], fresh.w[1], fresh.w[2]);
        const PlacementSums board = ComputePlacementSums(p);
        if (fresh.w[0] != key[0] || fresh.w[1] != key[1] || fresh.w[2] != key[2] || board.middle != sums.middle ||
            board.end != sums.end)
            std::abort();
    }
#endif
    // The entry is fetched from memory while the repetition test runs.
    TransTable& table = t.shared->table;
    const std::int32_t slot = table.SlotOf(key[2]);
    table.Prefetch(slot);
    for (int k = 0; k < 3; ++k) history.key[k][nodeIndex] = key[k];
    if (repetitionPossible) {
        for (int i = history.lastIrreversible; i <= nodeIndex - 4; ++i) {
            if (history.key[0][i] == key[0] && history.key[1][i] == key[1] && history.key[2][i] == key[2]) {
                if (i > history.rootIndex) repetitionIndex = i;
                if (alpha < 0 && 0 < beta) ClearLine(line);
                return 0;
            }
        }
    }
    if (depth == 0 && !inCheck) {
        int v = QuiesceWithSums(t, alpha, beta, sums);
        if (alpha < v && v < beta) ClearLine(line);
        return v;
    }

    // Transposition table.
    const int alphaOnEntry = alpha;
    MoveList list;
    ProbeResult probe = table.Probe(slot, key[0], key[1], depth, ply, alpha, beta, zeroWindow);
    if (probe.cutoff) {
        if (line != nullptr && alphaOnEntry < probe.score && probe.score < beta) {
            if (probe.bestIndex != 0) {
                GenerateMoves(p, list);
                line->moves[0] = probe.bestIndex <= list.count ? list.moves[probe.bestIndex] : 0;
                line->length = 1;
            } else {
                line->length = 0;
            }
        }
        return probe.score;
    }
    NodeOrder order;
    order.firstHash = probe.found ? probe.bestIndex : 0;
    order.secondHash = probe.found ? probe.secondIndex : 0;
    if (probe.found && probe.threat) threat = true;

    // Preparation.
    CountNode(t);
    int best = ply - MateScore;
    int bestIndex = 0;
    int bestPlace = 0;
    int legalMoves = 0;
    t.endgame = IsEndgame(tallies);
#if defined(TAVRILO_SANITIZED)
    {
        const PhaseTallies board = ComputePhaseTallies(p);
        if (board.white != tallies.white || board.black != tallies.black) std::abort();
    }
#endif

    // The end of the node: store, set the line.
    PrincipalVariation& variation = t.variations[ply];
    auto conclude = [&](int score) {
        if (table.StoreResult(slot, key[0], key[1], depth, ply, score, alphaOnEntry, beta,
                              repetitionIndex != 0 && repetitionIndex < nodeIndex))
            repetitionIndex = 0;
        if (alphaOnEntry < score && score < beta) SetLine(line, bestIndex != 0 ? list.moves[bestIndex] : 0, variation);
        if (threat) table.MarkThreat(slot, key[0], key[1]);
        return score;
    };

    // Near the leaves the static score decides whether a null move can pay
    // and whether quiet moves are hopeless.
    bool futile = false;
    if (!inCheck && (depth == 1 || depth == 2)) {
        const int staticScore = EvaluateWithSums(p, sums, t.endgame, t.eval);
        if (staticScore < beta) nullCount = 2;
        const int margin = depth == 1 ? 900 : 3000;
        if (zeroWindow && staticScore < alpha - margin) {
            futile = true;
            best = staticScore + margin;
        }
    }

    ClearKillerSlots(t.ordering, ply);

    int pieceCount = 0;
    const bool betaInRange = beta >= -NullMoveCap && beta <= NullMoveCap;
    if (!inCheck && depth > 1 && zeroWindow && nullCount < 2 && betaInRange) pieceCount = PieceCount(p);
    if (!inCheck && depth == 3 && zeroWindow && pieceCount > 1 && nullCount < 2 &&
        EvaluateWithSums(p, sums, t.endgame, t.eval) < beta)
        nullCount = 2;

    PlyEntry& child = t.stack[ply + 1];

    // Null move: if passing still holds beta, the position is good enough.
    if (!inCheck && depth > 1 && zeroWindow && pieceCount > 1 && nullCount < 2 && betaInRange) {
        const int reduction = depth > 5 ? 3 : 2;
        const std::uint8_t savedEp = p.epSquare;
        p.sideToMove = static_cast<std::int8_t>(-p.sideToMove);
        p.epSquare = 0;
        // The side that passes is not in check; the other side is not either
        // when its king is known safe.
        const bool asOnEntry = kingsAsOnEntry();
        const KnownChecks nullKnown{asOnEntry && known.otherSafe ? 0 : -1, asOnEntry};
        child.input =
            NodeInput{0, 0, 0, 0, nullCount + 1, KeyAfterNullMove(nodeKey, savedEp), sums, tallies, nullKnown};
        int v = -SearchNode(t, ply + 1, -beta, -beta + 1, depth - reduction - 1, true, nullptr);
        repetitionIndex = 0;
        p.sideToMove = static_cast<std::int8_t>(-p.sideToMove);
        p.epSquare = savedEp;
        if (StopRequested(t)) return alphaOnEntry;
        if (v < -NullMoveCap) threat = true;
        if (v >= beta) return conclude(v > NullMoveCap ? NullMoveCap : v);
    }

    // Internal iterative deepening: without a hash move, a shallower search
    // leaves one in the table.
    if (depth > 2 && order.firstHash == 0 && (!zeroWindow || depth > 3)) {
        int inner = zeroWindow ? depth / 3 : (depth == 3 ? depth - 2 : depth / 2);
        if (inner < 1) inner = 1;
        const KnownChecks innerKnown = kingsAsOnEntry() ? KnownChecks{inCheck ? 1 : 0, known.otherSafe} : NothingKnown;
        int v = SearchAgain(t, ply, alpha, beta, inner, zeroWindow, nodeKey, innerKnown);
        if (v <= alpha && (!zeroWindow || depth > 5))
            SearchAgain(t, ply, -10000000, beta, inner, false, nodeKey, kingsAsOnEntry() ? innerKnown : NothingKnown);
        order.firstHash = 0;
    }

    table.ReprobeMoves(slot, key[0], key[1], order.firstHash, order.secondHash, threat);
    GenerateMoves(p, list);
    if (order.firstHash > list.count) order.firstHash = 0;
    if (order.secondHash > list.count) order.secondHash = 0;
    if (order.firstHash == 0) {
        order.firstHash = order.secondHash;
        order.secondHash = 0;
    }
    if (order.secondHash == order.firstHash) order.secondHash = 0;

    // In check every move is tried for legality first: none legal is mate,
    // a single reply is extended by two plies.
    int nodeExtension = 0;
    // What the legality tests of this node's moves go by.
    CheckInfo check = notInCheck;
    if (inCheck) {
        nodeExtension = 1;
        check = FindCheckers(p);
        int legal = 0;
        for (int i = 1; i <= list.count; ++i) {
            UndoInfo u;
            const Move m = list.moves[i];
            const bool illegal = MakeMoveKnowingCheck(p, m, u, check);
            UnmakeMove(p, m, u);
            if (illegal)
                list.moves[i] = 0;
            else
                ++legal;
        }
        if (legal == 0) return conclude(best);
        if (legal == 1) nodeExtension = 2;
    }

    FindKillers(t.ordering, p, list, ply, order);
    ScoreMoves(t.ordering, p, list, order);
    // Most nodes that cut off do so with one of their first moves: the hash
    // moves, captures and killers have scores of their own, so the first
    // LazyPlaces moves are taken one by one while their scores are unshared,
    // and the rest are sorted only when the node gets to them.
    bool sorted = list.count > 64;
    if (sorted) SortMoves(order, list.count);
    std::uint64_t placed = 0;

    if (threat && nodeExtension == 0) nodeExtension = 1;
    if (nodeExtension > 0 && prevExtension > 0) --nodeExtension;

    bool searchedFirst = false;
    int quietCounter = 0;
    for (int place = 1; place <= list.count; ++place) {
        if (!sorted && place > LazyPlaces) {
            SortMoves(order, list.count);
            sorted = true;
        }
        if (!sorted) {
            if (const int lead = LeadingMove(order, list.count, placed); lead != 0) {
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
        UndoInfo u;
        if (MakeMoveKnowingCheck(p, m, u, check)) {
            UnmakeMove(p, m, u);
            list.moves[index] = 0;
            continue;
        }
        ++legalMoves;
        // The move was legal, so the child's side not to move is safe; and
        // with this node's other king safe, a check can only come from the
        // move itself.
        const bool givesCheck = known.otherSafe && kingsAsOnEntry() ? InCheckAfterMove(p, m, u) : InCheck(p);
        // A search of the child can leave a king square elsewhere (a set-up
        // with two kings of a colour); what was known holds only while the
        // squares are the ones it was found with.
        const int childWhiteKing = p.whiteKing, childBlackKing = p.blackKing;
        const auto childKnown = [&p, givesCheck, childWhiteKing, childBlackKing] {
            return p.whiteKing == childWhiteKing && p.blackKing == childBlackKing
                       ? KnownChecks{givesCheck ? 1 : 0, true}
                       : NothingKnown;
        };
        const std::int32_t orderScore = order.score[index];
        if (orderScore < 9001 || orderScore > 9998) ++quietCounter;

        // Pruning and reduction of late quiet moves.
        int reduction = 0;
        if (!threat) {
            bool candidate = futile;
            if (!futile && ply >= 2 && depth > 2 && zeroWindow && index != order.firstKiller &&
                index != order.secondKiller) {
                const int piece = UndoMoved(u) + 7;
                const int from = BitOfSquare(FromSquare(m)), to = BitOfSquare(ToSquare(m));
                const std::int32_t good = t.ordering.historyGood[piece][from][to],
                                   tried = t.ordering.historyTried[piece][from][to];
                candidate = (quietCounter > 4 || good < tried / 6) && good < tried / 4;
            }
            if (candidate && index != order.firstHash && index != order.secondHash &&
                !(inCheck || IsTactical(m, u, depth, givesCheck))) {
                if (futile) {
                    UnmakeMove(p, m, u);
                    list.moves[index] = 0;
                    continue;
                }
                reduction = 1;
            }
        }

        // Extensions: a pawn reaching its seventh rank, a recapture of a piece
        // of the same class on the same square.
        int moveExtension = 0;
        const int moved = UndoMoved(u);
        if (nodeExtension == 0 && (moved == WhitePawn || moved == BlackPawn) && RelativeRank(ToSquare(m), moved) == 6)
            moveExtension = 1;
        if (moveExtension == 0 && nodeExtension == 0 && prevExtension == 0 && ToSquare(m) == prevTo &&
            UndoCaptured(u) != 0 && UndoCaptured(prevUndo) != 0 &&
            CaptureClass(UndoCaptured(u)) == CaptureClass(UndoCaptured(prevUndo)))
            moveExtension = 1;
        const int ext = nodeExtension + moveExtension;
        const int d = depth - 1 + ext;

        // The child's input is filled again for each search of it, since its
        // internal deepening writes there.
        const PlacementSums childSums = SumsAfterMove(sums, p, m, u);
        const PhaseTallies childTallies = TalliesAfterMove(tallies, p, m, u);
        NodeInput childInput{m, u, ToSquare(m), ext, 0, nodeKey, childSums, childTallies, NothingKnown};
        childInput.known = childKnown();
        child.input = childInput;
        int v;
        if (!searchedFirst && !zeroWindow) {
            v = -SearchNode(t, ply + 1, -beta, -alpha, d, false, &variation);
        } else {
            v = -SearchNode(t, ply + 1, -alpha - 1, -alpha, d - reduction, true, nullptr);
            if (v > alpha && (!zeroWindow || reduction == 1)) {
                childInput.known = childKnown();
                child.input = childInput;
                v = -SearchNode(t, ply + 1, -beta, -alpha, d, zeroWindow, &variation);
            }
        }
        const int childReport = child.repetitionIndex;
        searchedFirst = true;
        UnmakeMove(p, m, u);
        if (StopRequested(t)) return alphaOnEntry;

        // A score that rests on a repetition inside the path is passed up
        // while the repeated position lies above this node.
        const bool childDependent = childReport != 0 && childReport < nodeIndex;
        if (childDependent && (v >= 0 || v > best) && (repetitionIndex == 0 || repetitionIndex > childReport))
            repetitionIndex = childReport;
        if (v > best) {
            if (best < 0 && !childDependent) repetitionIndex = 0;
            best = v;
            bestIndex = index;
            bestPlace = place;
        }
        if (v > alpha) alpha = v;
        if (v >= beta) {
            if (!childDependent) repetitionIndex = 0;
            break;
        }
    }

    if (best >= beta) UpdateHistory(t.ordering, p, list, order, depth, bestIndex, bestPlace, legalMoves, inCheck);
    // A score beyond the window on the winning side does not rest on the draw.
    if ((best >= beta && best > 0) || (best <= alphaOnEntry && best < 0)) repetitionIndex = 0;
    if (legalMoves == 0) best = 0;
    if (best > alphaOnEntry && bestIndex != 0 && legalMoves > 0) {
        UpdateKillers(t.ordering, p, list, ply, bestIndex, inCheck);
        table.RecordBestMove(slot, key[0], key[1], depth, bestIndex);
    }
    return conclude(best);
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
