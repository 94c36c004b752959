// SPDX-License-Identifier: GPL-3.0-or-later
// The engine's name and version, and how this binary was built.
#pragma once

#include <string>

// "Tavrilo" and the version of the build, as the id name line gives it.
std::string EngineName();

// One line on how the binary was built: the compiler, the git commit where
// it was known, and whether the board is read with SSE2 or the scalar code.
std::string BuildDescription();
