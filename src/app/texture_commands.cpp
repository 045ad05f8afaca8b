// The Texture commands of the Workspace: reset, open into a layer, save, grid, full bright,
// size and depth-map resolution, and the layer's visibility.
#include "app/workspace.h"

#include "platform/files.h"

namespace velura {

void Workspace::TextureReset()
{
    // Names the six side layers and the shadow layer, 6, because the reset is not limited to the
    // selected one.
    const auto record = History.Begin(TStepKind::TextureReset, "Reset Texture", {.layers = {0, 1, 2, 3, 4, 5, 6}});
    ResetTextures();
    // -1 stands in place of a single layer number, as the reset concerns them all; TextureOpen
    // passes the one it loaded.
    LiveBakeLayerChanged(-1);
    TxName.clear();
    UpdateStatusBar();
    isUpdateTexture = true;
}

bool Workspace::TextureOpen(const std::filesystem::path& file, int object, int layer)
{
    // Without objects there is no texture to load into; this returns before a history step is
    // begun and shows no message.
    if (CS.Count == 0)
        return false;
    // The layer loaded is the one passed in, which need not be the selected layer given as the
    // last argument.
    const auto record = History.Begin(TStepKind::TextureOpen, "Open Texture", {.layers = {layer}}, SelectedLayer());
    std::string failure;
    if (!LoadTextureLayer(file, object, layer, &failure)) {
        // The reason names the file.
        Warn("The image could not be read into the texture.\n" + failure);
        return false;
    }
    LiveBakeLayerChanged(layer);
    TxName = FileNameOnly(file);
    UpdateStatusBar();
    isUpdateTexture = true;
    return true;
}

bool Workspace::TextureSave(const std::filesystem::path& file)
{
    // Emptied before the save so that messages left from earlier are not shown with this one, and
    // again on both ways out.
    RenameMessages.Clear();
    std::vector<std::filesystem::path> written;
    try {
        written = SaveTextures(file);
    } catch (const std::exception& e) {
        // Whatever was renamed before the failure is still worth knowing.
        if (messages_)
            ShowRenameMessages(RenameMessages, *messages_);
        RenameMessages.Clear();
        Fail("The texture could not be saved.\n" + std::string(e.what()));
        return false;
    }
    if (messages_)
        ShowRenameMessages(RenameMessages, *messages_);
    RenameMessages.Clear();
    // A single texture shows the name of the file really written, which can differ from the one
    // asked for; several show the chosen name. If nothing was written, the old name stays.
    if (!written.empty())
        TxName = FileNameOnly(TextureCount == 1 ? written.front() : file);
    UpdateStatusBar();
    return true;
}

void Workspace::ToggleGrid()
{
    Settings.MeshTexure = !Settings.MeshTexure;
    isUpdateTexture = true;
}

void Workspace::ToggleFullBright()
{
    Settings.FullBright = !Settings.FullBright;
    isUpdateTexture = true;
}

void Workspace::SetTextureSize(int size)
{
    // Begun before TxWidth changes, and with textureShape because the bitmaps are made anew at
    // another size. The caption carries the size as asked for, before validation may clamp it.
    const auto record = History.Begin(TStepKind::TextureSize,
                                      "Texture Size " + std::to_string(size) + "x" + std::to_string(size),
                                      {.layers = {0, 1, 2, 3, 4, 5, 6}, .textureShape = true});
    Settings.TxWidth = size;
    ValidateSettings();
    // Must follow ValidateSettings, so that the textures are made with a width inside the allowed
    // range.
    CreateTextures(CS.Count);
    isUpdateTexture = true;
    UpdateStatusBar();
}

void Workspace::SetDepthMapWidth(int width)
{
    // No texture is remade or redrawn: the shadow bake copies this width when it starts, so a
    // change shows from the next bake on.
    Settings.DepthMapWidth = width;
    ValidateSettings();
    UpdateStatusBar();
}

void Workspace::LayerVisibleChanged(bool visible)
{
    // Read once, so the caption and the recorded layer agree; hiding the shadow layer gives "Hide
    // Layer 6".
    const int layer = SelectedLayer();
    const auto record = History.Begin(TStepKind::LayerVisible,
                                      (visible ? "Show Layer " : "Hide Layer ") + std::to_string(layer),
                                      {.layers = {layer}}, layer);
    SetLayerVisible(visible);
    isUpdateTexture = true;
}

} // namespace velura
