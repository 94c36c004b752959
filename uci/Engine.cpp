// SPDX-License-Identifier: GPL-3.0-or-later
#include "uci/Engine.h"

#include "board/Board.h"
#include "board/Fen.h"
#include "board/Keys.h"
#include "board/MakeMove.h"
#include "board/MoveGen.h"
#include "board/MoveText.h"
#include "board/Perft.h"
#include "eval/Evaluation.h"
#include "platform/ReadWrite.h"
#include "uci/OptionLine.h"
#include "uci/Version.h"

namespace {

bool StartsWith(std::string_view line, std::string_view prefix) { return line.substr(0, prefix.size()) == prefix; }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Decimal digits from pos on, after spaces; stops at the first other
// character. Saturates instead of overflowing.
std::uint64_t ReadNumber(std::string_view text, std::size_t pos) {
    while (pos < text.size() && text[pos] == ' ') ++pos;
    std::uint64_t value = 0;
    while (pos < text.size() && IsDigit(text[pos])) {
        value = value * 10 + static_cast<std::uint64_t>(text[pos] - '0');
        if (value > 0xFFFFFFFFull) value = 0xFFFFFFFFull;
        ++pos;
    }
    return value;
}

// The go tokens after which the book stays shut: the interface wants a
// search of its own kind, or the move it expects from the opponent is
// already on the board.
bool WantsSearch(std::string_view line) {
    for (std::string_view token : {"infinite", "mate", "ponder", "searchmoves"})
        if (line.find(token) != std::string_view::npos) return true;
    return false;
}

}  // namespace

std::string_view TrimLine(std::string_view line) {
    while (!line.empty() && static_cast<unsigned char>(line.front()) <= 32) line.remove_prefix(1);
    while (!line.empty() && static_cast<unsigned char>(line.back()) <= 32) line.remove_suffix(1);
    return line;
}

Engine::Engine(std::uint32_t seed) {
    ready_ = search_.AllocateTable(TransTableSizeForMegabytes(options_.hashMegabytes));
    RandomSeed = seed;
    InitZobrist();
    // The fixed tables of the evaluation and of the move rules.
    BuildPieceSquareTables();
    InitTables();
    SetUpStart();
}

void Engine::SetUpStart() {
    position_ = StartPosition();
    position_.kingTakesRook = options_.chess960 ? 1 : 0;
    ResetGameHistory(history_);
}

void Engine::WriteIdentification() const {
    WriteLine("id name " + EngineName());
    WriteLine("id author Quorvane");
    for (const OptionEntry& entry : OptionTable()) WriteLine(OptionLineText(entry));
    WriteLine("uciok");
}

bool Engine::SetOption(std::string_view line) {
    OptionLine option;
    OptionEntry entry;
    if (!ReadOptionLine(line, option) || !FindOption(option.name, entry)) return false;
    if (!StoreOptionValue(entry, option.hasValue, option.value, options_)) return true;
    switch (entry.effect) {
        case OptionEffect::None: break;
        case OptionEffect::ResizeHash: ResizeHash(); break;
        case OptionEffect::ApplyThreads: ApplyThreads(); break;
        case OptionEffect::ClearHash: ClearHash(); break;
        case OptionEffect::LoadBook: LoadBookFile(); break;
        case OptionEffect::StrengthChanged: oneThreadNoticeWritten_ = false; break;
        case OptionEffect::VariantChanged:
            position_.kingTakesRook = options_.chess960 ? 1 : 0;
            bookNoticeWritten_ = false;
            break;
        case OptionEffect::LoadTablebases: LoadTablebases(); break;
        case OptionEffect::ResizeTablebaseCache: ResizeTablebaseCache(option.value); break;
    }
    return true;
}

void Engine::ResizeHash() {
    // Without the memory the engine keeps its previous table, cleared, and
    // says so in the only way the protocol allows.
    const int wanted = options_.hashMegabytes;
    if (search_.AllocateTable(TransTableSizeForMegabytes(wanted))) return;
    options_.hashMegabytes = MegabytesOfTransTable(search_.Table().Size());
    WriteLine("info string Hash " + std::to_string(wanted) + " MB not available, keeping " +
              std::to_string(options_.hashMegabytes) + " MB");
}

