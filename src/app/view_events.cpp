// The Workspace's side of the side view's and the preview's mouse, wheel, key and scroll-bar
// events: the interaction classes decide, the Workspace redraws and tells the views.
#include "app/workspace.h"

#include "app/preview_scene.h"

namespace velura {

void Workspace::ApplySideViewOutcome(const TSideViewOutcome& outcome)
{
    if (outcome.cursor)
        sideView_->SetViewCursor(*outcome.cursor);
    if (outcome.redraw)
        RefreshSideViewKeepingSilhouette();
    if (outcome.syncScrollBars)
        SyncScrollBars();
    if (outcome.menuAt)
        sideView_->ShowPopupMenu(*outcome.menuAt);
    if (outcome.placementDone)
        isModPlane = true; // the preview's source plane follows
}

void Workspace::SideViewPointer(const TPointerEvent& event)
{
    // A move that arrives while a press or move is being drawn is dropped, so the view keeps
    // up with the mouse.
    if (PlacementEditor.isDrawing && event.kind == TPointerEvent::Kind::Move)
        return;
    const bool drawing = PlacementEditor.isDrawing;
    PlacementEditor.isDrawing = event.kind != TPointerEvent::Kind::Release;
    // A press begins a drag: whatever it moves until the release is one step.
    if (event.kind == TPointerEvent::Kind::Press)
        History.BreakMerge();
    const auto record = History.Begin(TStepKind::Placement, "Move Placement", {.placements = true}, Settings.SoDir,
                                      TMergeKind::Drag);
    TSoRect& placement = SoRect[static_cast<std::size_t>(Settings.SoDir)];
    const TSoRect before = placement;
    ApplySideViewOutcome(PlacementEditor.Pointer(event, placement, ViewTransform));
    PlacementEditor.isDrawing = drawing;
    if (placement != before)
        PlacementMoved();
}

void Workspace::SideViewWheel(const TWheelEvent& event)
{
    ViewTransform.Wheel(event, sideView_->ViewSize(), Settings);
    RefreshSideViewKeepingSilhouette();
    SyncScrollBars();
}

void Workspace::SideViewKey(const TKeyEvent& event)
{
    if (isFirst)
        return;
    TSoRect& placement = SoRect[static_cast<std::size_t>(Settings.SoDir)];
    const TSoRect before = placement;
    {
        // Arrow keys one after the other are one step, until another key comes between.
        const auto record = History.Begin(TStepKind::Placement, "Move Placement", {.placements = true},
                                          Settings.SoDir, TMergeKind::Keys);
        ApplySideViewOutcome(PlacementEditor.Key(event, placement, ViewTransform, Settings));
    }
    // A nudge moves the preview's source plane as a drag does.
    if (placement != before) {
        isModPlane = true;
        PlacementMoved();
    } else if (event.kind == TKeyEvent::Kind::Release)
        History.BreakMerge();
}

void Workspace::SideViewScrollBarX(int position)
{
    if (!ViewTransform.isScrollBarChange)
        return;
    ViewTransform.SetScrollFromBarX(position);
    RefreshSideViewKeepingSilhouette();
}

void Workspace::SideViewScrollBarY(int position)
{
    if (!ViewTransform.isScrollBarChange)
        return;
    ViewTransform.SetScrollFromBarY(position);
    RefreshSideViewKeepingSilhouette();
}

void Workspace::SideViewResized()
{
    RefreshSideViewKeepingSilhouette();
    SyncScrollBars();
}

void Workspace::SyncScrollBars()
{
    ViewTransform.isScrollBarChange = false;
    sideView_->SetScrollBarPositions(ViewTransform.ScrollBarPositions());
    ViewTransform.isScrollBarChange = true;
}

void Workspace::ShowCamera()
{
    preview_->SetCamera(Camera);
}

void Workspace::PreviewPointer(const TPointerEvent& event)
{
    if (Camera.Pointer(event))
        ShowCamera();
}

void Workspace::PreviewWheel(const TWheelEvent& event)
{
    Camera.Wheel(event);
    ShowCamera();
}

void Workspace::PreviewLight()
{
    Camera.PointLight();
    ShowCamera();
}

TDbl3D Workspace::EyeVector() const { return EyeVectorOf(Camera); }

TDbl3D Workspace::LightVector() const { return LightVectorOf(Camera); }

void Workspace::LensLightChanged(bool checked)
{
    Camera.isLensLight = checked;
    if (checked)
        PreviewLight();
}

} // namespace velura
