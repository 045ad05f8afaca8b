// velura-cli shadow: light, self-shadow and ambient occlusion baked into layer 6 of every
// object's texture, saved as the window's Texture "Save ..." does.
#pragma once

class QCommandLineParser;

namespace velura::cli {

struct CommandIo;

void AddShadowOptions(QCommandLineParser& parser);
// Prints the names written, one a line. A model, layer image or texture file that cannot be
// read or written exit 1 with one line; bad arguments exit 2. The shading "sumi" takes the
// six Sumi settings (--set Sumi/Line=2 and so on).
int RunShadow(CommandIo& io);

} // namespace velura::cli
