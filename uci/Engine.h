// SPDX-License-Identifier: GPL-3.0-or-later
// The engine session: the game, the options, the book and the search
// service, and the commands of the protocol as its procedures.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "board/BoardUnit.h"
#include "board/GameHistory.h"
#include "book/Book.h"
#include "search/SearchListener.h"
#include "search/SearchService.h"
#include "uci/HeldLines.h"
#include "uci/Options.h"

// Runs the engine with the process's arguments and returns the exit status.
int RunEngine(int argc, char** argv);

// Leading and trailing bytes of value 32 or less removed.
std::string_view TrimLine(std::string_view line);

// One session of the protocol. It is large (the game history, the search
// threads' records), so it lives on the heap. Two sessions in one process
// run one after the other as two processes would, started with the same
// seed: the keys are drawn again when a session is made.
class Engine final : public SearchListener {
public:
    // Keys drawn from seed, the fixed tables, a table of the default size,
    // one search thread, the start position and the default options.
    explicit Engine(std::uint32_t seed);

    // Whether the session has its table (the memory could be had).
    bool Ready() const { return ready_; }

    // Acts on one trimmed command line. Returns false on "quit".
    bool Execute(std::string_view line);

    // Reads and acts on lines until "quit" or the end of input: first the
    // lines that came during a search, then the input.
    void CommandLoop();

    // The answer to "uci": identification, the options, "uciok".
    void WriteIdentification() const;

    // Acts on a setoption line and returns true when it names an option of
    // the table (in any letter case); false for any other line. A value the
    // option cannot take leaves it as it was.
    bool SetOption(std::string_view line);

    // The three forms of the position command.
    void PositionCommand(std::string_view line);

    // Plays a move given in coordinate text on the current position and
    // records the new position in the game's history. A token that is not
    // two squares with an optional fifth letter, or whose from-square holds
    // no piece of the side to move, is ignored; legality is not tested.
    void ApplyMoveText(std::string_view text);

    // "go perft N": the legal root moves with their counts, then the total.
    void PerftCommand(int depth);

    // Sets up the search from a go line, with the node cap of the strength
    // options, and runs it on the current position to its bestmove line;
    // returns the best move (0 for none). A search with UCI_LimitStrength
    // set runs on the main thread alone and writes at least one scored line.
    // A quiet session (the bench's) writes nothing and reads no input.
    Move Go(std::string_view line);

    // What the options' changes do (the option table calls these once the
    // new value is stored).
    void ResizeHash();
    void ApplyThreads();
    void ClearHash() { search_.ClearTable(); }
    void LoadBookFile();
    void StrengthChanged() { oneThreadNoticeWritten_ = false; }

    // A quiet session reports nothing and reads no input during a search.
    void SetQuiet(bool quiet) { quiet_ = quiet; }

    const Position& CurrentPosition() const { return position_; }
    const GameHistoryRecord& History() const { return history_; }
    EngineOptions& Options() { return options_; }
    SearchService& Search() { return search_; }
    const SearchService& Search() const { return search_; }

    // SearchListener: the lines that report a search, and the input it reads.
    void CurrentMove(const SearchThread& t, int depth, Move move, int number) override;
    void BestLine(const SearchThread& t, int depth, const RootMove& best) override;
    void Lines(const SearchThread& t, int count) override;
    void Progress(const SearchThread& t) override;
    bool ReadInput() override;

private:
    // A "go" line: perft, the book's answer, or a search.
    void HandleGo(std::string_view line);
    // The start position with the tables of a new game.
    void SetUpStart();
    // Plays the move list that starts at pos: spaces and full stops separate.
    void PlayMoveList(std::string_view line, std::size_t pos);
    // When OwnBook is on and the book has a legal move for the current
    // position, at a go that asks for no infinite, mate, ponder or
    // searchmoves search: writes "info string book move M weight W" and
    // "bestmove M" and returns true.
    bool AnswerFromBook(std::string_view line);

    Position position_;
    // Zeroed with the engine: "position startpos" leaves the root index as
    // it is, so the first search of a new engine reads the zero given here.
    GameHistoryRecord history_{};
    EngineOptions options_;
    OpeningBook book_;
    SearchService search_;
    HeldLines held_;
    bool ready_ = false;
    bool quiet_ = false;

    // The line being read during a search, kept so that its room is reused.
    std::string inputLine_;
    // What the current search has written: a scored line, the notice that
    // lines were dropped.
    bool linesWritten_ = false;
    bool dropNoticeWritten_ = false;
    // Whether a limited search has said that it searches on one thread since
    // Threads or UCI_LimitStrength was last set.
    bool oneThreadNoticeWritten_ = false;
};