void Engine::ApplyThreads() {
    const int wanted = options_.threads;
    options_.threads = search_.SetThreads(wanted);
    if (options_.threads < wanted)
        WriteLine("info string Threads " + std::to_string(wanted) + " not available, using " +
                  std::to_string(options_.threads));
    oneThreadNoticeWritten_ = false;
}

void Engine::LoadBookFile() {
    book_ = {};
    if (options_.bookFile.empty()) return;
    const std::string problem = LoadBook(book_, options_.bookFile);
    if (!problem.empty()) WriteLine("info string Book File " + options_.bookFile + " not loaded: " + problem);
}

void Engine::LoadTablebases() {
    for (const std::string& text : search_.EndgameTables().Load(options_.gaviotaTbPath, options_.gaviotaTbCache))
        WriteLine("info string " + text);
}

void Engine::ResizeTablebaseCache(std::string_view value) {
    std::int64_t given = 0;
    ReadSpinValue(value, -(std::int64_t{1} << 62), std::int64_t{1} << 62, given);
    if (given != options_.gaviotaTbCache)
        WriteLine("info string GaviotaTbCache " + std::string(value) + " is out of range (" +
                  std::to_string(MinTablebaseCache) + " to " + std::to_string(MaxTablebaseCache) + " MB): using " +
                  std::to_string(options_.gaviotaTbCache));
    search_.EndgameTables().SetCacheMegabytes(options_.gaviotaTbCache);
}

bool Engine::AnswerFromBook(std::string_view line) {
    if (!options_.ownBook || book_.entries.empty() || WantsSearch(line)) return false;
    if (options_.chess960) {
        // The book's keys and moves are those of standard chess.
        if (!bookNoticeWritten_)
            WriteLine("info string the book is not used in Chess960: its keys are for standard chess");
        bookNoticeWritten_ = true;
        return false;
    }
    BookMoveList list;
    ListBookMoves(book_, position_, list);
    if (list.count == 0) return false;
    const BookMove choice = ChooseBookMove(list, options_.bookBestMove);
    const std::string text = MoveToText(position_, choice.move);
    WriteLine("info string book move " + text + " weight " + std::to_string(choice.weight));
    // No ponder move: the interface would ponder on it with "go ponder",
    // which the book leaves to the search, and so leave the book early.
    WriteLine("bestmove " + text);
    return true;
}

void Engine::PlayMoveList(std::string_view line, std::size_t pos) {
    std::size_t start = pos;
    for (; pos <= line.size(); ++pos) {
        if (pos == line.size() || line[pos] == ' ' || line[pos] == '.') {
            if (pos > start) ApplyMoveText(line.substr(start, pos - start));
            start = pos + 1;
        }
    }
}

void Engine::GoCommand(std::string_view line) {
    // "go perft N" counts the move tree; every other go line searches.
    std::size_t pos = 2;
    while (pos < line.size() && line[pos] == ' ') ++pos;
    if (line.substr(pos, 5) == "perft" && (pos + 5 == line.size() || line[pos + 5] == ' ')) {
        std::uint64_t depth = ReadNumber(line, pos + 5);
        if (depth >= 1) PerftCommand(static_cast<int>(depth > 20 ? 20 : depth));
        return;
    }
    if (AnswerFromBook(line)) return;
    Go(line);
}

