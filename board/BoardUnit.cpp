#include "board/BoardUnit.h"

#include <cstring>

std::uint8_t KingStepTable[256];

std::uint32_t ZobristPiece[3][2049];
std::uint32_t ZobristSide[3][3];
std::uint32_t ZobristCastle[3][256];
std::uint32_t ZobristEp[3][256];

std::uint32_t RandomSeed;

std::uint32_t NextRandom(std::uint32_t n) {
    RandomSeed = RandomSeed * 134775813u + 1u;
    return static_cast<std::uint32_t>((static_cast<std::uint64_t>(n) * RandomSeed) >> 32);
}

namespace {

// A key word is drawn as two halves, the upper first.
std::uint32_t NextKeyWord() {
    std::uint32_t high = NextRandom(65536);
    std::uint32_t low = NextRandom(65536);
    return (high << 16) | low;
}

bool IsSpace(char c) { return c == ' '; }

// Returns the next space-delimited word of text at or after pos and moves
// pos behind it; an empty view at the end of the text.
std::string_view NextField(std::string_view text, std::size_t& pos) {
    while (pos < text.size() && IsSpace(text[pos])) ++pos;
    std::size_t start = pos;
    while (pos < text.size() && !IsSpace(text[pos])) ++pos;
    return text.substr(start, pos - start);
}

int PieceOfLetter(char c) {
    switch (c) {
        case 'P': return WhitePawn;
        case 'N': return WhiteKnight;
        case 'B': return WhiteBishop;
        case 'R': return WhiteRook;
        case 'Q': return WhiteQueen;
        case 'K': return WhiteKing;
        case 'p': return BlackPawn;
        case 'n': return BlackKnight;
        case 'b': return BlackBishop;
        case 'r': return BlackRook;
        case 'q': return BlackQueen;
        case 'k': return BlackKing;
        default: return 0;
    }
}

// Rights whose king and rook still stand at home.
int RightsFromPlacement(const Position& p) {
    int rights = 15;
    // Starting from 15, a White king away from e1 leaves at most 12, Black's two bits.
    if (p.board[4] != WhiteKing) rights &= ~(WhiteQueenSide | WhiteKingSide);
    if (p.board[116] != BlackKing) rights &= ~(BlackQueenSide | BlackKingSide);
    if (p.board[112] != BlackRook) rights &= ~BlackQueenSide;
    if (p.board[119] != BlackRook) rights &= ~BlackKingSide;
    if (p.board[0] != WhiteRook) rights &= ~WhiteQueenSide;
    if (p.board[7] != WhiteRook) rights &= ~WhiteKingSide;
    return rights;
}

int RightsFromField(std::string_view field) {
    int rights = 0;
    for (char c : field) {
        if (c == 'K') rights |= WhiteKingSide;
        if (c == 'Q') rights |= WhiteQueenSide;
        if (c == 'k') rights |= BlackKingSide;
        if (c == 'q') rights |= BlackQueenSide;
    }
    return rights;
}

// The en-passant square named by field, when the side to move can take
// there: the pawn that double-stepped stands in front of it and a pawn of the
// side to move stands beside that pawn. Otherwise 0, as after MakeMove.
int EpSquareFromField(const Position& p, std::string_view field) {
    if (field.size() != 2 || field[0] < 'a' || field[0] > 'h') return 0;
    int file = field[0] - 'a';
    int side = p.sideToMove;
    if (field[1] != (side == 1 ? '6' : '3')) return 0;
    int ep = MakeSquare(file, side == 1 ? 5 : 2);
    int pawnSquare = side == 1 ? ep - 16 : ep + 16;
    if (p.board[ep] != 0 || p.board[pawnSquare] != -side) return 0;
    for (int beside : {pawnSquare - 1, pawnSquare + 1}) {
        if (OnBoard(beside) && p.board[beside] == side) return ep;
    }
    return 0;
}

// Moves the plies from start on down to index 1.
void DropHistoryBelow(GameHistoryRecord& h, int start) {
    int kept = h.ply - start + 1;
    for (int k = 0; k < 3; ++k) std::memmove(&h.key[k][1], &h.key[k][start], sizeof(std::uint32_t) * static_cast<std::size_t>(kept));
    h.ply = kept;
    h.lastIrreversible = h.lastIrreversible >= start ? h.lastIrreversible - start + 1 : 1;
    h.rootIndex = h.rootIndex >= start ? h.rootIndex - start + 1 : 1;
}

}  // namespace

