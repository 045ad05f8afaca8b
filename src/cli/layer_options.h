// The options of velura-cli about the layers of a paint program: --layers-from, the layers of
// a PSD file loaded back into the textures, and --layers-out, every visible layer written as
// a transparent PNG file of its own.
#pragma once

#include "cli/command_options.h"

#include <filesystem>
#include <optional>
#include <vector>

class QCommandLineParser;

namespace velura {
class IMessageSink;
class Workspace;
}

namespace velura::cli {

// A PSD file whose layers go into the texture of one object, or of every object (-1).
struct LayersFrom {
    int object = -1;
    std::filesystem::path file;
};

void AddLayersFromOption(QCommandLineParser& parser);
void AddLayersOutOption(QCommandLineParser& parser);

// --layer K=IMAGE: one image into layer K of every object's texture.
struct LayerImage {
    int layer = 0;
    std::filesystem::path file;
};

// Each reads its option; false after refusing it (the caller returns BadArguments).
// --layer K=IMAGE, any number of times, in the order given.
bool ReadLayerImages(CommandIo& io, std::vector<LayerImage>& layers);
// --layers-from [N=]FILE.psd, any number of times, in the order given.
bool ReadLayersFrom(CommandIo& io, std::vector<LayersFrom>& from);
// --layers-out DIR; nothing when not given.
bool ReadLayersOut(CommandIo& io, std::optional<std::filesystem::path>& folder);

// Loads every --layers-from into the textures; Ok, or Failed after one line naming the file
// and the reason.
int LoadLayersFrom(CommandIo& io, Workspace& ws, const std::vector<LayersFrom>& from);
// Loads every --layer image into its layer of every object; Ok, or Failed after one line
// naming the file and the reason.
int LoadLayerImages(CommandIo& io, Workspace& ws, const std::vector<LayerImage>& layers);
// Writes the layer files into the folder (made when missing), named after the texture output
// (NAME-OO-LAYER.png for -o NAME.ext), and prints their names; Ok or Failed.
int WriteLayersOut(CommandIo& io, Workspace& ws, const std::filesystem::path& folder,
                   const std::filesystem::path& output, IMessageSink& messages);
// Saves the textures under output as Texture "Save ..." does and prints the names written,
// then, with --layers-out, the layer files; Ok or Failed. encoded: as Workspace::SaveTextures
// takes it.
int SaveTexturesAndLayers(CommandIo& io, Workspace& ws, const std::filesystem::path& output,
                          const std::optional<std::filesystem::path>& layersOut, IMessageSink& messages,
                          const std::vector<std::string>* encoded = nullptr);

} // namespace velura::cli
