// Commands on one texture layer across all objects.
#include "app/workspace.h"

namespace velura {

bool Workspace::LoadTextureLayerForAll(const std::filesystem::path& file, int layer, std::string* failure)
{
    if (layer < 0 || layer >= TxLayerCount) {
        if (failure)
            *failure = file.string() + ": there is no layer " + std::to_string(layer) + " to load it into";
        return false;
    }
    if (TextureCount == 0)
        return true;
    if (!LoadTextureLayer(file, 0, layer, failure))
        return false;
    // Every other object's layer takes a copy of the one read: one read and one resample,
    // whatever the number of objects.
    const TTxLayer& loaded = Textures[0].Tx[static_cast<std::size_t>(layer)];
    for (std::size_t object = 1; object < static_cast<std::size_t>(TextureCount); ++object)
        Textures[object].Tx[static_cast<std::size_t>(layer)] = loaded;
    return true;
}

} // namespace velura
