// SPDX-License-Identifier: GPL-3.0-or-later
#include "uci/Options.h"

#include "uci/OptionLine.h"

// Builds the option table and works from it: the announcement text, the lookup by name and the
// storing of a value. Each row points to a member of EngineOptions, so the same row reads a
// default from one object and writes a setting into another. For a setoption line, the entry
// filled in by FindOption tells StoreOptionValue how to parse the text and where to put it. An
// entry's effect is only recorded here, not carried out.
OptionList OptionTable() {
    // The number of rows must match OptionCount: with too few, the array would end in entries
    // whose name is null.
    return {{
        {"Ponder", OptionKind::Check, 0, 0, &EngineOptions::ponder, nullptr, nullptr, OptionEffect::None},
        {"Hash", OptionKind::Spin, MinTableMegabytes, MaxTableMegabytes, nullptr, &EngineOptions::hashMegabytes,
         nullptr, OptionEffect::ResizeHash},
        {"Threads", OptionKind::Spin, 1, MaxSearchThreads, nullptr, &EngineOptions::threads, nullptr,
         OptionEffect::ApplyThreads},
        {"MultiPV", OptionKind::Spin, 1, MaxMultiPV, nullptr, &EngineOptions::multiPV, nullptr, OptionEffect::None},
        {"Clear Hash", OptionKind::Button, 0, 0, nullptr, nullptr, nullptr, OptionEffect::ClearHash},
        {"OwnBook", OptionKind::Check, 0, 0, &EngineOptions::ownBook, nullptr, nullptr, OptionEffect::None},
        {"Book File", OptionKind::String, 0, 0, nullptr, nullptr, &EngineOptions::bookFile, OptionEffect::LoadBook},
        {"Book Best Move", OptionKind::Check, 0, 0, &EngineOptions::bookBestMove, nullptr, nullptr, OptionEffect::None},
        {"Move Overhead", OptionKind::Spin, 0, 5000, nullptr, &EngineOptions::moveOverhead, nullptr,
         OptionEffect::None},
        {"Slow Mover", OptionKind::Spin, 10, 1000, nullptr, &EngineOptions::slowMover, nullptr, OptionEffect::None},
        {"UCI_LimitStrength", OptionKind::Check, 0, 0, &EngineOptions::limitStrength, nullptr, nullptr,
         OptionEffect::StrengthChanged},
        {"UCI_Elo", OptionKind::Spin, MinimumLevel, MaximumLevel, nullptr, &EngineOptions::elo, nullptr,
         OptionEffect::None},
        {"UCI_Chess960", OptionKind::Check, 0, 0, &EngineOptions::chess960, nullptr, nullptr,
         OptionEffect::VariantChanged},
        {"GaviotaTbPath", OptionKind::String, 0, 0, nullptr, nullptr, &EngineOptions::gaviotaTbPath,
         OptionEffect::LoadTablebases},
        {"GaviotaTbCache", OptionKind::Spin, MinTablebaseCache, MaxTablebaseCache, nullptr,
         &EngineOptions::gaviotaTbCache, nullptr, OptionEffect::ResizeTablebaseCache},
    }};
}

// Follows only the member pointer that belongs to the kind, since the others are null. Move
// Overhead gives "option name Move Overhead type spin default 0 min 0 max 5000".
std::string OptionLineText(const OptionEntry& entry) {
    // A fresh object, so the announced defaults don't depend on what has been set since.
    const EngineOptions Defaults;
    std::string line = "option name " + std::string(entry.name) + " type ";
    switch (entry.kind) {
        case OptionKind::Check: return line + "check default " + (Defaults.*entry.check ? "true" : "false");
        case OptionKind::Spin:
            return line + "spin default " + std::to_string(Defaults.*entry.spin) + " min " + std::to_string(entry.low) +
                   " max " + std::to_string(entry.high);
        case OptionKind::Button: return line + "button";
        case OptionKind::String: {
            const std::string& value = Defaults.*entry.text;
            return line + "string default " + (value.empty() ? std::string("<empty>") : value);
        }
    }
    return line;
}

bool FindOption(std::string_view name, OptionEntry& found) {
    for (const OptionEntry& entry : OptionTable()) {
        if (!SameLetters(name, entry.name)) continue;
        // Copied because the table is a temporary that ends with the loop; found is untouched when
        // no name matches.
        found = entry;
        return true;
    }
    return false;
}

bool StoreOptionValue(const OptionEntry& entry, bool hasValue, std::string_view value, EngineOptions& options) {
    switch (entry.kind) {
        case OptionKind::Check:
            if (!hasValue) return false;
            if (SameLetters(value, "true")) {
                options.*entry.check = true;
                return true;
            }
            if (SameLetters(value, "false")) {
                options.*entry.check = false;
                return true;
            }
            return false;
        case OptionKind::Spin: {
            std::int64_t number = 0;
            if (!hasValue || !ReadSpinValue(value, entry.low, entry.high, number)) return false;
            // The cast loses nothing, as the number is already clamped to two int bounds: "9000"
            // for Move Overhead stores 5000.
            options.*entry.spin = static_cast<int>(number);
            return true;
        }
        // Nothing to store; any value text is ignored.
        case OptionKind::Button: return true;
        case OptionKind::String:
            // Unlike "true" and "false", "<empty>" must match in exact letter case; hasValue is
            // not consulted.
            options.*entry.text = value == "<empty>" ? std::string() : std::string(value);
            return true;
    }
    return false;
}
