// SPDX-License-Identifier: GPL-3.0-or-later
// The book options and the book's answer to a go command.
#pragma once

#include <string_view>

#include "board/BoardUnit.h"

// The option lines of OwnBook, Book File and Book Best Move.
void WriteBookOptions();

// Acts on a setoption line that names one of the book options and returns
// true; returns false for any other line. A Book File value is read and
// checked at once: a file that is no book gives one "info string" line and
// leaves the engine without a book.
bool BookOptionCommand(std::string_view line);

// At a go line for p: when OwnBook is on, a book is loaded, the line asks
// for no infinite, mate, ponder or searchmoves search, and the book has a
// legal move for p, writes "info string book move M weight W" and
// "bestmove M" and returns true. Otherwise writes nothing and returns false.
bool AnswerFromBook(std::string_view line, const Position& p);
