// A texture's layers to and from the files of a paint program: the layers of a PSD file that
// bear the texture's layer names loaded back into the texture, and each visible layer
// written as a transparent PNG file of its own.
#pragma once

#include "imaging/psd_layers.h"
#include "imaging/texture_files.h"
#include "imaging/tx_class.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace velura {

// The texture layer a PSD layer name stands for: 0 to 5 for "0" to "5", ShadowLayer for
// "Shadow"; -1 for "Base", "Grid" (the background and the grid come from the program) and
// any other name.
int TextureLayerOfName(std::string_view name);
// True when at least one of the names is a texture layer's.
bool NamesTextureLayers(const std::vector<std::string>& names);

// Loads the layers of a PSD file named as texture layers into the texture. Each is put on a
// transparent picture of the canvas at its box (what lies off the canvas is cut off), its
// opacity multiplied into its alpha, resampled to txWidth x txWidth with Lanczos3 when the
// canvas has another size, and takes its texture layer with its visibility; when several
// layers bear one name the topmost wins. Texture layers the file does not name are cleared,
// so the texture shows what the file shows. False, with the texture as it was and the reason
// in failure, when no layer bears a texture layer's name or a size is out of reach.
bool TxLayersFromPSD(TTxClass& texture, const TPSDLayers& psd, int txWidth, std::string* failure = nullptr);

// The file of texture layer `layer` of object `object` for a name chosen as folder/NAME(.png):
// folder/NAME-OO-LAYER.png, OO the object index with at least two digits, LAYER its name in
// PSD files ("0" to "5", "Shadow").
std::filesystem::path LayerFileName(const std::filesystem::path& name, int object, int layer);

// Writes every visible layer of the texture, as the layered PSD file holds it (its own size,
// a cleared layer fully transparent), as a PNG file with its alpha, named by LayerFileName, numbered by UniqueFileName unless FileOverWrite (the change said in
// renameMessages), and returns the names written, bottom layer first. Throws FileError naming
// the file and the reason; a failed write leaves no file and any earlier file whole.
std::vector<std::filesystem::path> SaveLayerImages(const std::filesystem::path& name, int object,
                                                   const TTxClass& texture, const TTextureOptions& options,
                                                   TRenameMessages& renameMessages);

} // namespace velura
