// velura-cli convert: reads an image file by its extension and writes it by the extension of
// the output, optionally resized.
#pragma once

class QCommandLineParser;

namespace velura::cli {

struct CommandIo;

void AddConvertOptions(QCommandLineParser& parser);
// Prints nothing on success. An input that cannot be read or yields no image, or an output
// that cannot be written, exits 1; bad arguments exit 2; each with one line on err.
int RunConvert(CommandIo& io);

} // namespace velura::cli