void InitZobrist() {
    for (int i = 0; i <= 2048; ++i)
        for (int k = 0; k < 3; ++k) ZobristPiece[k][i] = NextKeyWord();
    for (int s = 0; s < 3; ++s)
        for (int k = 0; k < 3; ++k) ZobristSide[k][s] = NextKeyWord();
    for (int c = 0; c < 256; ++c)
        for (int k = 0; k < 3; ++k) ZobristCastle[k][c] = NextKeyWord();
    for (int e = 0; e < 256; ++e)
        for (int k = 0; k < 3; ++k) ZobristEp[k][e] = NextKeyWord();
}

void ComputeHashKey(const Position& p, std::uint32_t& w0, std::uint32_t& w1, std::uint32_t& w2) {
    std::uint32_t k0 = 0, k1 = 0, k2 = 0;
    for (std::uint64_t set = OccupiedSquares(p); set != 0; set &= set - 1) {
        const int s = LowestSquare(set);
        const int i = PieceSquareIndex(p.board[s], s);
        k0 ^= ZobristPiece[0][i];
        k1 ^= ZobristPiece[1][i];
        k2 ^= ZobristPiece[2][i];
    }
    if (p.sideToMove == 1) {
        k0 ^= ZobristSide[0][2];
        k1 ^= ZobristSide[1][2];
        k2 ^= ZobristSide[2][2];
    }
    k0 ^= ZobristCastle[0][p.castling];
    k1 ^= ZobristCastle[1][p.castling];
    k2 ^= ZobristCastle[2][p.castling];
    if (p.epSquare != 0) {
        k0 ^= ZobristEp[0][p.epSquare];
        k1 ^= ZobristEp[1][p.epSquare];
        k2 ^= ZobristEp[2][p.epSquare];
    }
    w0 = k0;
    w1 = k1;
    w2 = k2;
}

void ResetGameHistory(GameHistoryRecord& h) {
    h.lastIrreversible = 1;
    h.ply = 0;
}

void RecordGamePosition(GameHistoryRecord& h, const Position& p, bool irreversible) {
    if (h.ply + 1 > HistoryGameLimit) {
        // Positions before the last irreversible move can never repeat; if
        // the reversible run alone is too long, keep its later half.
        int start = h.lastIrreversible;
        if (h.ply - start + 1 > HistoryGameLimit / 2) start = h.ply - HistoryGameLimit / 2 + 1;
        if (start < 1) start = 1;
        DropHistoryBelow(h, start);
    }
    ++h.ply;
    if (irreversible) h.lastIrreversible = h.ply;
    ComputeHashKey(p, h.key[0][h.ply], h.key[1][h.ply], h.key[2][h.ply]);
    h.rootIndex = h.ply;
}

KeyWords KeyAfterMove(const KeyWords& before, const Position& p, Move m, UndoInfo u) {
    KeyWords key = before;
    const PieceChanges c = ChangesOfMove(p, m, u);
    const int oldCastling = static_cast<int>(u >> 24), oldEp = static_cast<int>((u >> 16) & 0xFF);
    for (int k = 0; k < 3; ++k) {
        for (int i = 0; i < c.removedCount; ++i) key.w[k] ^= ZobristPiece[k][c.removed[i]];
        for (int i = 0; i < c.addedCount; ++i) key.w[k] ^= ZobristPiece[k][c.added[i]];
        key.w[k] ^= ZobristSide[k][2];
        key.w[k] ^= ZobristCastle[k][oldCastling] ^ ZobristCastle[k][p.castling];
        if (oldEp != 0) key.w[k] ^= ZobristEp[k][oldEp];
        if (p.epSquare != 0) key.w[k] ^= ZobristEp[k][p.epSquare];
    }
    return key;
}

