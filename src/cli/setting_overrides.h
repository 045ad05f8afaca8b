// --set SECTION/KEY=VALUE: one setting overridden for this run, with the names `velura-cli
// settings` prints, read as the settings file's value would be and kept within its range.
// The settings file is never written.
#pragma once

#include "app/settings.h"
#include "cli/command_options.h"

#include <QString>

#include <variant>
#include <vector>

class QCommandLineParser;

namespace velura::cli {

struct SettingOverride {
    const SettingsKey* key;
    std::variant<std::int32_t, bool, double, float> value;
    QString text; // as given, for the messages
};

void AddSetOption(QCommandLineParser& parser);
// Every --set in the order given. False after refusing an unknown key or a value that is not
// a number of the key's kind (the caller returns BadArguments).
bool ReadSettingOverrides(CommandIo& io, std::vector<SettingOverride>& overrides);
// Sets each in turn and validates; a value the validation changed is said on standard error.
void ApplySettingOverrides(CommandIo& io, Settings& settings, const std::vector<SettingOverride>& overrides);

} // namespace velura::cli
