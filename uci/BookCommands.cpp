// SPDX-License-Identifier: GPL-3.0-or-later
#include "uci/BookCommands.h"

#include <string>

#include "board/GenMove.h"
#include "book/Book.h"
#include "platform/ReadWrite.h"
#include "uci/OptionLine.h"

namespace {

bool OwnBook = false;
bool BookBestMove = false;
OpeningBook Book;

// A check option's value; anything but true or false leaves it as it was.
void SetCheck(bool& flag, const OptionLine& option) {
    if (!option.hasValue) return;
    if (SameLetters(option.value, "true")) flag = true;
    if (SameLetters(option.value, "false")) flag = false;
}

void SetBookFile(std::string_view value) {
    if (value.empty() || value == "<empty>") {
        Book = {};
        return;
    }
    const std::string path(value);
    const std::string problem = LoadBook(Book, path);
    if (!problem.empty()) WriteLine("info string Book File " + path + " not loaded: " + problem);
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

void WriteBookOptions() {
    WriteLine("option name OwnBook type check default false");
    WriteLine("option name Book File type string default <empty>");
    WriteLine("option name Book Best Move type check default false");
}

bool BookOptionCommand(std::string_view line) {
    OptionLine option;
    if (!ReadOptionLine(line, option)) return false;
    if (SameLetters(option.name, "OwnBook")) {
        SetCheck(OwnBook, option);
    } else if (SameLetters(option.name, "Book Best Move")) {
        SetCheck(BookBestMove, option);
    } else if (SameLetters(option.name, "Book File")) {
        SetBookFile(option.value);
    } else {
        return false;
    }
    return true;
}

bool AnswerFromBook(std::string_view line, const Position& p) {
    if (!OwnBook || Book.entries.empty() || WantsSearch(line)) return false;
    BookMoveList list;
    ListBookMoves(Book, p, list);
    if (list.count == 0) return false;
    const BookMove choice = ChooseBookMove(list, BookBestMove);
    const std::string text = MoveToText(p, choice.move);
    WriteLine("info string book move " + text + " weight " + std::to_string(choice.weight));
    // No ponder move: the interface would ponder on it with "go ponder",
    // which the book leaves to the search, and so leave the book early.
    WriteLine("bestmove " + text);
    return true;
}
