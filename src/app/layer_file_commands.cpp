// The Workspace's layered files of a paint program: the layers of a PSD file loaded back into
// a texture, and every visible layer written as a PNG file of its own.
#include "app/workspace.h"

#include "imaging/psd_layers.h"
#include "imaging/texture_layer_files.h"
#include "platform/files.h"

#include <algorithm>
#include <cctype>
#include <exception>

namespace velura {

namespace {

bool HasPSDExtension(const std::filesystem::path& file)
{
    std::string ext = file.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext == ".psd";
}

} // namespace

bool Workspace::TextureFileHasLayers(const std::filesystem::path& file) const
{
    if (!HasPSDExtension(file))
        return false;
    try {
        std::vector<std::string> names;
        return ReadPSDLayerNames(file, names) && NamesTextureLayers(names);
    } catch (const std::exception&) {
        return false; // the open that follows says why the file cannot be read
    }
}

bool Workspace::LoadTextureLayers(const std::filesystem::path& file, int object, std::string* failure)
{
    const auto fail = [&](const std::string& reason) {
        if (failure)
            *failure = file.string() + ": " + reason;
        return false;
    };
    if (object < -1 || object >= TextureCount || TextureCount == 0)
        return fail("there is no object " + std::to_string(object) + " to load it into");
    TPSDLayers psd;
    std::string reason;
    try {
        if (!ReadPSDLayers(file, psd, &reason))
            return fail(reason);
    } catch (const std::exception& e) {
        if (failure)
            *failure = e.what(); // names the file
        return false;
    }
    const int first = object < 0 ? 0 : object;
    const int last = object < 0 ? TextureCount - 1 : object;
    // The first texture is made from the file and the others copy it, so a failure can only
    // come before any texture changed.
    TTxClass made = Textures[static_cast<std::size_t>(first)];
    if (!TxLayersFromPSD(made, psd, Settings.TxWidth, &reason))
        return fail(reason);
    for (int i = first; i <= last; ++i) {
        TTxClass& texture = Textures[static_cast<std::size_t>(i)];
        for (std::size_t l = 0; l < texture.Tx.size(); ++l)
            texture.Tx[l] = made.Tx[l]; // shares the pixels until one is written
    }
    return true;
}

bool Workspace::TextureOpenLayers(const std::filesystem::path& file, int object)
{
    if (CS.Count == 0)
        return false;
    std::string failure;
    if (!LoadTextureLayers(file, object, &failure)) {
        Warn("The layers could not be read into the texture.\n" + failure);
        return false;
    }
    LiveBakeLayerChanged(-1);
    TxName = FileNameOnly(file);
    UpdateStatusBar();
    isUpdateTexture = true;
    return true;
}

std::vector<std::filesystem::path> Workspace::SaveLayerFiles(const std::filesystem::path& name)
{
    std::vector<std::filesystem::path> written;
    const TTextureOptions options = TextureOptions();
    for (int i = 0; i < TextureCount; ++i) {
        const std::vector<std::filesystem::path> files =
            SaveLayerImages(name, i, Textures[static_cast<std::size_t>(i)], options, RenameMessages);
        written.insert(written.end(), files.begin(), files.end());
    }
    return written;
}

bool Workspace::TextureExportLayers(const std::filesystem::path& name)
{
    RenameMessages.Clear();
    bool ok = true;
    try {
        if (SaveLayerFiles(name).empty())
            Warn("No texture layer is visible, so no file was written.");
    } catch (const std::exception& e) {
        ShowRenameMessages(RenameMessages, *messages_);
        Fail("The layers could not be exported.\n" + std::string(e.what()));
        ok = false;
    }
    if (ok)
        ShowRenameMessages(RenameMessages, *messages_);
    RenameMessages.Clear();
    return ok;
}

} // namespace velura
