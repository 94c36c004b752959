// SPDX-License-Identifier: GPL-3.0-or-later
#include "uci/Options.h"

#include "uci/OptionLine.h"

OptionList OptionTable() {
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

std::string OptionLineText(const OptionSpec& spec) {
    const EngineOptions Defaults;
    std::string line = "option name " + std::string(spec.name) + " type ";
    switch (spec.kind) {
        case OptionKind::Check: return line + "check default " + (Defaults.*spec.check ? "true" : "false");
        case OptionKind::Spin:
            return line + "spin default " + std::to_string(Defaults.*spec.spin) + " min " + std::to_string(spec.low) +
                   " max " + std::to_string(spec.high);
        case OptionKind::Button: return line + "button";
        case OptionKind::String: {
            const std::string& value = Defaults.*spec.text;
            return line + "string default " + (value.empty() ? std::string("<empty>") : value);
        }
    }
    return line;
}

bool FindOption(std::string_view name, OptionSpec& spec) {
    for (const OptionSpec& entry : OptionTable()) {
        if (!SameLetters(name, entry.name)) continue;
        spec = entry;
        return true;
    }
    return false;
}

bool StoreOptionValue(const OptionSpec& spec, bool hasValue, std::string_view value, EngineOptions& options) {
    switch (spec.kind) {
        case OptionKind::Check:
            if (!hasValue) return false;
            if (SameLetters(value, "true")) {
                options.*spec.check = true;
                return true;
            }
            if (SameLetters(value, "false")) {
                options.*spec.check = false;
                return true;
            }
            return false;
        case OptionKind::Spin: {
            std::int64_t number = 0;
            if (!hasValue || !ReadSpinValue(value, spec.low, spec.high, number)) return false;
            options.*spec.spin = static_cast<int>(number);
            return true;
        }
        case OptionKind::Button: return true;
        case OptionKind::String:
            options.*spec.text = value == "<empty>" ? std::string() : std::string(value);
            return true;
    }
    return false;
}
