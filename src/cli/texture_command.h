// velura-cli texture: loads images into texture layers of every object and saves the
// textures as the window's Texture "Save ..." does.
#pragma once

class QCommandLineParser;

namespace velura::cli {

struct CommandIo;

void AddTextureOptions(QCommandLineParser& parser);
// Prints the names written, one a line, and the rename messages on err. An image or model
// that cannot be read, or a texture that cannot be written, exits 1; bad arguments exit 2.
int RunTexture(CommandIo& io);

} // namespace velura::cli
