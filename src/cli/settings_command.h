// velura-cli settings: every setting after reading and validation, and the settings file.
#pragma once

class QCommandLineParser;

namespace velura::cli {

struct CommandIo;

void AddSettingsOptions(QCommandLineParser& parser);
// Prints the path of the settings file and every setting; reads, and never writes nor makes,
// the file or its folder.
int RunSettings(CommandIo& io);

} // namespace velura::cli
