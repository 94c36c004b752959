// SPDX-License-Identifier: GPL-3.0-or-later
// The main program: the arguments, and the loop that reads the commands and
// hands each to the engine session.
#pragma once

#include <string_view>

#include "uci/Engine.h"

// Acts on one trimmed command line in the session. Returns false on "quit".
bool ExecuteCommand(Engine& engine, std::string_view line);

// Reads and acts on lines until "quit" or the end of input: first the lines
// that came during a search, then the input.
void RunCommandLoop(Engine& engine);

// Runs the engine with the process's arguments and returns the exit status.
int RunEngine(int argc, char** argv);