KeyWords KeyAfterNullMove(const KeyWords& before, int oldEp) {
    KeyWords key = before;
    for (int k = 0; k < 3; ++k) {
        key.w[k] ^= ZobristSide[k][2];
        if (oldEp != 0) key.w[k] ^= ZobristEp[k][oldEp];
    }
    return key;
}

bool PositionIsConsistent(const Position& p) {
    for (int s = 0; s < 128; ++s)
        if (!OnBoard(s) && p.board[s] != 0) return false;
    if (p.sideToMove != 1 && p.sideToMove != -1) return false;
    if (p.castling > 15 || (p.castling & ~RightsFromPlacement(p)) != 0) return false;
    // 0 can mean none because a1 is never an en-passant square; with White to move the rank index
    // must be 5, as in 0x54 for e6.
    if (p.epSquare != 0 && (!OnBoard(p.epSquare) || (p.epSquare >> 4) != (p.sideToMove == 1 ? 5 : 2))) return false;
    if (!OnBoard(p.whiteKing) || !OnBoard(p.blackKing)) return false;
    int whiteKings = 0, blackKings = 0;
    for (int s = 0; s < 128; ++s) {
        whiteKings += p.board[s] == WhiteKing;
        blackKings += p.board[s] == BlackKing;
    }
    // With no king or several, the king square need only be on the board.
    if (whiteKings == 1 && p.board[p.whiteKing] != WhiteKing) return false;
    if (blackKings == 1 && p.board[p.blackKing] != BlackKing) return false;
    return true;
}

void ReadFEN(Position& p, std::string_view fen) {
    std::memset(p.board, 0, sizeof p.board);
    p.castling = 15;
    p.epSquare = 0;
    p.sideToMove = 1;
    p.whiteKing = 0;
    p.blackKing = 0;

    // Placement: ranks from 8 down, files from 1; the eighth file of rank 1
    // ends it, and so does the end of the text. A letter beyond the eighth
    // file writes nothing.
    int rank = 8, file = 1;
    std::size_t pos = 0;
    while (rank > 0 && !(rank == 1 && file >= 9) && pos < fen.size()) {
        char c = fen[pos++];
        if (c >= '0' && c <= '9') {
            if (file < 100) file += c - '0';
        } else if (c == '/') {
            --rank;
            file = 1;
        } else if (int piece = PieceOfLetter(c); piece != 0) {
            if (file <= 8) {
                Square s = MakeSquare(file - 1, rank - 1);
                p.board[s] = static_cast<std::int8_t>(piece);
                if (piece == WhiteKing) p.whiteKing = s;
                if (piece == BlackKing) p.blackKing = s;
            }
            if (file < 100) ++file;
        }
    }

    // Side to move: skip the character behind the placement, then spaces.
    if (pos < fen.size()) ++pos;
    while (pos < fen.size() && fen[pos] == ' ') ++pos;
    std::string_view sideField = NextField(fen, pos);
    if (!sideField.empty() && (sideField[0] == 'b' || sideField[0] == 'B')) p.sideToMove = -1;

    // A castling field grants only what it names and what the placement
    // allows; without one (or with the move list right behind the side),
    // the placement alone decides.
    int rights = RightsFromPlacement(p);
    std::size_t fieldPos = pos;
    std::string_view castlingField = NextField(fen, fieldPos);
    if (!castlingField.empty() && castlingField != "moves") {
        rights &= RightsFromField(castlingField);
        p.epSquare = static_cast<std::uint8_t>(EpSquareFromField(p, NextField(fen, fieldPos)));
    }
    p.castling = static_cast<std::uint8_t>(rights);
}
