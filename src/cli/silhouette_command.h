// velura-cli silhouette: the template a source is painted on, the model's silhouette from
// one side, written as the window's Source "Save ..." writes it.
#pragma once

class QCommandLineParser;

namespace velura::cli {

struct CommandIo;

void AddSilhouetteOptions(QCommandLineParser& parser);
// Prints the name written. A model that cannot be read or a file that cannot be written
// exits 1 with one line naming the file and the reason; bad arguments exit 2.
int RunSilhouette(CommandIo& io);

} // namespace velura::cli
