// Live Bake in the Workspace: placement moves, the idle step and the Texture menu's item.
#include "app/workspace.h"

namespace velura {

TProjectionBakeSettings Workspace::ProjectionBakeSettingsNow() const
{
    TProjectionBakeSettings settings;
    settings.SoDir = Settings.SoDir;
    settings.CurSideAxes = CurSideAxes;
    settings.Placement = SoRect[static_cast<std::size_t>(Settings.SoDir)];
    settings.BakeType = Settings.BakeType;
    settings.TxWidth = Settings.TxWidth;
    settings.dpWidth = Settings.DepthMapWidth;
    return settings;
}

void Workspace::PlacementMoved()
{
    if (Settings.isLiveBake && !isShadowLayer)
        LiveBake.PlacementMoved();
}

void Workspace::LiveBakeStep()
{
    bool changed = false;
    const auto side = static_cast<std::size_t>(Settings.SoDir);
    // Without a source there is nothing to place.
    if (!Settings.isLiveBake || isShadowLayer || SoBmp[side].IsEmpty()) {
        changed = LiveBake.IsShowing();
        LiveBake.Drop();
    } else {
        changed = LiveBake.Update(CS, ModelRevision, SoBmp[side], SourceRevision[side], ProjectionBakeSettingsNow());
    }
    // The pass that follows hands the preview its textures, live layers and all.
    if (changed)
        isUpdateTexture = true;
}

void Workspace::LiveBakeLayerChanged(int layer)
{
    if (LiveBake.IsShowing() && (layer < 0 || layer == LiveBake.Side())) {
        LiveBake.Drop();
        isUpdateTexture = true;
    }
}

void Workspace::ToggleLiveBake()
{
    Settings.isLiveBake = !Settings.isLiveBake;
    if (!Settings.isLiveBake) {
        const bool showing = LiveBake.IsShowing();
        LiveBake.Release();
        if (showing)
            isUpdateTexture = true; // the preview shows the textures again
    }
}

} // namespace velura
