#include "uci/BookCommands.h"

#include <string>

#include "board/GenMove.h"
#include "book/Book.h"
#include "platform/ReadWrite.h"

namespace {

bool OwnBook = false;
bool BookBestMove = false;
OpeningBook Book;

bool IsBlank(char c) { return static_cast<unsigned char>(c) <= 32; }

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameLetters(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i])) return false;
    return true;
}

// The next word of text from pos on, pos moved behind it; "" at the end.
std::string_view NextWord(std::string_view text, std::size_t& pos) {
    while (pos < text.size() && IsBlank(text[pos])) ++pos;
    const std::size_t start = pos;
    while (pos < text.size() && !IsBlank(text[pos])) ++pos;
    return text.substr(start, pos - start);
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

// "setoption name N [value V]": the words of N joined by single spaces,
// and V, which is everything behind "value" up to the end of the line
// (a file name may hold spaces).
struct OptionLine {
    std::string name;
    std::string_view value;
    bool hasValue;
};

bool ReadOptionLine(std::string_view line, OptionLine& option) {
    std::size_t pos = 0;
    if (NextWord(line, pos) != "setoption" || NextWord(line, pos) != "name") return false;
    option = {{}, {}, false};
    for (std::string_view word = NextWord(line, pos); !word.empty(); word = NextWord(line, pos)) {
        if (word == "value") {
            option.value = Trim(line.substr(pos));
            option.hasValue = true;
            break;
        }
        if (!option.name.empty()) option.name += ' ';
        option.name += word;
    }
    return true;
}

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
