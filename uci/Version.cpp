// SPDX-License-Identifier: GPL-3.0-or-later
#include "uci/Version.h"

#include "search/Tablebases.h"
#include "tavrilo_build.h"

namespace {

// The texts that differ from one build of the same source to the next (the
// commit, the profile) stand in a section of their own, after the read-only
// data, and are appended whatever they hold. Among the other constants they
// would move the tables that the search reads by some bytes from build to
// build, and the node rate with them: bench ran 7 % slower with every table
// 32 bytes further on, on one machine, though the code was the same.
#if defined(__ELF__)
#define TAVRILO_BUILD_TEXT [[gnu::section(".tavrilo_build"), gnu::used]]
#else
#define TAVRILO_BUILD_TEXT
#endif
// ", commit C" where git could tell the commit C; ", profile-guided" in a
// profile-guided build, ", profile training" in the instrumented build it
// trains, so that the profile of BuildDescription fits the code it is used
// for.
TAVRILO_BUILD_TEXT const char CommitNote[] = TAVRILO_COMMIT_NOTE;
TAVRILO_BUILD_TEXT const char ProfileNote[] = TAVRILO_PROFILE_NOTE;

}  // namespace

// Both strings are joined from macros fixed at compile time, so they describe the build, not the
// machine it runs on.
std::string EngineName() { return "Tavrilo " TAVRILO_VERSION; }

std::string BuildDescription() {
    std::string text = "built with ";
#if defined(__clang__)
    text += "clang++ " __clang_version__;
#elif defined(__GNUC__)
    text += "g++ " __VERSION__;
#else
    text += "an unknown compiler";
#endif
#if defined(_WIN32)
    text += " for Windows";
#endif
    // clang's version text ends in a space.
    while (text.back() == ' ') text.pop_back();
    text += CommitNote;
#if defined(__SSE2__)
    text += ", SSE2";
#else
    text += ", scalar";
#endif
#if TAVRILO_NATIVE_BUILD
    text += ", -march=native";
#endif
    text += TablebasesBuiltIn() ? ", Gaviota tablebases" : ", no tablebases";
    text += ProfileNote;
    return text;
}
