// The Source commands of the Workspace: open, reset, reset all, rotate and mirror.
#include "app/workspace.h"

#include "imaging/bitmap_ops.h"
#include "imaging/image_loading.h"
#include "platform/file_error.h"
#include "platform/files.h"

namespace velura {

namespace {

constexpr TAlphaColor OpaqueWhite = 0xFFFFFFFFu;

} // namespace

bool Workspace::LoadSourceFile(const std::filesystem::path& file)
{
    const std::size_t side = static_cast<std::size_t>(Settings.SoDir);
    try {
        if (!LoadSourceImage(file, SoBmp[side], SoPreview[side])) {
            Warn("The source image could not be read.\n" + file.string() + ": no image of a kind this program reads");
            return false;
        }
    } catch (const std::exception& e) {
        Fail("The source image could not be read.\n" + std::string(e.what()));
        return false;
    }
    ++SourceRevision[side];
    isUpdateImage1 = true;
    isUpdateTexture = true;
    SrName = FileNameOnly(file);
    UpdateStatusBar();
    return true;
}

void Workspace::SourceReset()
{
    const std::size_t side = static_cast<std::size_t>(Settings.SoDir);
    SoPreview[side].Clear(OpaqueWhite);
    SoBmp[side].SetSize(0, 0);
    ++SourceRevision[side];
    ResetPlacement(Settings.SoDir);
    SrName.clear();
    UpdateStatusBar();
    isUpdateImage1 = true;
    isUpdateTexture = true;
}

void Workspace::SourceResetAll()
{
    for (std::size_t side = 0; side < SoBmp.size(); ++side) {
        SoPreview[side].Clear(OpaqueWhite);
        SoBmp[side].SetSize(0, 0);
        ++SourceRevision[side];
    }
    ResetAllPlacements();
    SrName.clear();
    UpdateStatusBar();
    isUpdateImage1 = true;
    isUpdateTexture = true;
}

void Workspace::SourceTransform(int tag)
{
    if (!CanTransformSource())
        return;
    const std::size_t side = static_cast<std::size_t>(Settings.SoDir);
    TransformSourceImage(tag, SoBmp[side], SoPreview[side]);
    ++SourceRevision[side];
    isUpdateImage1 = true;
    isModPlane = true;
}

} // namespace velura
