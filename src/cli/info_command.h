// velura-cli info: a summary of the model, objects, faces and bounding box.
#pragma once

class QCommandLineParser;

namespace velura::cli {

struct CommandIo;

void AddInfoOptions(QCommandLineParser& parser);
// Prints the summary; a model the readers refuse gives that of the default sphere and exit 1.
int RunInfo(CommandIo& io);

} // namespace velura::cli
