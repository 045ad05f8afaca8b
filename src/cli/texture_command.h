// velura-cli texture: loads images into texture layers of every object and saves the
// textures as the window's Texture "Save ..." does.
#pragma once

class QCommandLineParser;
class QTextStream;

namespace velura::cli {

void AddTextureOptions(QCommandLineParser& parser);
// Prints the names written, one a line, and the rename messages on err. An image or model
// that cannot be read, or a texture that cannot be written, exits 1; bad arguments exit 2.
int RunTexture(QCommandLineParser& parser, QTextStream& out, QTextStream& err);

} // namespace velura::cli
