// The Bake command of the Workspace and Source "Save ...", which writes the silhouette
// template a source is painted on.
#include "app/workspace.h"

#include "app/failure_reason.h"

#include "bake/projection_bake.h"
#include "bake/silhouette.h"
#include "platform/file_error.h"
#include "platform/files.h"

namespace velura {

bool Workspace::Bake(const TTexelMasks* masks, TObjectBaked objectBaked)
{
    if (isShadowLayer)
        return true;
    const auto side = static_cast<std::size_t>(Settings.SoDir);
    // A copy: the bake must not see a setting that changes while it runs.
    const TProjectionBakeSettings settings = ProjectionBakeSettingsNow();
    // The texture takes what the live layers showed: the preview shows the texture again.
    LiveBake.Drop();
    // A bake that failed or was cancelled half way is a step too: what it painted can be
    // taken back.
    const auto record = History.Begin(TStepKind::Bake, "Bake Side " + std::to_string(side),
                                      {.layers = {Settings.SoDir}}, Settings.SoDir);
    std::exception_ptr failure;
    try {
        auto worker = std::make_unique<TVELURAAeraWorker>(CS, SoBmp[side], Textures, settings, masks, std::move(objectBaked));
        if (bakeRunner_) {
            failure = bakeRunner_->RunBake(std::move(worker));
        } else {
            worker->RunHere();
            failure = worker->Failure();
        }
    } catch (...) {
        failure = std::current_exception(); // no worker, or no runner to run it
    }
    // A failed bake may have painted part of the layer, as a cancelled one does: the
    // texture is no longer the file it was read from, and the preview must show it.
    TxName.clear();
    UpdateStatusBar();
    isUpdateTexture = true;
    if (failure) {
        Fail("The bake from side " + std::to_string(side) + " could not be done.\n" + FailureReason(failure));
        return false;
    }
    return true;
}

std::optional<std::filesystem::path> Workspace::SourceSave(const std::filesystem::path& file, bool pngFilterSelected)
{
    std::filesystem::path name = file;
    name.replace_extension(pngFilterSelected ? ".png" : ".tga");
    RenameMessages.Clear();
    const auto showRenames = [this] {
        if (messages_)
            ShowRenameMessages(RenameMessages, *messages_);
        RenameMessages.Clear();
    };
    try {
        const Bitmap silhouette = DrawSilhouette(CS, Settings.SoDir, Settings.SoObjWidth);
        SaveMergedImage(name, silhouette, TextureOptions(), RenameMessages);
    } catch (const FileError& e) {
        showRenames();
        Fail("The source template could not be saved.\n" + std::string(e.what())); // names the file
        return std::nullopt;
    } catch (const std::exception&) {
        showRenames();
        Fail("The source template could not be saved.\n" + name.string() + ": " + FailureReason(std::current_exception()));
        return std::nullopt;
    }
    showRenames();
    SrName = FileNameOnly(name);
    UpdateStatusBar();
    return name;
}

} // namespace velura
