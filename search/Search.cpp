#include "search/Search.h"

#include "board/CheckUnit.h"
#include "board/GenMove.h"
#include "eval/Evaluation.h"
#include "search/Limits.h"
#include "search/Quiesce.h"
#include "search/TransTable.h"

namespace {

// A null move, a capture or a pawn move: no earlier position can come back.
bool IsIrreversible(UndoInfo u) {
    return u == 0 || UndoCaptured(u) != 0 || UndoMoved(u) == WhitePawn || UndoMoved(u) == BlackPawn;
}

}  // namespace

int Search(Position& p, int alpha, int beta, int depth, int ply, bool zeroWindow, UndoInfo prevUndo, std::string& pv,
           int nullCount, int& repetitionIndex, int prevExtension, int prevTo) {
    (void)nullCount;
    (void)prevExtension;
    (void)prevTo;
    bool threat = false;
    repetitionIndex = 0;
    std::string variation;

    // Mate-distance bounds: nothing here beats mating with the next move, and
    // nothing is worse than being mated now.
    if (alpha >= MateScore - (ply + 1)) return MateScore - (ply + 1);
    if (beta <= ply - MateScore) return ply - MateScore;
    if (StopFlag) return alpha;
    if (depth > 0 && CheckLimits()) return alpha;
    if (depth < 0) depth = 0;
    const bool inCheck = InCheck(p);

    // A path too long for the tables indexed by ply ends in the quiescence
    // search.
    if (ply >= MaxSearchPly || GameHistory.ply + 1 >= HistorySize) {
        int v = Quiesce(p, alpha, beta);
        if (alpha < v && v < beta) pv.clear();
        return v;
    }

    // Enter the node in the game history; every return below leaves it.
    GameHistoryRecord& history = GameHistory;
    const int nodeIndex = ++history.ply;
    const int savedIrreversible = history.lastIrreversible;
    if (IsIrreversible(prevUndo)) history.lastIrreversible = nodeIndex;
    auto leave = [savedIrreversible] {
        --GameHistory.ply;
        GameHistory.lastIrreversible = savedIrreversible;
    };

    // Repetition: one earlier occurrence since the last irreversible move,
    // in the game or on the search path, is a draw.
    const bool repetitionPossible = nodeIndex > 4 && nodeIndex - 4 >= history.lastIrreversible;
    if (!repetitionPossible && depth == 0 && !inCheck) {
        int v = Quiesce(p, alpha, beta);
        if (alpha < v && v < beta) pv.clear();
        leave();
        return v;
    }
    std::uint32_t key[3];
    ComputeHashKey(p, key[0], key[1], key[2]);
    for (int k = 0; k < 3; ++k) history.key[k][nodeIndex] = key[k];
    if (repetitionPossible) {
        for (int i = history.lastIrreversible; i <= nodeIndex - 4; ++i) {
            if (history.key[0][i] == key[0] && history.key[1][i] == key[1] && history.key[2][i] == key[2]) {
                if (i > history.rootIndex) repetitionIndex = i;
                if (alpha < 0 && 0 < beta) pv.clear();
                leave();
                return 0;
            }
        }
    }
    if (depth == 0 && !inCheck) {
        int v = Quiesce(p, alpha, beta);
        if (alpha < v && v < beta) pv.clear();
        leave();
        return v;
    }

    // Transposition table.
    const int alphaOnEntry = alpha;
    const std::int32_t slot = SlotOf(key[2]);
    MoveList list;
    ProbeResult probe = ProbeTransTable(slot, key[0], key[1], depth, ply, alpha, beta, zeroWindow);
    if (probe.cutoff) {
        if (alphaOnEntry < probe.score && probe.score < beta) {
            if (probe.bestIndex != 0) {
                GenerateMoves(p, list);
                pv = " ";
                if (probe.bestIndex <= list.count) pv += MoveToText(p, list.moves[probe.bestIndex]);
            } else {
                pv.clear();
            }
        }
        leave();
        return probe.score;
    }
    int firstHash = probe.found ? probe.bestIndex : 0;
    int secondHash = probe.found ? probe.secondIndex : 0;
    if (probe.found && probe.threat) threat = true;

    // Preparation.
    ++NodeCount;
    int best = ply - MateScore;
    int bestIndex = 0;
    int legalMoves = 0;
    UpdateGamePhase(p);

    ReprobeMoves(slot, key[0], key[1], firstHash, secondHash, threat);
    GenerateMoves(p, list);
    if (firstHash > list.count) firstHash = 0;
    if (secondHash > list.count) secondHash = 0;
    if (firstHash == 0) {
        firstHash = secondHash;
        secondHash = 0;
    }
    if (secondHash == firstHash) secondHash = 0;

    // In check every move is tried for legality first: none legal is mate.
    bool mated = false;
    if (inCheck) {
        int legal = 0;
        for (int i = 1; i <= list.count; ++i) {
            UndoInfo u;
            Move m = list.moves[i];
            bool illegal = MakeMove(p, m, u);
            UnmakeMove(p, m, u);
            if (illegal)
                list.moves[i] = 0;
            else
                ++legal;
        }
        mated = legal == 0;
    }

    if (!mated) {
        // Hash moves first, then the generator's order.
        std::uint8_t order[256];
        int places = 0;
        if (firstHash) order[++places] = static_cast<std::uint8_t>(firstHash);
        if (secondHash) order[++places] = static_cast<std::uint8_t>(secondHash);
        for (int i = 1; i <= list.count; ++i)
            if (i != firstHash && i != secondHash) order[++places] = static_cast<std::uint8_t>(i);

        bool searchedFirst = false;
        std::string scratch;
        for (int place = 1; place <= places; ++place) {
            const int index = order[place];
            const Move m = list.moves[index];
            if (m == 0) continue;
            UndoInfo u;
            if (MakeMove(p, m, u)) {
                UnmakeMove(p, m, u);
                list.moves[index] = 0;
                continue;
            }
            ++legalMoves;
            const int ext = 0;
            const int d = depth - 1 + ext;

            int childReport = 0;
            scratch.clear();
            int v;
            if (!searchedFirst && !zeroWindow) {
                v = -Search(p, -beta, -alpha, d, ply + 1, false, u, variation, 0, childReport, ext, ToSquare(m));
            } else {
                const int reduction = 0;
                v = -Search(p, -alpha - 1, -alpha, d - reduction, ply + 1, true, u, scratch, 0, childReport, ext,
                            ToSquare(m));
                if (v > alpha && (!zeroWindow || reduction == 1)) {
                    childReport = 0;
                    v = -Search(p, -beta, -alpha, d, ply + 1, zeroWindow, u, variation, 0, childReport, ext,
                                ToSquare(m));
                }
            }
            searchedFirst = true;
            UnmakeMove(p, m, u);
            if (StopFlag) {
                leave();
                return alphaOnEntry;
            }

            // A score that rests on a repetition inside the path is passed up
            // while the repeated position lies above this node.
            const bool childDependent = childReport != 0 && childReport < nodeIndex;
            if (childDependent && (v >= 0 || v > best) && (repetitionIndex == 0 || repetitionIndex > childReport))
                repetitionIndex = childReport;
            if (v > best) {
                if (best < 0 && !childDependent) repetitionIndex = 0;
                best = v;
                bestIndex = index;
            }
            if (v > alpha) alpha = v;
            if (v >= beta) {
                if (!childDependent) repetitionIndex = 0;
                break;
            }
        }

        // A score beyond the window on the winning side does not rest on the draw.
        if ((best >= beta && best > 0) || (best <= alphaOnEntry && best < 0)) repetitionIndex = 0;
        if (legalMoves == 0) best = 0;
        if (best > alphaOnEntry && bestIndex != 0 && legalMoves > 0) RecordBestMove(slot, key[0], key[1], depth, bestIndex);
    }

    if (StoreResult(slot, key[0], key[1], depth, ply, best, alphaOnEntry, beta,
                    repetitionIndex != 0 && repetitionIndex < nodeIndex))
        repetitionIndex = 0;
    leave();
    if (alphaOnEntry < best && best < beta) {
        if (bestIndex != 0) {
            pv = " ";
            pv += MoveToText(p, list.moves[bestIndex]);
            pv += variation;
        } else {
            pv.clear();
        }
    }
    if (threat) MarkThreat(slot, key[0], key[1]);
    return best;
}
