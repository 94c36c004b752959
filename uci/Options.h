// SPDX-License-Identifier: GPL-3.0-or-later
// The engine's options: their values, and the one table that announces them
// in the answer to "uci" and reads every "setoption" line.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "search/SearchThread.h"
#include "search/StrengthLimit.h"
#include "search/TransTable.h"

// The most root lines a search finds and reports (the MultiPV option).
constexpr int MaxMultiPV = 256;

// The range of the endgame tables' cache, in MB (the GaviotaTbCache option).
constexpr int MinTablebaseCache = 1, MaxTablebaseCache = 1024;

// The values of the options; a new object holds their defaults, which the
// answer to "uci" announces.
struct EngineOptions {
    bool ponder = true;  // announced for interfaces that look for it; a go line says "ponder"
    int hashMegabytes = MinTableMegabytes;
    int threads = 1;
    int multiPV = 1;
    bool ownBook = false;
    std::string bookFile;  // "" for none
    bool bookBestMove = false;
    int moveOverhead = 0;  // ms
    int slowMover = 100;   // percent
    bool limitStrength = false;
    int elo = MaximumLevel;
    bool chess960 = false;      // castling written as the king taking its rook; the book unused
    std::string gaviotaTbPath;  // "" for no tables
    int gaviotaTbCache = 16;    // MB
};

enum class OptionKind { Check, Spin, Button, String };

// What a change of an option does once its value is stored (for a button,
// what a press does); the session carries it out.
enum class OptionEffect {
    None,
    ResizeHash,
    ApplyThreads,
    ClearHash,
    LoadBook,
    StrengthChanged,
    VariantChanged,
    LoadTablebases,
    ResizeTablebaseCache
};

// One option: its name as announced (setoption lines may write it in any
// letter case), its kind, the range of a spin, where its value lives, and
// what a change does. Only the member of its kind is set.
struct OptionEntry {
    const char* name;
    OptionKind kind;
    int low, high;
    bool EngineOptions::*check;
    int EngineOptions::*spin;
    std::string EngineOptions::*text;
    OptionEffect effect;
};

// The options in the order the answer to "uci" announces them. The table
// is made by the call, so that it is no data of the program's.
constexpr int OptionCount = 15;
using OptionList = std::array<OptionEntry, OptionCount>;
OptionList OptionTable();

// The "option name ..." line of an option, with its default.
std::string OptionLineText(const OptionEntry& entry);

// The entry of the option a setoption line names, letter case aside; false
// for a name that is none.
bool FindOption(std::string_view name, OptionEntry& found);

// Stores the value text of a setoption line for entry in options: a check
// takes "true" or "false" in any letter case, a spin an integer clamped to
// its range, a string any text ("<empty>" or nothing for none). False when
// the value is malformed (or missing, where one is needed): the option then
// stays as it was and nothing is done.
bool StoreOptionValue(const OptionEntry& entry, bool hasValue, std::string_view value, EngineOptions& options);
