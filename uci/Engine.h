// SPDX-License-Identifier: GPL-3.0-or-later
// The main program: start-up, the command loop, the position and go commands.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "board/BoardUnit.h"
#include "board/GameHistory.h"

// The command loop's game: the current position and the positions played
// before it.
extern Position CurrentPosition;
extern GameHistoryRecord GameHistory;

// Runs the engine with the process's arguments and returns the exit status.
int RunEngine(int argc, char** argv);

// Start-up before the command loop: the table, the keys from seed, the fixed
// tables and the start position, the flags.
void StartEngine(std::uint32_t seed);

// Acts on one trimmed command line. Returns false on "quit".
bool ExecuteCommand(std::string_view line);

// Leading and trailing bytes of value 32 or less removed.
std::string_view TrimLine(std::string_view line);

// The Hash option: a table of the given megabytes (32..512), cleared.
void SetHashMegabytes(int megabytes);

// Acts on a setoption line of Hash, Threads, MultiPV, Clear Hash or Ponder,
// whose names may come in any letter case, and returns true; false for any
// other line. A spin value beyond its range is clamped; one that is no number
// leaves the option as it was. Threads starts or ends helper threads so that
// N search threads in all search from the next go on; when the system gives
// fewer, an info string says how many there are.
bool SetEngineOption(std::string_view line);

// A "setoption name NAME value N" line for Move Overhead (0..5000 ms) or
// Slow Mover (10..1000 %), NAME's words in any letter case: sets
// TimeSettings with N clamped to the range, or leaves it when N is no
// integer. False for a line that names neither option.
bool SetTimeOption(std::string_view line);

// A "setoption name NAME value V" line for UCI_LimitStrength (V true or
// false) or UCI_Elo (an integer, clamped to 1000..1900), NAME in any letter
// case: sets StrengthSettings, or leaves it when V is malformed. False for a
// line that names neither option.
bool SetStrengthOption(std::string_view line);

// The three forms of the position command.
void PositionCommand(std::string_view line);

// Plays a move given in coordinate text on the current position and records
// the new position in the game's history. A token that is not two squares
// with an optional fifth letter, or whose from-square holds no piece of the
// side to move, is ignored; legality is not tested.
void ApplyMoveText(std::string_view text);

// "go perft N": the legal root moves with their counts, then the total.
void PerftCommand(int depth);
