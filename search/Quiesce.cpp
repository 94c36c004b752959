#include "search/Quiesce.h"

#include "board/GenMove.h"
#include "eval/Evaluation.h"
#include "search/Limits.h"

std::uint64_t NodeCount = 0;

namespace {

// Beyond these bounds the window leaves no room for a quiescence score.
constexpr int QuiesceBound = 90000;

// A list never holds more than 255 moves, since its count is a byte; only a
// made-up placement could offer more captures, and the rest are dropped.
constexpr int MaxListMoves = 255;

// A promotion push sorts ahead of every capture key, the highest being 254.
constexpr std::uint8_t PromotionKey = 255;

// Steps of the leapers and rays of the sliders, in the order they are tried.
constexpr int KnightSteps[8] = {14, -14, 18, -18, 31, -31, 33, -33};
constexpr int KingSteps[8] = {15, -15, 16, -16, 17, -17, 1, -1};
// The sliders' rays as ray-table directions: 17, -17, 15, -15 for the bishop,
// 1, -1, 16, -16 for the rook, the bishop's then the rook's for the queen.
constexpr int BishopRays[4] = {4, 5, 6, 7};
constexpr int RookRays[4] = {0, 1, 2, 3};
constexpr int QueenRays[8] = {4, 5, 6, 7, 0, 1, 2, 3};
static_assert(RaySteps[4] == 17 && RaySteps[5] == -17 && RaySteps[6] == 15 && RaySteps[7] == -15);
static_assert(RaySteps[0] == 1 && RaySteps[1] == -1 && RaySteps[2] == 16 && RaySteps[3] == -16);

struct CaptureBuilder {
    Move* moves;
    int count;

    void Add(int from, int to, int key) {
        if (count == MaxListMoves) return;
        ++count;
        moves[count] = MakeMoveWord(from, to);
        CaptureKeys[count] = static_cast<std::uint8_t>(key);
    }
};

// Square arithmetic wraps at 8 bits, so a step off the lower edge lands on
// a value that the 0x88 test rejects.
int Step(int s, int d) { return (s + d) & 0xFF; }

void AddLeaperCaptures(const Position& p, CaptureBuilder& b, int from, int piece, int side, const int (&steps)[8]) {
    for (int d : steps) {
        const int t = Step(from, d);
        if (!OnBoard(t)) continue;
        const int victim = p.board[t];
        if (victim * side < 0) b.Add(from, t, CaptureOrder[piece + 7][victim + 7]);
    }
}

// A slider takes the first piece on each ray, if it is an enemy; the rays
// are directions of the ray tables, taken in the order given.
template <int Rays>
void AddSliderCaptures(const Position& p, CaptureBuilder& b, std::uint64_t occupied, int from, int piece, int side,
                       const int (&rays)[Rays]) {
    const int bit = BitOfSquare(from);
    for (int r : rays) {
        const int first = FirstOnRay(occupied, r, bit);
        if (first < 0) continue;
        const int t = SquareOfBit(first);
        const int victim = p.board[t];
        if (victim * side < 0) b.Add(from, t, CaptureOrder[piece + 7][victim + 7]);
    }
}

void AddPawnMoves(const Position& p, CaptureBuilder& b, int from, int piece, int side) {
    // The push from the seventh rank comes first; a capture onto the last
    // rank is an ordinary capture, which MakeMove turns into a queen.
    const int seventhRank = side > 0 ? 0x60 : 0x10;
    const int ahead = Step(from, 16 * side);
    if ((from & 0x70) == seventhRank && p.board[ahead] == 0) b.Add(from, ahead, PromotionKey);
    for (int d : {17 * side, 15 * side}) {
        const int t = Step(from, d);
        if (!OnBoard(t)) continue;
        const int victim = p.board[t];
        if (victim * side < 0) b.Add(from, t, CaptureOrder[piece + 7][victim + 7]);
    }
}

// Moves entry k left past every entry with a strictly smaller key, so equal
// keys keep the order of the board scan.
void SortByKey(Move* moves, int count) {
    for (int k = 2; k <= count; ++k) {
        const Move m = moves[k];
        const std::uint8_t key = CaptureKeys[k];
        int j = k;
        while (j > 1 && CaptureKeys[j - 1] < key) {
            moves[j] = moves[j - 1];
            CaptureKeys[j] = CaptureKeys[j - 1];
            --j;
        }
        moves[j] = m;
        CaptureKeys[j] = key;
    }
}

}  // namespace

int GenerateCaptures(const Position& p, Move* moves) {
    CaptureBuilder b{moves, 0};
    const int side = p.sideToMove;
    const std::uint64_t occupied = OccupiedSquares(p);

    // White scans from h8 down to a1, Black from a1 up to h8.
    for (std::uint64_t set = SideSquares(p, side); set != 0;) {
        const int s = side > 0 ? PopHighestSquare(set) : PopLowestSquare(set);
        const int piece = p.board[s];
        switch (piece * side) {
        case WhitePawn: AddPawnMoves(p, b, s, piece, side); break;
        case WhiteKnight: AddLeaperCaptures(p, b, s, piece, side, KnightSteps); break;
        case WhiteBishop: AddSliderCaptures(p, b, occupied, s, piece, side, BishopRays); break;
        case WhiteRook: AddSliderCaptures(p, b, occupied, s, piece, side, RookRays); break;
        case WhiteQueen: AddSliderCaptures(p, b, occupied, s, piece, side, QueenRays); break;
        case WhiteKing: AddLeaperCaptures(p, b, s, piece, side, KingSteps); break;
        default: break;
        }
    }

    // En passant comes after the board scan. Its target square is empty, so
    // the key is named directly: a pawn taking a pawn.
    if (p.epSquare != 0) {
        const int ep = p.epSquare;
        const int pawn = WhitePawn * side;
        for (int d : {-17 * side, -15 * side}) {
            const int from = Step(ep, d);
            if (OnBoard(from) && p.board[from] == pawn) b.Add(from, ep, CaptureOrder[pawn + 7][-pawn + 7]);
        }
    }

    SortByKey(moves, b.count);
    return b.count;
}

int Quiesce(Position& p, int alpha, int beta) {
    ++NodeCount;
    // In positions no game reaches (dozens of pieces that can all take one
    // another, no kings) a capture tree can run for minutes. Now and then it
    // looks at the clock and the input as a search node does, so that such a
    // search still keeps its limits and hears "stop"; once stopped, every
    // call returns at once and the search discards what comes back.
    if ((NodeCount & 0xFFFF) == 0 && CheckLimits()) return alpha;
    if (StopFlag) return alpha;
    if (alpha >= QuiesceBound) return QuiesceBound;
    if (beta <= -QuiesceBound) return -QuiesceBound;

    // Stand pat: the side to move need not capture at all.
    const int standPat = Evaluate(p);
    int best = standPat;
    if (standPat > alpha) alpha = standPat;
    if (standPat >= beta) return standPat;

    // Each call keeps its own list: the children reuse CaptureKeys, but the
    // keys are no longer needed once the list is sorted.
    Move moves[MaxListMoves + 1];
    const int count = GenerateCaptures(p, moves);
    for (int k = 1; k <= count; ++k) {
        UndoInfo u;
        if (MakeMove(p, moves[k], u)) {
            UnmakeMove(p, moves[k], u);
            continue;
        }
        const int score = -Quiesce(p, -beta, -alpha);
        UnmakeMove(p, moves[k], u);
        if (score > best) best = score;
        if (score > alpha) alpha = score;
        if (score >= beta) break;
    }
    return best;
}