void Engine::ApplyMoveText(std::string_view text) {
    if (text.size() != 4 && text.size() != 5) return;
    for (std::size_t i = 0; i < 4; i += 2)
        if (text[i] < 'a' || text[i] > 'h' || text[i + 1] < '1' || text[i + 1] > '8') return;
    const int from = (text[0] - 'a') + (text[1] - '1') * 16;
    const int to = (text[2] - 'a') + (text[3] - '1') * 16;
    Position& p = position_;
    // Only a move the generator offers here is played. Any other from-to
    // pair would leave a record that taking moves back cannot restore: the
    // other side's piece moved, or a pawn that jumps two ranks sideways and
    // leaves an en-passant square whose pawn stands elsewhere.
    Move move = MakeMoveWord(from, to);
    MoveList list;
    GenerateMoves(p, list);
    bool offered = false;
    for (int i = 1; i <= list.count && !offered; ++i) offered = list.moves[i] == move;
    // Castling may come as the king taking its own rook (always in a
    // Chess960 position, and with UCI_Chess960 on in any), or in a Chess960
    // position as the king's move to its target where no other move has
    // that text.
    for (int i = 1; i <= list.count && !offered && (p.castling & 15) != 0; ++i) {
        const Move m = list.moves[i];
        const int rook = CastlingRookSquare(p, m);
        if (rook < 0 || FromSquare(m) != from) continue;
        const bool chess960 = CastlingRightOfMove(m) != 0;
        offered = (rook == to && (chess960 || p.kingTakesRook != 0)) || (chess960 && ToSquare(m) == to);
        if (offered) move = m;
    }
    if (!offered) return;
    UndoInfo u;
    MakeMove(p, move, u);
    // The promotion letter names the new piece in the mover's colour. It
    // counts only for a pawn reaching the last rank: on any other move it
    // would leave a piece that the record of the move does not know (a king
    // square without its king, an en-passant pawn that is a knight).
    const bool promotion = IsPromotion(UndoMoved(u), to);
    if (text.size() == 5 && promotion) {
        int piece = 0;
        switch (text[4]) {
            case 'Q':
            case 'q': piece = 5; break;
            case 'R':
            case 'r': piece = 4; break;
            case 'B':
            case 'b': piece = 3; break;
            case 'N':
            case 'n': piece = 2; break;
            default: break;
        }
        if (piece != 0) p.board[to] = static_cast<std::int8_t>(p.sideToMove == -1 ? piece : -piece);
    }
    const int moved = UndoMoved(u);
    RecordGamePosition(history_, p, moved == WhitePawn || moved == BlackPawn || UndoCaptured(u) != 0);
}

void Engine::PositionCommand(std::string_view line) {
    if (StartsWith(line, "position fen")) {
        SetUpStart();
        const std::string_view fen = line.size() > 13 ? line.substr(13) : std::string_view{};
        ReadFEN(position_, fen);
        history_.firstClock = ReadHalfmoveClock(fen);
        RecordGamePosition(history_, position_, false);
        for (std::size_t i = 14; i + 5 < line.size(); ++i) {
            if (line.substr(i, 5) == "moves") {
                PlayMoveList(line, i + 6);
                break;
            }
        }
    } else if (StartsWith(line, "position startpos moves")) {
        SetUpStart();
        RecordGamePosition(history_, position_, false);
        PlayMoveList(line, 23);
    } else if (StartsWith(line, "position startpos")) {
        SetUpStart();
    }
}

void Engine::PerftCommand(int depth) {
    Position& p = position_;
    MoveList list;
    GenerateMoves(p, list);
    std::uint64_t total = 0;
    for (int i = 1; i <= list.count; ++i) {
        Move m = list.moves[i];
        std::string text = MoveToText(p, m);
        UndoInfo u;
        bool illegal = MakeMove(p, m, u);
        if (!illegal) {
            std::uint64_t count = Perft(p, depth - 1);
            total += count;
            UnmakeMove(p, m, u);
            WriteLine(text + ": " + std::to_string(count));
        } else {
            UnmakeMove(p, m, u);
        }
    }
    WriteLine("");
    WriteLine("Nodes searched: " + std::to_string(total));
}

void Engine::EvalCommand() {
    // The static score of the current position, for users and testers.
    const bool endgame = IsEndgame(position_);
    WriteLine("info string eval " + std::to_string(Evaluate(position_, endgame, search_.MainThread().eval)) +
              (endgame ? " endgame" : " middlegame"));
}
