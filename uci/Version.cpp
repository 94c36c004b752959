// SPDX-License-Identifier: GPL-3.0-or-later
#include "uci/Version.h"

#include "tavrilo_build.h"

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
    if (*TAVRILO_GIT_COMMIT) text += ", commit " TAVRILO_GIT_COMMIT;
#if defined(__SSE2__)
    text += ", SSE2";
#else
    text += ", scalar";
#endif
#if TAVRILO_NATIVE_BUILD
    text += ", -march=native";
#endif
    // ", profile-guided" in a profile-guided build, ", profile training" in
    // the instrumented build it trains; appended alike in both, so that the
    // profile of this function fits the code it is used for.
    text += TAVRILO_PROFILE_NOTE;
    return text;
}
