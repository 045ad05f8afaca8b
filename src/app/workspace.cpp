// The application state: start, selection of a side, idle update, status bar and end.
#include "app/workspace.h"

#include "app/recent_objects.h"
#include "bake/silhouette.h"
#include "geometry/model_file.h"
#include "geometry/model_ops.h"
#include "geometry/sphere.h"

#include "platform/files.h"

#include <algorithm>

namespace velura {

namespace {

constexpr TAlphaColor OpaqueWhite = 0xFFFFFFFFu;
constexpr int SilhouetteSize = 255;
// The inverse of size = 2 * n - 1: (255 + 1) / 2 = 128, and 2 * 128 - 1 is 255 again. Change the
// size, not this value, and keep it odd.
constexpr int SilhouetteResolution = (SilhouetteSize + 1) / 2;

TRotation RotationOf(const Settings& s) { return TRotation{s.RotateX, s.RotateY, s.RotateZ}; }

} // namespace

// Text that fits comes back unchanged. Otherwise the ellipsis is measured along with what is left,
// and when nothing is left the result is "..." even if that is wider than width.
std::string FitText(const std::string& text, int width, const ITextMeasure& measure)
{
    if (measure.TextWidth(text) <= width)
        return text;
    std::string shortened = text;
    while (!shortened.empty() && measure.TextWidth(shortened + "...") > width) {
        shortened.pop_back();
        // Never leave half of a UTF-8 sequence behind.
        while (!shortened.empty() && (static_cast<unsigned char>(shortened.back()) & 0xC0) == 0x80)
            shortened.pop_back();
        // With a two-byte character last, such as C3 A9, pop_back takes A9, the loop above finds
        // no continuation byte, and this test removes the lead byte C3 that would otherwise stand
        // alone.
        if (!shortened.empty() && static_cast<unsigned char>(shortened.back()) >= 0xC0)
            shortened.pop_back();
    }
    return shortened + "...";
}

Workspace::Workspace(std::filesystem::path settingsFolder) : settingsFolder_(std::move(settingsFolder))
{
    for (int side = 0; side < SideCount; ++side) {
        SoBmp[static_cast<std::size_t>(side)].SetSize(0, 0);
        Bitmap& preview = SoPreview[static_cast<std::size_t>(side)];
        preview.SetSize(SourcePreviewSize, SourcePreviewSize);
        preview.Clear(OpaqueWhite);
    }
    // The qualifier is needed: inside the class the plain name finds the member without
    // parameters, which hides the free function.
    velura::ResetAllPlacements(SoRect, ModelKindMesh);
    SilhouetteBmp.SetSize(SilhouetteSize, SilhouetteSize);
}

IProgress& Workspace::Progress() { return mainView_->StatusProgress(); }

void Workspace::Warn(const std::string& text) { messages_->ShowWarning(text); }

void Workspace::Fail(const std::string& text) { messages_->ShowError(text); }

void Workspace::AttachPreview(IPreview* preview)
{
    preview_ = preview ? preview : &nullPreview_;
    // A new preview has been given no plane yet.
    placedPlane_.reset();
    // An empty optional differs from every value, so the next PlaceSourcePlane sends both the
    // source texture and the plane.
    placedSource_.reset();
}

void Workspace::FormCreate(const std::filesystem::path& modelFile, TFirstModel firstModel)
{
    ClearAll();
    // Events from the placement boxes are ignored until SyncPlacementBoxes has filled them and
    // sets this flag again.
    isSoBmpSpinEditUpdate = false;
    isFirst = true;
    ViewTransform.isScrollBarChange = true;
    PlacementEditor.MouseDown = Camera.MouseDown = MouseNone;

    // Has to come before the zoom, the model and the textures, which take their start values,
    // rotation and width from Settings.
    LoadSettings();
    Camera.isLensLight = Settings.isLensLight;

    ResetScroll();
    ResetZoom();

    // With an error code, exists does not throw; a path that cannot be examined counts as no file.
    std::error_code ec;
    if (!modelFile.empty() && std::filesystem::exists(modelFile, ec)) {
        LoadModelFile(modelFile); // which makes CS, the placements and the textures
    } else if (firstModel == TFirstModel::Sphere) {
        LoadDefaultSphere(CSOrg, ModelKind, Progress());
        CopyModel(CSOrg, CS, RotationOf(Settings));
        ++ModelRevision;
        ResetAllPlacements();
        CreateTextures(CS.Count);
    }
    History.Clear(Settings);
    RefreshRecentObjects();

    ApplyOverwriteOption();
    if (Settings.MaximizedWindow)
        mainView_->SetMaximized();

    UpdateSidePanels();
    UpdateStatusBar();
    UpdateSideButtons();

    // One flag is enough: after building the meshes the idle pass raises isUpdateTexture itself.
    isUpdateModel = true;
}

// A failed read does not end the method: the model that stands in gets its placements, textures
// and cleared history like any other. Only the recent list and the return value tell the two cases
// apart.
bool Workspace::LoadModelFile(const std::filesystem::path& file)
{
    const TModelRead read = ReadModelFile(CSOrg, file, ModelKind, Progress(), *messages_, ModelNormals);
    if (KeepsModelOriginal) {
        CopyModel(CSOrg, CS, RotationOf(Settings));
    } else {
        CS = std::move(CSOrg);
        // A move need not empty its source, so CSOrg is set to an empty model explicitly.
        CSOrg = TOBJStates{};
        TurnModel(CS, RotationOf(Settings));
    }
    ++ModelRevision;
    ResetAllPlacements();
    // Needs CS complete, since there is one texture per object and CS.Count gives the number.
    CreateTextures(CS.Count);
    ScName = FileNameOnly(file);
    UpdateStatusBar();
    isUpdateImage1 = isUpdateModel = isUpdateTexture = true;
    // The steps belong to the model they were made on.
    const bool hadHistory = !History.IsEmpty();
    History.Clear(Settings);
    if (hadHistory)
        ShowStatusMessage("A new model was opened: the undo history was cleared.");
    if (read == TModelRead::Read) {
        std::error_code ec;
        const std::filesystem::path absolute = std::filesystem::absolute(file, ec);
        // Stored as an absolute path so that the entry does not depend on the working directory;
        // if that cannot be made, the path is stored as given.
        AddRecentObject(Settings.RecentObjects, (ec ? file : absolute).string());
        RefreshRecentObjects();
    }
    return read == TModelRead::Read;
}

void Workspace::FormShow() { isFirst = false; }

void Workspace::FormDestroy(bool lensLightChecked)
{
    Settings.isLensLight = lensLightChecked;
    // An exception must not leave this method, or the model and the textures below would not be
    // released.
    try {
        SaveSettings(mainView_->IsMaximized());
    } catch (const std::exception& e) {
        Fail(std::string("The settings could not be saved.\n") + e.what());
    }
    ClearModel(CS);
    ClearModel(CSOrg);
    FreeTextures();
}

void Workspace::ApplyRotation()
{
    const auto record = History.Begin(TStepKind::ModelRotation, "Rotate Model", {.rotation = true}, std::nullopt,
                                      TMergeKind::Box);
    // Starts from CSOrg each time, so angles replace each other instead of adding up: 30 degrees
    // followed by 40 gives 40, not 70.
    RotateModelCopy(CSOrg, CS, RotationOf(Settings));
    NormalizeModel(CS);
    ++ModelRevision;
    // Until the idle pass runs, this flag also keeps RedrawSideView from reusing the silhouette of
    // the model as it was before the turn.
    isUpdateImage1 = true;
    isUpdateModel = true;
}

void Workspace::LoadSettings()
{
    const std::string problem = velura::LoadSettings(Settings, settingsFolder_, SettingsUse);
    ApplyMemoryBudget(Settings);
    History.SetMemoryLimitMB(Settings.UndoMemoryMB);
    if (!problem.empty())
        Warn(problem);
    // CurSideAxes is derived from SoDir and goes to the side view drawing with it; code that
    // changes SoDir must set it again.
    CurSideAxes = SideAxes[static_cast<std::size_t>(Settings.SoDir)];
}

void Workspace::SaveSettings(bool maximized)
{
    velura::SaveSettings(Settings, settingsFolder_, maximized);
    CurSideAxes = SideAxes[static_cast<std::size_t>(Settings.SoDir)];
}

void Workspace::ValidateSettings()
{
    velura::ValidateSettings(Settings);
    CurSideAxes = SideAxes[static_cast<std::size_t>(Settings.SoDir)];
}

void Workspace::SelectSide(int tag)
{
    if (tag < 0 || tag > ShadowLayer)
        return;
    // The shadow layer leaves SoDir and its axes alone: after tag 2 and then tag 6, SoDir is still
    // 2 while SelectedLayer gives 6.
    if (tag > 5) {
        BakeCaption = CaptionBakeShadow;
    } else {
        Settings.SoDir = tag;
        CurSideAxes = SideAxes[static_cast<std::size_t>(tag)];
        BakeCaption = CaptionBake;
    }
    mainView_->SetBakeCaption(BakeCaption);
    // Set before the two updates below, because both read it to decide what to show.
    isShadowLayer = (tag == ShadowLayer);
    UpdateSideButtons();
    UpdateSidePanels();
}

// Adapts the Workspace to the Steps that RunIdlePass calls. Being nested, it can reach the private
// methods and preview_.
struct Workspace::IdleSteps {
    Workspace& w;
    void RefreshSideView() { w.RefreshSideView(); }
    void BuildPreviewMeshes()
    {
        w.preview_->BuildPreviewMeshes(w.CS);
        w.LiveBake.ForgetMerged(); // new meshes hold no texture
    }
    void ApplyPreviewTextures()
    {
        w.ApplyTexturesToPreview(w.CollectUVProfs());
        w.preview_->RepaintPreview();
    }
    void PlaceSourcePlane() { w.PlaceSourcePlane(); }
};

void Workspace::IdleUpdate()
{
    IdleSteps steps{*this};
    // Runs first so that a texture update it asks for is done in this same pass and not left for
    // the next one.
    LiveBakeStep();
    RunIdlePass(steps);
}

// Runs in every idle pass once isModPlane is raised, so it compares with what the preview last got
// and usually sends nothing.
void Workspace::PlaceSourcePlane()
{
    const int side = Settings.SoDir;
    TSourcePlane plane;
    if (isShadowLayer) {
        // Hidden, and otherwise left where it was.
        plane = placedPlane_.value_or(TSourcePlane{});
        // Only the visibility changes and placedSource_ is kept, so returning to the same side
        // with an unchanged source shows the plane again without copying the texture.
        plane.visible = false;
    } else {
        plane = SourcePlaneOf(side, SoRect[static_cast<std::size_t>(side)]);
        const std::pair<int, std::uint64_t> source{side, SourceRevision[static_cast<std::size_t>(side)]};
        // The revision catches a new image on the same side: {2, 5} becoming {2, 6} sends the
        // texture again, even when the plane has not moved.
        if (placedSource_ != source) {
            preview_->SetSourcePlaneTexture(SoBmp[static_cast<std::size_t>(side)]);
            placedSource_ = source;
        }
    }
    if (placedPlane_ != plane) {
        preview_->UpdateSourcePlane(plane);
        placedPlane_ = plane;
    }
}

void Workspace::RefreshSideView() { RedrawSideView(false); }

void Workspace::RefreshSideViewKeepingSilhouette() { RedrawSideView(true); }

void Workspace::RedrawSideView(bool keepSilhouette)
{
    // Read before it is cleared, since a pending model change makes the stored silhouette stale.
    const bool modelMayHaveChanged = isUpdateImage1;
    isUpdateImage1 = false;
    const bool silhouetteCurrent = keepSilhouette && !modelMayHaveChanged && silhouetteSide_ == Settings.SoDir;
    // With the flag cleared, this is the only record that the silhouette is out of date. If the
    // view has no size now, nothing is rebuilt, and the -1 makes the next redraw with a size do
    // it.
    if (!silhouetteCurrent)
        silhouetteSide_ = -1;
    const TViewSize size = sideView_->ViewSize();
    ViewTransform.TakeViewSize(size);
    // Without a view to show it (the command line, a view shrunk to nothing) the silhouette
    // is not worth its depth map.
    if (size.width > 0 && size.height > 0) {
        if (!silhouetteCurrent) {
            DrawSilhouette(CS, Settings.SoDir, SilhouetteResolution, SilhouetteBmp, SilhouetteScratch);
            silhouetteSide_ = Settings.SoDir;
        }
        const auto side = static_cast<std::size_t>(Settings.SoDir);
        // Must precede Draw, which reads SoPreview of this side.
        MakeDueSourcePreview(side);
        SideViewDrawing.Draw(size, ViewTransform, {&SilhouetteBmp, &SoPreview[side], SoRect[side], CurSideAxes});
    } else {
        SideViewDrawing.Draw(size, ViewTransform, {});
    }
    sideView_->DrawSideView(SideViewDrawing.Image());
    // Passing true here would call RefreshSideView and come back to this method without end.
    SyncPlacementBoxes(false);
}

void Workspace::PlacementBoxesChanged(const TSoRect& shown)
{
    if (!isSoBmpSpinEditUpdate)
        return;
    // Begun before SoRect is written, as in the pointer and key handlers, so that the step starts
    // from the old placement.
    const auto record = History.Begin(TStepKind::Placement, "Move Placement", {.placements = true}, Settings.SoDir,
                                      TMergeKind::Box);
    SoRect[static_cast<std::size_t>(Settings.SoDir)] = shown;
    // The preview's source plane follows the boxes as it follows a drag.
    isModPlane = true;
    PlacementMoved();
    RefreshSideViewKeepingSilhouette();
}

void Workspace::SyncPlacementBoxes(bool redraw)
{
    // While the boxes are written, a change event they send back ends at the guard in
    // PlacementBoxesChanged, without an undo step or another redraw.
    isSoBmpSpinEditUpdate = false;
    mainView_->SetPlacementBoxes(SoRect[static_cast<std::size_t>(Settings.SoDir)]);
    isSoBmpSpinEditUpdate = true;
    if (redraw)
        RefreshSideView();
}

void Workspace::UpdateSidePanels()
{
    mainView_->ShowShadeValueGroup(isShadowLayer);
    // With the shadow layer selected the side view is not redrawn here and keeps its last picture.
    if (!isShadowLayer)
        RefreshSideView();
}

void Workspace::UpdateSideButtons()
{
    mainView_->ShowSelection(isShadowLayer ? ShadowLayer : Settings.SoDir);
    isModPlane = true;
}

void Workspace::ApplyOverwriteOption()
{
    // With the option off, saving to an existing name writes a numbered file instead, so there is
    // no overwriting to ask about.
    SaveDialogAsksOverwrite = Settings.FileOverWrite;
    mainView_->SetSaveDialogAsksOverwrite(SaveDialogAsksOverwrite);
}

void Workspace::UpdateStatusBar()
{
    const std::string size = std::to_string(Settings.TxWidth);
    std::array<std::string, 4> texts{"Model: " + ScName, "Texture: " + TxName, "Source: " + SrName,
                                     "Size:" + size + "x" + size};
    for (int i = 0; i < 4; ++i) {
        std::string& text = texts[static_cast<std::size_t>(i)];
        // The first three texts carry names of any length and are shortened to their labels; the
        // size, such as "Size:1024x1024", is written whole.
        if (i < 3)
            text = FitText(text, mainView_->StatusLabelWidth(i), mainView_->StatusFont());
        mainView_->SetStatusText(i, text);
        StatusText[static_cast<std::size_t>(i)] = text;
    }
}

void Workspace::ResetPlacement(int side) { velura::ResetPlacement(SoRect, ModelKind, side); }

void Workspace::ResetAllPlacements() { velura::ResetAllPlacements(SoRect, ModelKind); }

void Workspace::ResetZoom() { ViewTransform.ResetZoom(Settings); }

void Workspace::ResetScroll() { ViewTransform.ResetScroll(); }

// The scroll is reset before the redraw that shows it. The bars follow last, through
// SyncScrollBars, which keeps their own events from changing the scroll again.
void Workspace::PopupResetPosition()
{
    ResetScroll();
    UpdateSidePanels();
    SyncScrollBars();
}

void Workspace::PopupResetZoom()
{
    ResetZoom();
    UpdateSidePanels();
    SyncScrollBars();
}

} // namespace velura
