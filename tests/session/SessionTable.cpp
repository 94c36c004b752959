// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/session/SessionTable.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "tests/BenchSignature.h"

namespace session {

namespace {

// A text shorter than the prefix compares unequal, since substr stops at the end of the text.
bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// Strips blanks at both ends, including the CR that a CR LF file leaves before each LF; a text of
// blanks alone gives "". The casts matter because isspace is undefined for negative char values.
std::string Trim(std::string_view text) {
    std::size_t begin = 0, end = text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
    return std::string(text.substr(begin, end - begin));
}

// The first word and the rest after one blank.
std::pair<std::string, std::string> Split(const std::string& text) {
    // Just the first blank is consumed, so "a  b" gives "a" and " b". A text without a blank
    // leaves the second part empty, which the callers test for.
    const std::size_t blank = text.find(' ');
    if (blank == std::string::npos) return {text, ""};
    return {text.substr(0, blank), text.substr(blank + 1)};
}

// Runs of white space count as one separator, so no word is empty, unlike the cells of Columns.
std::vector<std::string> Words(const std::string& text) {
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

// Empty cells are kept: "Deep | | 6" gives "Deep", "" and "6". There is at least one entry even
// for an empty text, so Read may look at values[0] without a check.
std::vector<std::string> Columns(const std::string& text) {
    std::vector<std::string> columns;
    std::size_t start = 0;
    for (;;) {
        const std::size_t bar = text.find('|', start);
        columns.push_back(Trim(text.substr(start, bar == std::string::npos ? std::string::npos : bar - start)));
        if (bar == std::string::npos) return columns;
        start = bar + 1;
    }
}

// Stricter than IsIdentifier in that it refuses the underscore. finishCase joins a case's name and
// a row's name with one, so the joined name can be taken apart in one way only.
bool IsName(const std::string& name) {
    if (name.empty() || !std::isalpha(static_cast<unsigned char>(name[0]))) return false;
    return std::all_of(name.begin(), name.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
}

// The form of pattern, text, column and kept names. Substitute uses it too, to tell a {NAME} from
// braces that belong to a regex.
bool IsIdentifier(std::string_view name) {
    if (name.empty() || !(std::isalpha(static_cast<unsigned char>(name[0])) || name[0] == '_')) return false;
    return std::all_of(name.begin(), name.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
}

// Digits only, so a sign is refused and the callers can use -1 for "missing". Twelve digits at
// most keep stoll from overflowing. On failure value is left as it was.
bool ReadNumber(const std::string& text, long long& value) {
    if (text.empty() || text.size() > 12) return false;
    if (!std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) return false;
    value = std::stoll(text);
    return true;
}

// "A..B", "A..", "..B" or "A" (then A..A); a missing end is -1.
bool ReadRange(const std::string& text, long long& low, long long& high, bool single) {
    // With single false a plain number is refused. "3..5" gives 3 and 5, "3.." gives 3 and -1,
    // "..5" gives -1 and 5.
    const std::size_t dots = text.find("..");
    if (dots == std::string::npos) {
        if (!single || !ReadNumber(text, low)) return false;
        high = low;
        return true;
    }
    const std::string a = text.substr(0, dots), b = text.substr(dots + 2);
    low = high = -1;
    if (!a.empty() && !ReadNumber(a, low)) return false;
    if (!b.empty() && !ReadNumber(b, high)) return false;
    // Refuses ".." alone and a range that runs backwards, such as "5..3"; with one end missing
    // there is no order to check.
    return !(a.empty() && b.empty()) && (low < 0 || high < 0 || low <= high);
}

// "TEXT within MS" or "TEXT for MS": the text and the number, or the whole
// text and fallback.
std::pair<std::string, long long> WithTime(const std::string& arg, const std::string& word, long long fallback) {
    // The last marker counts, so the text may hold the word itself: "a within b within 500" gives
    // "a within b" and 500. When no number follows the last marker, the whole argument is the text
    // and the fallback applies.
    const std::string marker = " " + word + " ";
    const std::size_t at = arg.rfind(marker);
    long long ms = 0;
    if (at != std::string::npos && ReadNumber(arg.substr(at + marker.size()), ms)) return {arg.substr(0, at), ms};
    return {arg, fallback};
}

// Words that shape a case, such as where, with, repeat and end, are handled in Reader::Read and
// are not listed. A step added here also needs a branch in Run::Take, and a place in Checks if it
// judges the engine.
const std::set<std::string> Ops = {
    "start", "send", "write", "trickle", "close", "pause", "line",        "lines",      "match", "until",
    "quiet", "all",  "any",   "none",    "count", "last",  "before-last", "last-score", "legal", "keep",
    "same",  "eof",  "exit",  "stderr",  "clock", "took",  "prompt",      "file",
};

// Steps that check what the engine does; a case needs at least one.
const std::set<std::string> Checks = {"line", "lines", "match",  "until",       "quiet",      "all",   "any",
                                      "none", "count", "last",   "before-last", "last-score", "legal", "same",
                                      "eof",  "exit",  "stderr", "took",        "prompt"};

// The names allowed in a skip line and in a step's [..] list; Run::TakenHere compares the latter
// with Driver::Platform().
const std::set<std::string> Platforms = {"posix", "windows", "wasm"};

// Looks into the bodies of repeats as well. A check limited to some platforms counts like any
// other.
bool HasCheck(const std::vector<Step>& steps) {
    for (const Step& s : steps)
        if (Checks.count(s.op) > 0 || HasCheck(s.body)) return true;
    return false;
}

// Turns the text of a table into cases. Mistakes are collected with their line numbers instead of
// ending the reading, so one pass reports as many as it can; the table is of use only when errors
// is empty.
struct Reader {
    Table table;
    std::string path;
    int lineNumber = 0;

    // Uses lineNumber as it stands, so Read must set it before it calls anything that may report.
    void Error(const std::string& what) {
        table.errors.push_back(path + ":" + std::to_string(lineNumber) + ": " + what);
    }

    // The step's own checks of its argument.
    void CheckStep(const Step& s) {
        // The numbers read here are thrown away; what counts is that they can be read. Run parses
        // the same arguments again and ignores the results of ReadRange or calls stoi and stoll
        // directly, so a form let through here must be one it can handle.
        long long a = 0, b = 0;
        if (Ops.count(s.op) == 0) return Error("no step \"" + s.op + "\"");
        if (s.op == "pause" && !ReadRange(s.arg, a, b, true)) Error("pause takes MS or A..B");
        // A bare number is refused: took compares a measured time with bounds, and "100" would ask
        // for exactly 100 ms.
        if (s.op == "took" && !ReadRange(s.arg, a, b, false)) Error("took takes A..B, A.. or ..B");
        if (s.op == "count") {
            const auto [range, regex] = Split(s.arg);
            if (!ReadRange(range, a, b, true) || regex.empty()) Error("count takes N, N.. or N..M and a regex");
        }
        if ((s.op == "prompt" || s.op == "trickle") && !ReadNumber(Split(s.arg).first, a))
            Error(s.op + " takes a number of milliseconds");
        if (s.op == "exit") {
            const auto [status, ms] = WithTime(s.arg, "within", 10000);
            if (!ReadNumber(status, a)) Error("exit takes a status");
        }
        if (s.op == "until" && Trim(WithTime(s.arg, "within", 20000).first).empty()) Error("until takes a prefix");
        // "for MS" is compulsory here: the fallback of -1 cannot come from ReadNumber, so a
        // negative result means that the time is missing.
        if (s.op == "quiet" && WithTime(s.arg, "for", -1).second < 0) Error("quiet takes a prefix and \"for MS\"");
        // Looked up while the step is read, so a text block has to stand above the lines step that
        // names it.
        if (s.op == "lines" && table.texts.count(s.arg) == 0) Error("no text \"" + s.arg + "\"");
        if ((s.op == "keep" || s.op == "same") && !IsIdentifier(s.arg)) Error(s.op + " takes a name");
        if (s.op == "file" && s.arg.find(" | ") == std::string::npos) Error("file takes PATH | BYTES");
        if ((s.op == "match" || s.op == "all" || s.op == "any" || s.op == "none" || s.op == "last-score" ||
             s.op == "stderr") &&
            s.arg.empty())
            Error(s.op + " takes a regex");
    }

    // All lines are loaded first because a text block moves the index on through its own lines. A
    // case is gathered in current and the variables beside it, and goes into the table when
    // finishCase runs.
    void Read(std::istream& in) {
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);

        Case current;
        bool inCase = false;
        std::vector<std::string> columns;
        std::vector<std::pair<int, std::vector<std::string>>> rows;
        // Holds pointers into current.steps and into a step's body. They stay valid because only
        // the innermost list grows while it is open, so the step that holds an open body is not
        // moved.
        std::vector<std::vector<Step>*> open;  // the step lists being filled, innermost last
        // Names after rows have been joined on, over the whole table.
        std::set<std::string> names;

        // Closes the running case: once it has been checked, it becomes one case, or one for each
        // row if it has a where line. Without a running case it does nothing, so it may be called
        // before each new block.
        auto finishCase = [&] {
            if (!inCase) return;
            // The first entry of open is the case's own list; anything beyond it is a repeat that
            // was not closed.
            if (open.size() > 1) Error("repeat without end in case " + current.name);
            if (!HasCheck(current.steps)) Error("case " + current.name + " checks nothing");
            std::vector<Case> made;
            if (columns.empty()) {
                if (!rows.empty()) Error("case " + current.name + " has rows but no where line");
                made.push_back(current);
            } else {
                if (rows.empty()) Error("case " + current.name + " has a where line but no rows");
                for (const auto& [rowLine, values] : rows) {
                    // Each row gets a full copy of the steps. With "where depth | best" and "with
                    // Deep | 6 | e2e4", case Search becomes Search_Deep with depth = 6 and best =
                    // e2e4.
                    Case c = current;
                    c.name += "_" + values[0];
                    // The row's line stands for the made case, so that cases sharing their steps
                    // can be told apart.
                    c.line = rowLine;
                    // values[0] is the row's name, so column i has its value at i + 1.
                    for (std::size_t i = 0; i < columns.size(); ++i) c.values[columns[i]] = values[i + 1];
                    made.push_back(c);
                }
            }
            for (Case& c : made) {
                if (!names.insert(c.name).second) Error("two cases named " + c.name);
                table.cases.push_back(std::move(c));
            }
            // From here until the next case line a step is reported as outside a case, also after
            // a pattern or text that stands between two cases.
            inCase = false;
            open.clear();
        };

        for (std::size_t i = 0; i < lines.size(); ++i) {
            lineNumber = static_cast<int>(i + 1);
            const std::string text = Trim(lines[i]);
            // Skipped between steps too, but not inside a text block, where blank lines and lines
            // starting with # are content.
            if (text.empty() || text[0] == '#') continue;
            const auto [word, rest] = Split(text);
            if (word == "pattern" || word == "text" || word == "case") finishCase();
            if (word == "pattern") {
                const auto [name, regex] = Split(rest);
                if (!IsIdentifier(name) || regex.empty()) Error("pattern takes a name and a regex");
                // Not compiled here, as it may hold names still to be replaced; Run::Regex reports
                // a bad one when a step uses it. A second pattern of the same name replaces the
                // first.
                table.patterns[name] = regex;
            } else if (word == "text") {
                if (!IsIdentifier(rest)) Error("text takes a name");
                std::vector<std::string>& block = table.texts[rest];
                // Trimmed before the escapes are resolved, so a blank at the edge of a line has to
                // be written \x20. The end marker is compared before that as well: a line with the
                // content "end" can be written \end. lineNumber stays at the block's first line.
                for (++i; i < lines.size() && Trim(lines[i]) != "end"; ++i) block.push_back(Unescape(Trim(lines[i])));
                if (i == lines.size()) Error("text " + rest + " without end");
            } else if (word == "case") {
                if (!IsName(rest)) Error("a case's name is letters and digits");
                current = Case{};
                current.name = rest;
                current.line = lineNumber;
                inCase = true;
                columns.clear();
                rows.clear();
                // current is reused for all cases, so this drops the pointers of the case before
                // and starts again with the list of the new one.
                open = {&current.steps};
            } else if (!inCase) {
                Error("\"" + word + "\" outside a case");
            } else if (word == "where") {
                columns = Columns(rest);
                for (const std::string& c : columns)
                    if (!IsIdentifier(c)) Error("a column's name is a word");
            } else if (word == "with") {
                std::vector<std::string> values = Columns(rest);
                if (!IsName(values[0])) Error("a row's name is letters and digits");
                // A row of the wrong width is reported and not stored, since finishCase reads a
                // value for each column.
                if (values.size() != columns.size() + 1)
                    Error("the row has " + std::to_string(values.size() - 1) + " values for " +
                          std::to_string(columns.size()) + " columns");
                else
                    rows.push_back({lineNumber, values});
            } else if (word == "skip") {
                // Split at the first colon, so the reason may contain others. Platforms are
                // separated by blanks: "skip posix wasm: WHY" skips two.
                const std::size_t colon = rest.find(':');
                if (colon == std::string::npos) {
                    Error("skip takes PLATFORMS: WHY");
                } else {
                    for (const std::string& p : Words(rest.substr(0, colon))) {
                        if (Platforms.count(p) == 0) Error("no platform " + p);
                        current.skipped.push_back(p);
                    }
                    current.skipReason = Trim(rest.substr(colon + 1));
                }
            } else if (word == "limit") {
                long long ms = 0;
                if (!ReadNumber(rest, ms)) Error("limit takes milliseconds");
                current.limitMs = static_cast<int>(ms);
            } else if (word == "seed") {
                long long seed = 0;
                if (!ReadNumber(rest, seed)) Error("seed takes a number");
                current.seed = static_cast<unsigned>(seed);
            } else if (word == "end") {
                // The case's own list at the bottom must stay, because later steps still go into
                // open.back().
                if (open.size() < 2)
                    Error("end without repeat");
                else
                    open.pop_back();
            } else {
                // Whatever is no word of the table's structure is taken as a step, and a misspelt
                // word is reported by CheckStep. "[posix,windows] send stop" gives the platforms
                // posix and windows, op "send" and arg "stop". The prefix works for steps and
                // repeat, not for words such as where or end.
                Step s;
                s.line = lineNumber;
                std::string stepText = text;
                if (stepText[0] == '[') {
                    const std::size_t close = stepText.find(']');
                    if (close == std::string::npos) {
                        Error("a platform list without ]");
                        continue;
                    }
                    std::string list = stepText.substr(1, close - 1);
                    // Commas become blanks, so "[posix,wasm]" and "[posix wasm]" mean the same.
                    std::replace(list.begin(), list.end(), ',', ' ');
                    s.platforms = Words(list);
                    for (const std::string& p : s.platforms)
                        if (Platforms.count(p) == 0) Error("no platform " + p);
                    stepText = Trim(stepText.substr(close + 1));
                }
                std::tie(s.op, s.arg) = Split(stepText);
                if (s.op == "repeat") {
                    long long times = 0;
                    if (!ReadNumber(s.arg, times) || times < 1) Error("repeat takes a count");
                    if (open.size() > 1) Error("a repeat inside a repeat");
                    s.times = static_cast<int>(times);
                    // The step is stored first and filled afterwards through a pointer to the
                    // stored copy's body; a pointer to the body of the local s would dangle and
                    // leave the stored repeat empty.
                    open.back()->push_back(s);
                    open.push_back(&open.back()->back().body);
                    continue;
                }
                CheckStep(s);
                // Stored even when CheckStep complained, so the case is still judged as a whole
                // and gives no misleading "checks nothing".
                open.back()->push_back(s);
            }
        }
        lineNumber = static_cast<int>(lines.size());
        // The last case has no block behind it to close it. Its errors carry the number of the
        // file's last line.
        finishCase();
        if (table.cases.empty()) Error("no cases");
    }
};

}  // namespace

// Compares with the skip line of the whole case; the platforms of single steps are left to
// Run::TakenHere.
bool Case::SkippedOn(const std::string& platform) const {
    return std::find(skipped.begin(), skipped.end(), platform) != skipped.end();
}

// Failure is told through errors, also for a file that cannot be opened, and no exception is
// thrown for a badly formed line. Check errors before running the cases.
Table ReadTable(const std::string& path) {
    Reader reader;
    reader.path = path;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        reader.table.errors.push_back(path + ": cannot be read");
        return reader.table;
    }
    reader.Read(in);
    return reader.table;
}

std::string Unescape(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const char c = text[++i];
        if (c == 'r') {
            out += '\r';
        } else if (c == 'n') {
            out += '\n';
        } else if (c == 't') {
            // \x counts as a byte only with two hex digits behind it: \x41 gives "A", while \x4 at
            // the end of the text gives "x4".
            out += '\t';
        } else if (c == 'x' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
                   std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            out += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

namespace {

// A text for a failure message: control bytes shown as escapes, and cut.
std::string Shown(std::string_view text) {
    // The cut comes after the escaping, so 400 counts the characters shown and not the bytes of
    // the text.
    std::string out;
    for (char c : text) {
        if (c == '\r') {
            out += "\\r";
        } else if (c == '\n') {
            // Without the cast, bytes from 0x80 up would be negative where char is signed, and
            // would be shown as control bytes.
            out += "\\n";
        } else if (static_cast<unsigned char>(c) < 32) {
            char code[8];
            std::snprintf(code, sizeof code, "\\x%02x", static_cast<unsigned char>(c));
            out += code;
        } else {
            out += c;
        }
    }
    return out.size() > 400 ? out.substr(0, 400) + "..." : out;
}

std::string ShownLines(const std::vector<std::string>& lines) {
    // Shows the last 12 lines, the ones nearest to the failure. Of 15 lines it leaves out 3 and
    // says "(3 lines before)".
    std::string out;
    const std::size_t from = lines.size() > 12 ? lines.size() - 12 : 0;
    if (from > 0) out += "\n      (" + std::to_string(from) + " lines before)";
    for (std::size_t i = from; i < lines.size(); ++i) out += "\n      " + Shown(lines[i]);
    return lines.empty() ? " (none)" : out;
}

// Makes a text match itself inside a regex: $& stands for the character found, so "a.b" becomes
// "a\.b".
std::string RegexQuoted(const std::string& text) {
    static const std::regex special(R"([.^$|()\[\]{}*+?\\/])");
    return std::regex_replace(text, special, "\\$&");
}

// Makes two searches comparable. How many progress lines appear depends on the clock, so they are
// dropped, except the one right before the bestmove, which holds the final count. That one loses
// its rate: "info nodes 20000 nps 900000" becomes "info nodes 20000".
std::vector<std::string> WithoutClock(const std::vector<std::string>& lines) {
    static const std::regex progress("^info nodes \\d+ nps \\d+$");
    static const std::regex clockFields(" (nps|time) \\d+");
    std::vector<std::string> kept;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const bool finalNodes = i + 1 < lines.size() && StartsWith(lines[i + 1], "bestmove");
        if (std::regex_match(lines[i], progress) && !finalNodes) continue;
        kept.push_back(std::regex_replace(lines[i], clockFields, ""));
    }
    return kept;
}

// Needs at least one time; Go sees to that. The times come by value, so sorting leaves the
// caller's order alone. The 99th percentile is the element at rank 99 % of n, rounded up: for 200
// times (19800 + 99) / 100 - 1 is index 197, for 40 times it is index 39, the worst. With an even
// count the median is the upper of the middle two.
std::string Percentiles(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    char text[160];
    std::snprintf(text, sizeof text, "median %.1f ms, 99th percentile %.1f ms, worst %.1f ms", times[times.size() / 2],
                  times[std::min(times.size() - 1, (times.size() * 99 + 99) / 100 - 1)], times.back());
    return text;
}

// Carries out one case. Take hands each step to its code, and the steps work together through
// members: until and quiet fill block_, which later steps judge, while sending and until leave the
// time stamps that prompt compares. A step that fails reports it and returns false, which ends the
// case.
class Run {
public:
    Run(const Table& table, const Case& c, Driver& driver) : table_(table), case_(c), driver_(driver) {
        random_ = c.seed;
        tableNames_ = table.patterns;
        // Set after the patterns, so a row's value wins over a pattern of the same name.
        for (const auto& [name, value] : c.values) tableNames_[name] = value;
        driverNames_["bench"] = BenchSignature;
    }

    // The result of RunSteps is not needed, since a failure has gone to the driver already; the
    // times gathered up to then are still noted.
    void Go() {
        driver_.SetTimeLimit(case_.limitMs);
        RunSteps(case_.steps);
        if (!seen_.empty()) {
            std::string note =
                case_.name + ", " + std::to_string(seen_.size()) + " answers: as seen " + Percentiles(seen_);
            // Left out unless each answer has a known share of its own, as the two figures would
            // otherwise describe different sets of answers.
            if (own_.size() == seen_.size()) note += "; the engine's own " + Percentiles(own_);
            if (late_ > 0) note += "; " + std::to_string(late_) + " late, tried again";
            driver_.Note(note);
        }
        if (engine_ != nullptr && !exited_) engine_->WaitExit(0);
    }

private:
    // The table, the case and the driver are held by reference and have to outlive the Run.
    const Table& table_;
    const Case& case_;
    Driver& driver_;
    // Two sets because they are replaced in two rounds, one before and one after the escapes are
    // resolved; see Literal.
    std::map<std::string, std::string> tableNames_, driverNames_;
    std::unique_ptr<Engine> engine_;
    // Set by the exit step. It keeps Go and StartEngine from waiting a second time and makes
    // NeedEngine refuse further input.
    bool exited_ = false;
    const session::Step* step_ = nullptr;
    std::string iteration_;
    bool failed_ = false;
    // The lines of the latest until or quiet, including the line that ended it. The steps line,
    // lines and match read past it without changing it.
    std::vector<std::string> block_;
    std::map<std::string, std::vector<std::string>> kept_;
    unsigned random_;
    // Milliseconds of the driver's clock, and the matching readings of QueuedMs. A negative
    // reading means unknown, which is also the state before the first one.
    double clock_ = 0, sentAt_ = 0, sentQueued_ = -1, answeredAt_ = 0, answeredQueued_ = -1;
    // How Prompt and RunSteps agree on a second try: Prompt sets lateThisTry_, and RunSteps
    // answers by running the body again with secondTry_ set.
    bool inRepeat_ = false, secondTry_ = false, lateThisTry_ = false;
    std::vector<double> seen_, own_;
    int late_ = 0;

    // Returns false in any case, so a step can end with "return Fail(...)". failed_ lets the
    // callers of NextLine see that a failure has been reported already.
    bool Fail(const std::string& what) {
        std::string where = "line " + std::to_string(step_ != nullptr ? step_->line : case_.line);
        if (step_ != nullptr) where += " (" + step_->op + (step_->arg.empty() ? "" : " " + Shown(step_->arg)) + ")";
        driver_.Fail(where + iteration_ + ": " + what);
        failed_ = true;
        return false;
    }

    // {NAME} replaced: the table's names first (patterns, the row's values),
    // then, after escapes, the driver's, quoted in a regex.
    bool Substitute(const std::string& text, const std::map<std::string, std::string>& names, bool last, bool regex,
                    std::string& out, int depth = 0) {
        // With last false an unknown name stays in the text for the next round; with last true it
        // is a failure.
        out.clear();
        for (std::size_t i = 0; i < text.size(); ++i) {
            const std::size_t close = text[i] == '{' ? text.find('}', i) : std::string::npos;
            const std::string name = close == std::string::npos ? "" : text.substr(i + 1, close - i - 1);
            // Only the brace is copied here, so the search goes on right behind it. A regex count
            // such as {2,3} passes unchanged, and in "{2,{n}}" the inner name is still found: with
            // n = 5 the result is "{2,5}".
            if (!IsIdentifier(name)) {
                out += text[i];
                continue;
            }
            const auto found = names.find(name);
            if (found == names.end()) {
                if (last) return Fail("no name {" + name + "}");
                out += text.substr(i, close - i + 1);
            } else if (last) {
                out += regex ? RegexQuoted(found->second) : found->second;
            } else {
                // A table name may use others, so its value is replaced in turn. The depth ends a
                // circle such as a = "{b}", b = "{a}", which would otherwise recurse without end.
                if (depth > 20) return Fail("the names in {" + name + "} go round in a circle");
                std::string inner;
                if (!Substitute(found->second, names, false, regex, inner, depth + 1)) return false;
                out += inner;
            }
            i = close;
        }
        return true;
    }

    // The order matters: the driver's values come in after Unescape, so a backslash in one of
    // them, as in a directory's path, is not read as an escape.
    bool Literal(const std::string& text, std::string& out) {
        std::string first;
        return Substitute(text, tableNames_, false, false, first) &&
               Substitute(Unescape(first), driverNames_, true, false, out);
    }

    // Backslashes belong to the regex here, so there is no Unescape. source receives the text
    // after all replacements, for use in messages.
    bool Regex(const std::string& text, std::regex& out, std::string* source = nullptr) {
        std::string first, second;
        if (!Substitute(text, tableNames_, false, true, first) || !Substitute(first, driverNames_, true, true, second))
            return false;
        try {
            // The constructor throws on a malformed pattern; caught here, it fails the case and
            // does not end the test program.
            out = std::regex(second);
        } catch (const std::regex_error& e) {
            return Fail("not a regex: " + Shown(second) + " (" + e.what() + ")");
        }
        if (source != nullptr) *source = second;
        return true;
    }

    // The sequence follows from the case's seed alone, so the pauses are the same in each run. The
    // upper end is left out: "10..20" gives 10 to 19, and a single number gives itself. The upper
    // bits are used because the low bits of such a generator repeat after short periods.
    unsigned Random(unsigned low, unsigned high) {
        random_ = random_ * 1103515245u + 12345u;
        return high > low ? low + (random_ >> 16) % (high - low) : low;
    }

    // The first step that needs an engine starts one without arguments. After an exit step there
    // is no such help: the case needs a start step of its own.
    bool NeedEngine() {
        if (engine_ == nullptr) return StartEngine({});
        if (exited_) return Fail("the engine has ended");
        return true;
    }

    bool StartEngine(const std::vector<std::string>& args) {
        if (engine_ != nullptr && !exited_) engine_->WaitExit(0);
        engine_ = driver_.Start(args);
        exited_ = false;
        if (engine_ == nullptr) return Fail("the engine did not start");
        return true;
    }

    // Stamped before the bytes go out, so the time of writing counts as waiting. The queue is read
    // outside the clock readings, here before and in Answered after, so its span covers the one
    // being measured.
    void Sent(std::string_view bytes) {
        sentQueued_ = engine_->QueuedMs();
        sentAt_ = driver_.NowMs();
        if (!bytes.empty()) engine_->Send(bytes);
    }

    void Answered() {
        answeredAt_ = driver_.NowMs();
        answeredQueued_ = engine_->QueuedMs();
    }

    // The next line without its CR LF; false, with why, when none came.
    bool NextLine(int timeoutMs, std::string& line, std::string& why) {
        // The callers pass what is left until a deadline, which may be negative by now.
        std::string raw = engine_->ReadRawLine(std::max(timeoutMs, 0));
        if (raw.empty() || raw.back() != '\n') {
            why = raw.empty() ? "nothing" : "an unfinished line \"" + Shown(raw) + "\"";
            return false;
        }
        // The first CR must be the one right before the LF, so "ok\r\r\n" fails, as does a CR in
        // the middle. This is reported here, while a line that did not come is left to the caller,
        // who knows what was expected.
        if (raw.size() < 2 || raw.find('\r') != raw.size() - 2) {
            why = "a line not ending in one CR LF: \"" + Shown(raw) + "\"";
            Fail(why);
            return false;
        }
        line = raw.substr(0, raw.size() - 2);
        return true;
    }

    // With form set, the regex decides and expected is not looked at. failed_ keeps a line with a
    // bad ending from being reported twice.
    bool ExpectLine(const std::string& expected, const std::regex* form, const std::string& shown) {
        std::string line, why;
        if (!NextLine(10000, line, why)) return failed_ ? false : Fail("expected \"" + shown + "\", got " + why);
        const bool ok = form != nullptr ? std::regex_match(line, *form) : line == expected;
        if (!ok) return Fail("expected \"" + shown + "\", got \"" + Shown(line) + "\"");
        return true;
    }

    bool Until(const std::string& prefix, long long timeoutMs) {
        block_.clear();
        // One deadline for the whole block: lines that keep coming do not extend it.
        const double deadline = driver_.NowMs() + static_cast<double>(timeoutMs);
        for (;;) {
            std::string line, why;
            if (!NextLine(static_cast<int>(deadline - driver_.NowMs()), line, why))
                return failed_ ? false
                               : Fail("no line starting with \"" + Shown(prefix) + "\" within " +
                                      std::to_string(timeoutMs) + " ms (got " + why +
                                      "); the lines before:" + ShownLines(block_));
            block_.push_back(line);
            if (StartsWith(line, prefix)) {
                // Stamped for the awaited line alone, because Prompt measures up to that one.
                Answered();
                return true;
            }
        }
    }

    bool Quiet(const std::string& prefix, long long ms) {
        block_.clear();
        const double deadline = driver_.NowMs() + static_cast<double>(ms);
        for (double left = static_cast<double>(ms); left > 0; left = deadline - driver_.NowMs()) {
            // The added 1 rounds up. Cut to a whole number, the last part of a millisecond would
            // be a timeout of 0, and the loop would spin.
            std::string raw = engine_->ReadRawLine(static_cast<int>(left) + 1);
            // A line cut by the deadline is read to its end.
            if (!raw.empty() && raw.back() != '\n') raw += engine_->ReadRawLine(5000);
            if (raw.empty()) {
                // Nothing read although time is left means that the output was closed, not that it
                // was quiet. The 2 ms allow for a wait that returns slightly early.
                if (deadline - driver_.NowMs() > 2) return Fail("the output ended");
                break;
            }
            if (raw.size() < 2 || raw.back() != '\n' || raw.find('\r') != raw.size() - 2)
                return Fail("a line not ending in one CR LF: \"" + Shown(raw) + "\"");
            block_.push_back(raw.substr(0, raw.size() - 2));
            if (StartsWith(block_.back(), prefix))
                return Fail("a line starting with \"" + Shown(prefix) + "\" within " + std::to_string(ms) +
                            " ms:" + ShownLines(block_));
        }
        return true;
    }

    // Takes the legal moves from the engine itself, so the position searched must still be set.
    // The sending and the reading also renew the time stamps: a prompt step about the search has
    // to come before legal.
    bool Legal() {
        static const std::regex form("^bestmove (\\S+)( ponder \\S+)?$");
        std::smatch m;
        const std::string last = block_.empty() ? "" : block_.back();
        // "(none)" fits the form as a word, so it is refused separately.
        if (!std::regex_match(last, m, form) || m[1].str() == "(none)")
            return Fail("the block does not end with the bestmove of a move: \"" + Shown(last) + "\"");
        const std::string best = m[1].str();
        // Until starts a new block, so the search's lines are put aside and brought back for the
        // steps that follow.
        const std::vector<std::string> search = block_;
        Sent("go perft 1\n");
        if (!Until("Nodes searched", 20000)) return false;
        std::vector<std::string> moves;
        // Moves come as "e2e4: 1". The closing "Nodes searched" line can hold ": " as well and
        // must not be taken for a move.
        for (const std::string& line : block_)
            if (line.find(": ") != std::string::npos && !StartsWith(line, "Nodes"))
                moves.push_back(line.substr(0, line.find(':')));
        block_ = search;
        if (std::find(moves.begin(), moves.end(), best) == moves.end()) {
            std::string list;
            for (const std::string& move : moves) list += " " + move;
            return Fail("bestmove " + best + " is not among the legal moves:" + list);
        }
        return true;
    }

    // Takes the time spent queued off the wait. Sent at 1000 and answered at 1030 with the queue
    // going from 5 to 25, 30 ms were seen and 10 are the engine's own, which passes a limit of 20.
    // With an unknown queue the whole wait is charged.
    bool Prompt(long long ms) {
        const double seen = answeredAt_ - sentAt_;
        const bool known = sentQueued_ >= 0 && answeredQueued_ >= 0;
        const double own = known ? std::max(0.0, seen - (answeredQueued_ - sentQueued_)) : seen;
        seen_.push_back(seen);
        if (known) own_.push_back(own);
        if (own <= static_cast<double>(ms)) return true;
        char text[200];
        std::snprintf(text, sizeof text, "answered after %.1f ms", seen);
        std::string what = text;
        if (known) {
            std::snprintf(text, sizeof text, ", %.1f ms of them the engine's own", own);
            what += text;
        }
        // When the wait cannot be divided, one late answer in a repeat is forgiven: the rest of
        // the body runs on and RunSteps then repeats this pass. Late a second time, it fails.
        if (!known && inRepeat_ && !secondTry_) {
            lateThisTry_ = true;
            ++late_;
            return true;
        }
        return Fail(what + (secondTry_ ? ", and late once before" : ""));
    }

    bool Took(const std::string& range) {
        long long low = -1, high = -1;
        ReadRange(range, low, high, false);
        const double took = driver_.NowMs() - clock_;
        // Both ends belong to the range, and a missing end, -1, is not checked.
        if ((low >= 0 && took < static_cast<double>(low)) || (high >= 0 && took > static_cast<double>(high))) {
            char text[80];
            std::snprintf(text, sizeof text, "took %.0f ms", took);
            return Fail(text);
        }
        return true;
    }

    bool Count(const std::string& arg) {
        const auto [range, source] = Split(arg);
        // "2" asks for exactly two lines, "2.." for two or more, "..2" for at most two. A low end
        // of -1 needs no test of its own, as n is not negative.
        long long low = 0, high = 0;
        ReadRange(range, low, high, true);
        std::regex form;
        if (!Regex(source, form)) return false;
        long long n = 0;
        for (const std::string& line : block_) n += std::regex_match(line, form) ? 1 : 0;
        if (n < low || (high >= 0 && n > high))
            return Fail(std::to_string(n) + " lines match, in the block:" + ShownLines(block_));
        return true;
    }

    bool File(const std::string& arg) {
        // Split at the first " | " and before names are replaced, so the bytes may contain another
        // one. CheckStep has made sure that there is one.
        const std::size_t bar = arg.find(" | ");
        std::string name, bytes;
        if (!Literal(arg.substr(0, bar), name) || !Literal(arg.substr(bar + 3), bytes)) return false;
        const std::string dir = driver_.CaseDirectory();
        if (dir.empty()) return Fail("no directory for the case's files");
        const std::filesystem::path path = std::filesystem::path(dir) / name;
        std::error_code error;
        // The error is not looked at, since the directory may exist already; if it could not be
        // made, the check after writing fails.
        std::filesystem::create_directories(path.parent_path(), error);
        std::ofstream out(path, std::ios::binary);
        out << bytes;
        // Closed before the check, because a full disk may show up only when the buffer is written
        // out.
        out.close();
        if (!out) return Fail("cannot write " + path.string());
        return true;
    }

    // Steps prepare their text or regex before they ask for an engine, so a bad name is reported
    // without starting one.
    bool Take(const session::Step& s) {
        step_ = &s;
        const std::string& op = s.op;
        const std::string& arg = s.arg;
        std::string text;
        std::regex form;
        std::string source;
        if (op == "start") {
            if (!Literal(arg, text)) return false;
            // Split into words after the replacement, so a value of several words gives several
            // arguments.
            return StartEngine(Words(text));
        }
        if (op == "send" || op == "write") {
            if (!Literal(arg, text) || !NeedEngine()) return false;
            // write adds no LF, so a case can send part of a line or several lines at once.
            Sent(op == "send" ? text + "\n" : text);
            return true;
        }
        if (op == "trickle") {
            const auto [ms, rest] = Split(arg);
            if (!Literal(rest, text) || !NeedEngine()) return false;
            // Pauses between bytes, not before the first: "trickle 20 abc" takes two pauses of 20
            // ms. Each byte renews the stamp, so a prompt step counts from the last one.
            for (std::size_t i = 0; i < text.size(); ++i) {
                if (i > 0) driver_.Pause(std::stoi(ms));
                Sent(text.substr(i, 1));
            }
            return true;
        }
        if (op == "close") {
            if (!NeedEngine()) return false;
            engine_->CloseInput();
            return true;
        }
        if (op == "pause") {
            long long low = 0, high = 0;
            ReadRange(arg, low, high, true);
            driver_.Pause(static_cast<int>(Random(static_cast<unsigned>(low), static_cast<unsigned>(high))));
            return true;
        }
        if (op == "line") {
            if (!Literal(arg, text) || !NeedEngine()) return false;
            return ExpectLine(text, nullptr, text);
        }
        if (op == "lines") {
            if (!NeedEngine()) return false;
            // Compared as they stand in the table with escapes resolved; names in braces are not
            // replaced here.
            for (const std::string& line : table_.texts.at(arg))
                if (!ExpectLine(line, nullptr, line)) return false;
            return true;
        }
        if (op == "match") {
            if (!Regex(arg, form, &source) || !NeedEngine()) return false;
            return ExpectLine("", &form, source);
        }
        if (op == "until") {
            // The time is split off before names are replaced, so a value that contains "within"
            // cannot be taken for it.
            const auto [prefix, ms] = WithTime(arg, "within", 20000);
            if (!Literal(prefix, text) || !NeedEngine()) return false;
            return Until(text, ms);
        }
        if (op == "quiet") {
            const auto [prefix, ms] = WithTime(arg, "for", 0);
            if (!Literal(prefix, text) || !NeedEngine()) return false;
            return Quiet(text, ms);
        }
        // The regex has to cover a whole line. On an empty block all and none pass, while any
        // fails.
        if (op == "all" || op == "any" || op == "none") {
            if (!Regex(arg, form)) return false;
            const auto matches = [&form](const std::string& line) { return std::regex_match(line, form); };
            const long long n = std::count_if(block_.begin(), block_.end(), matches);
            const long long size = static_cast<long long>(block_.size());
            if ((op == "all" && n != size) || (op == "any" && n == 0) || (op == "none" && n != 0)) {
                std::vector<std::string> odd;
                for (const std::string& line : block_)
                    if (matches(line) == (op == "none")) odd.push_back(line);
                return Fail(op == "any"
                                ? "no line matches, in the block:" + ShownLines(block_)
                                : (op == "all" ? "lines that do not match:" : "lines that match:") + ShownLines(odd));
            }
            return true;
        }
        if (op == "count") return Count(arg);
        if (op == "last" || op == "before-last") {
            if (!Regex(arg, form, &source)) return false;
            const std::size_t back = op == "last" ? 1 : 2;
            const std::string line = block_.size() >= back ? block_[block_.size() - back] : "";
            // The size is tested separately, since the empty line put in for a missing one could
            // match a regex such as ".*".
            if (block_.size() < back || !std::regex_match(line, form))
                return Fail("\"" + Shown(line) + "\" does not match \"" + source +
                            "\"; the block:" + ShownLines(block_));
            return true;
        }
        if (op == "last-score") {
            if (!Regex(arg, form, &source)) return false;
            std::string score;
            for (const std::string& line : block_)
                if (StartsWith(line, "info score ")) score = line;
            if (score.empty() || !std::regex_match(score, form))
                return Fail("the last score line \"" + Shown(score) + "\" does not match \"" + source + "\"");
            return true;
        }
        if (op == "legal") return NeedEngine() && Legal();
        if (op == "keep") {
            // Kept without the figures of the clock, and compared by same in that form. Keeping
            // under a name again replaces what was there.
            kept_[arg] = WithoutClock(block_);
            return true;
        }
        if (op == "same") {
            const auto found = kept_.find(arg);
            if (found == kept_.end()) return Fail("nothing kept as " + arg);
            const std::vector<std::string> now = WithoutClock(block_);
            if (now != found->second) {
                std::size_t i = 0;
                while (i < now.size() && i < found->second.size() && now[i] == found->second[i]) ++i;
                // When one block is the start of the other, the index lies just past the shorter
                // one, which is then shown as "(none)".
                return Fail("line " + std::to_string(i + 1) + " differs from the one kept: \"" +
                            Shown(i < now.size() ? now[i] : "(none)") + "\" for \"" +
                            Shown(i < found->second.size() ? found->second[i] : "(none)") + "\"");
            }
            return true;
        }
        if (op == "eof") {
            if (!NeedEngine()) return false;
            std::string rest;
            // Output has to end with nothing left to read. As the step needs an engine that has
            // not been waited for, it must stand before exit.
            if (!engine_->ReadToEnd(rest, 20000)) return Fail("the output is still open: \"" + Shown(rest) + "\"");
            if (!rest.empty()) return Fail("more output: \"" + Shown(rest) + "\"");
            return true;
        }
        if (op == "exit") {
            const auto [status, ms] = WithTime(arg, "within", 10000);
            if (!NeedEngine()) return false;
            const int got = engine_->WaitExit(static_cast<int>(ms));
            // Set before the status is compared, so a wrong status does not lead to another wait
            // in Go.
            exited_ = true;
            if (got != std::stoi(status)) return Fail("exit status " + std::to_string(got));
            return true;
        }
        if (op == "stderr") {
            // Asks for any engine, ended or not, so the step can follow exit.
            if (engine_ == nullptr) return Fail("no engine has run");
            if (!Regex(arg, form, &source)) return false;
            const std::string errors = engine_->Errors();
            // The match must begin at the first byte but may stop before the end, so a case can
            // give just the start of the message.
            if (!std::regex_search(errors, form, std::regex_constants::match_continuous))
                return Fail("standard error \"" + Shown(errors) + "\" does not match \"" + source + "\"");
            return true;
        }
        if (op == "clock") {
            clock_ = driver_.NowMs();
            return true;
        }
        if (op == "took") return Took(arg);
        if (op == "prompt") return Prompt(std::stoll(arg));
        if (op == "file") return File(arg);
        return Fail("no step " + op);
    }

    // A step without a list is taken on all platforms.
    bool TakenHere(const session::Step& s) const {
        return s.platforms.empty() ||
               std::find(s.platforms.begin(), s.platforms.end(), driver_.Platform()) != s.platforms.end();
    }

    // Calls itself for the body of a repeat. The first failure leaves all levels at once.
    bool RunSteps(const std::vector<session::Step>& steps) {
        for (const session::Step& s : steps) {
            if (!TakenHere(s)) continue;
            if (s.op != "repeat") {
                if (!Take(s)) return false;
                continue;
            }
            inRepeat_ = true;
            for (int i = 0; i < s.times; ++i) {
                secondTry_ = false;
                // At most two tries for each pass: a second one when Prompt reported a late answer
                // in the first. The second try runs the whole body from its first step, so the
                // body has to leave the engine ready for that.
                for (;;) {
                    lateThisTry_ = false;
                    iteration_ = ", time " + std::to_string(i + 1) + " of " + std::to_string(s.times) +
                                 (secondTry_ ? ", tried again" : "");
                    if (!RunSteps(s.body)) return false;
                    if (!lateThisTry_ || secondTry_) break;
                    secondTry_ = true;
                }
            }
            // Reset so that steps after the repeat get no second try and their failures do not
            // name a pass.
            inRepeat_ = false;
            iteration_.clear();
        }
        return true;
    }

public:
    // Has to run before Go, or {dir} would be an unknown name. The directory is asked for here
    // only if the case uses it.
    void SetDirectory() {
        if (UsesDirectory(case_.steps)) driverNames_["dir"] = driver_.CaseDirectory();
    }

private:
    // Looks at the arguments as written, in the bodies of repeats too. A file step counts even
    // without {dir}, because it writes into that directory.
    static bool UsesDirectory(const std::vector<session::Step>& steps) {
        for (const session::Step& s : steps)
            if (s.op == "file" || s.arg.find("{dir}") != std::string::npos || UsesDirectory(s.body)) return true;
        return false;
    }
};

}  // namespace

// Each call has a Run of its own, so no block, kept lines, engine or random state passes from one
// case to the next.
void RunCase(const Table& table, const Case& c, Driver& driver) {
    Run run(table, c, driver);
    run.SetDirectory();
    run.Go();
}

}  // namespace session
