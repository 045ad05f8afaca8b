// The texture set of the Workspace: one layered texture per object, created, cleared,
// loaded layer by layer, saved with numbered names and shown on the preview.
#include "app/workspace.h"

#include "app/preview_texture.h"
#include "imaging/texture_saves.h"

#include <cstdio>
#include <utility>
#include <vector>

namespace velura {

namespace {

constexpr TAlphaColor TextureBackground = 0xFFFFFFFFu;

} // namespace

TTextureOptions Workspace::TextureOptions() const
{
    return TTextureOptions{Settings.TxWidth, Settings.MeshTexure, Settings.FileOverWrite};
}

void Workspace::CreateTextures(int count)
{
    if (TextureCount > 0)
        FreeTextures();
    Textures.reserve(static_cast<std::size_t>(std::max(count, 0)));
    for (int i = 0; i < count; ++i)
        Textures.emplace_back(TextureBackground, Settings.TxWidth);
    TextureCount = static_cast<std::int32_t>(Textures.size());
}

void Workspace::FreeTextures()
{
    Textures.clear();
    Textures.shrink_to_fit();
    TextureCount = 0;
}

void Workspace::ResetTextures()
{
    for (TTxClass& texture : Textures)
        texture.LayerInitAll();
}

bool Workspace::LoadTextureLayer(const std::filesystem::path& file, int object, int layer, std::string* failure)
{
    if (object < 0 || object >= TextureCount) {
        if (failure)
            *failure = file.string() + ": there is no object " + std::to_string(object) + " to load it into";
        return false;
    }
    return Textures[static_cast<std::size_t>(object)].TxFromFile(file, layer, Settings.TxWidth, failure);
}

std::vector<std::filesystem::path> Workspace::SaveTextures(const std::filesystem::path& file,
                                                       const std::vector<std::string>* encoded)
{
    std::vector<std::filesystem::path> written;
    TTextureOptions options = TextureOptions();
    if (TextureCount == 1) {
        if (encoded && !encoded->empty())
            options.EncodedPng = &encoded->front();
        std::filesystem::path fn = file;
        Textures[0].TxToFile(fn, options, RenameMessages);
        written.push_back(fn);
        return written;
    }
    const std::filesystem::path stem = file.parent_path() / file.stem();
    const std::string ext = file.extension().string();
    for (int i = 0; i < TextureCount; ++i) {
        char number[16];
        std::snprintf(number, sizeof number, "-%02d", i);
        std::filesystem::path fn = stem;
        fn += number;
        fn += ext;
        written.push_back(fn);
    }
    SaveTexturesSideBySide(Textures, written, options, RenameMessages, encoded);
    return written;
}

void Workspace::SetLayerVisible(bool visible)
{
    const int layer = SelectedLayer();
    for (TTxClass& texture : Textures)
        texture.Tx[static_cast<std::size_t>(layer)].isVisible = visible;
}

bool Workspace::IsLayerVisible() const
{
    const int layer = SelectedLayer();
    for (const TTxClass& texture : Textures)
        if (texture.Tx[static_cast<std::size_t>(layer)].isVisible)
            return true;
    return false;
}

TUVProfs Workspace::CollectUVProfs() const
{
    TUVProfs profiles;
    profiles.reserve(CS.CS.size());
    for (const TOBJState& object : CS.CS)
        profiles.push_back(object.UVProf);
    return profiles;
}

void Workspace::ApplyTexturesToPreview(const TUVProfs& profiles)
{
    if (!preview_)
        return;
    const TTextureOptions options = TextureOptions();
    std::vector<int> changedRows;
    // One object at a time: the merged image and its tiling live only for this call, so that
    // the set holds no image of its own beside the layers, and the preview one per object.
    for (int i = 0; i < TextureCount; ++i) {
        const TTxClass& texture = Textures[static_cast<std::size_t>(i)];
        const TUVProf profile = i < static_cast<int>(profiles.size()) ? profiles[static_cast<std::size_t>(i)] : TUVProf{};
        // With Live Bake showing, the side's live layer stands in for the texture's own; its
        // merged image is the live bake's, and the preview takes only the rows that changed.
        if (const Bitmap* live = LiveBake.Merged(static_cast<std::size_t>(i), texture, options, changedRows)) {
            if (profile == TUVProf{1, 1, 0, 0} && changedRows.size() < static_cast<std::size_t>(live->Height()))
                preview_->SetObjectTextureRows(i, *live, changedRows, Settings.FullBright);
            else
                preview_->SetObjectTexture(i, BuildPreviewTexture(*live, profile), Settings.FullBright);
            continue;
        }
        preview_->SetObjectTexture(i, BuildPreviewTexture(texture.MeargedBitmap32(true, options), profile),
                                   Settings.FullBright);
    }
}

} // namespace velura
