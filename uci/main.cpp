// SPDX-License-Identifier: GPL-3.0-or-later
#include "uci/CommandLoop.h"

// Passes the arguments on unchanged; RunEngine's result becomes the process's exit status.
int main(int argc, char** argv) { return RunEngine(argc, argv); }
