// The textures of a model saved side by side: each file's merging, encoding and flushing to
// the disk overlap the others', where one after another they would wait on each other's
// serial parts and on the disk.
#pragma once

#include "imaging/texture_files.h"
#include "imaging/tx_class.h"

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace velura {

// Saves textures[i] as names[i] (TTxClass::TxToFile: numbered unless FileOverWrite, the name
// written handed back in names[i]) for every i below names.size(), up to four at a time (and
// no more than oneTBB's allowed parallelism), each on a thread of its own. The rename lines land in renameMessages in the order of the textures, as saving them
// one after another would leave them. When saves fail, the others still run to their end and
// the failure of the first texture in order is thrown (a FileError naming its file), after
// the lines of the textures before it and its own. There must be a texture for every name.
// encoded, when given, holds for texture i what TTextureOptions::EncodedPng takes.
void SaveTexturesSideBySide(const std::vector<TTxClass>& textures, std::vector<std::filesystem::path>& names,
                            const TTextureOptions& options, TRenameMessages& renameMessages,
                            const std::vector<std::string>* encoded = nullptr);

} // namespace velura
