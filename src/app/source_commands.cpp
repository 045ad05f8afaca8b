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

// The file is read in full before TakeSourceImage touches the Workspace; a failure recorded in the
// result is reported there.
bool Workspace::LoadSourceFile(const std::filesystem::path& file) { return TakeSourceImage(file, ReadSourceImage(file)); }

bool Workspace::TakeSourceImage(const std::filesystem::path& file, TSourceRead read)
{
    const std::size_t side = static_cast<std::size_t>(Settings.SoDir);
    const auto record = History.Begin(TStepKind::SourceOpen, "Open Source", {.sources = {Settings.SoDir}},
                                      Settings.SoDir);
    try {
        // Rethrown inside the try so that the handler below can take its text. An exception is
        // reported through Fail, a file that is simply no known image through Warn; both return
        // before the side's bitmaps, revision or name change.
        if (read.failure)
            std::rethrow_exception(read.failure);
        if (!read.read) {
            Warn("The source image could not be read.\n" + file.string() + ": no image of a kind this program reads");
            return false;
        }
    } catch (const std::exception& e) {
        Fail("The source image could not be read.\n" + std::string(e.what()));
        return false;
    }
    // The preview may arrive empty; MakeDueSourcePreview then builds it from the source when it is
    // needed.
    SoBmp[side] = std::move(read.source);
    SoPreview[side] = std::move(read.preview);
    ++SourceRevision[side];
    isUpdateImage1 = true;
    isUpdateTexture = true;
    SrName = FileNameOnly(file);
    UpdateStatusBar();
    return true;
}

void Workspace::MakeDueSourcePreview(std::size_t side)
{
    // After a reset the source is empty, so the white preview is left alone; one that already
    // exists is not made again.
    if (SoPreview[side].IsEmpty() && !SoBmp[side].IsEmpty())
        MakeSourcePreview(SoBmp[side], SoPreview[side]);
}

void Workspace::SourceReset()
{
    const std::size_t side = static_cast<std::size_t>(Settings.SoDir);
    // Unlike opening a source, a reset also moves the placement, so the step covers both. It
    // begins before the first change.
    const auto record = History.Begin(TStepKind::SourceReset, "Reset Source",
                                      {.placements = true, .sources = {Settings.SoDir}}, Settings.SoDir);
    SoPreview[side].Clear(OpaqueWhite);
    // A size of 0 by 0 marks the side as having no source, while its preview stays as a white
    // picture.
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
    // The side numbers are written out here, but the loop below runs over SoBmp.size(); the two
    // must agree, or a side would be reset without being named in the step.
    const auto record = History.Begin(TStepKind::SourceResetAll, "Reset All Sources",
                                      {.placements = true, .sources = {0, 1, 2, 3, 4, 5}});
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
    static constexpr const char* captions[] = {"Rotate Source", "Flip Source Horizontal", "Flip Source Vertical"};
    // Tags 0, 1 and 2 pick their caption. Another tag gets the general one instead of reading past
    // the array, and is still handed to TransformSourceImage.
    const auto record = History.Begin(TStepKind::SourceTransform, tag >= 0 && tag < 3 ? captions[tag] : "Transform Source",
                                      {.sources = {Settings.SoDir}}, Settings.SoDir);
    // The transform takes source and preview together, so a preview still owed is made first, from
    // the source as it stands before the turn. SrName stays, since the image still comes from the
    // same file.
    MakeDueSourcePreview(side);
    TransformSourceImage(tag, SoBmp[side], SoPreview[side]);
    ++SourceRevision[side];
    isUpdateImage1 = true;
    isModPlane = true;
}

} // namespace velura
