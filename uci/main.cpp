// SPDX-License-Identifier: GPL-3.0-or-later
#include "uci/Engine.h"

// Passes the command line to RunEngine, whose result becomes the exit status.
int main(int argc, char** argv) { return RunEngine(argc, argv); }
