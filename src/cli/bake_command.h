// velura-cli bake: source images placed on sides and baked onto the textures of every
// object, saved as the window's Texture "Save ..." does.
#pragma once

class QCommandLineParser;

namespace velura::cli {

struct CommandIo;

void AddBakeOptions(QCommandLineParser& parser);
// Prints the names written, one a line. A model, source or texture file that cannot be read
// or written exits 1 with one line naming the file and the reason; bad arguments exit 2.
int RunBake(CommandIo& io);

} // namespace velura::cli
