// What the Workspace needs of the window around it. The Workspace never shows a window: it
// reports through these small interfaces, which the ui implements with Qt and the tests with
// fakes. Each has a null object that does nothing (null_ports.h), which the Workspace holds
// until a real part is attached, so a headless driver (the command line) needs none and the
// Workspace never asks whether a part is there.
#pragma once

#include "app/input.h"
#include "app/placements.h"
#include "app/preview_camera.h"
#include "app/side_view_transform.h"
#include "bake/worker.h"
#include "geometry/model.h"
#include "imaging/bitmap.h"
#include "platform/message_sink.h"
#include "platform/progress.h"

#include <exception>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace velura {

// Width of a text drawn in a label's font, in pixels.
class ITextMeasure {
public:
    virtual ~ITextMeasure() = default;
    virtual int TextWidth(std::string_view text) const = 0;
};

// The controls of the main window that the Workspace drives.
class IMainView {
public:
    virtual ~IMainView() = default;
    // Highlight rectangle of one button: 0..5 a side button, 6 the "Shadow" button.
    virtual void ShowSelection(int tag) = 0;
    // true: the "Shade Value" group is shown; false: the "Bake Type" group.
    virtual void ShowShadeValueGroup(bool shadeValue) = 0;
    virtual void SetBakeCaption(const std::string& caption) = 0;
    // Writes the four placement spin boxes without their change handlers writing back.
    virtual void SetPlacementBoxes(const TSoRect& rect) = 0;
    // The four status-bar labels: 0 model, 1 texture, 2 source, 3 size.
    virtual int StatusLabelWidth(int index) const = 0;
    virtual const ITextMeasure& StatusFont() const = 0;
    virtual void SetStatusText(int index, const std::string& text) = 0;
    virtual void SetMaximized() = 0;
    virtual bool IsMaximized() const = 0;
    // The save dialog asks before overwriting an existing file.
    virtual void SetSaveDialogAsksOverwrite(bool ask) = 0;
    // The status-bar progress bar.
    virtual IProgress& StatusProgress() = 0;
    // A passing message in the status bar ("The undo history was cleared ...").
    virtual void ShowStatusMessage(const std::string& /*text*/) {}
};

// The side view in the middle of the window. The Workspace composes what it shows; the view
// reports its size, shows a cursor of the set, and paints again when asked.
class ISideView {
public:
    virtual ~ISideView() = default;
    // The client size in pixels, which the drawing takes at every redraw.
    virtual TViewSize ViewSize() const = 0;
    virtual void SetViewCursor(TCursorKind kind) = 0;
    // Shows the drawing the Workspace composed (the size it gave): the view keeps its own copy
    // and paints it again.
    virtual void DrawSideView(const Bitmap& drawing) = 0;
    // Moves the two scroll bars (0..100); the Workspace ignores the change they report meanwhile.
    virtual void SetScrollBarPositions(TScrollBarPositions positions) = 0;
    // Opens the view's pop-up menu ("Reset Position", "Reset Zoom") at a point of the view.
    virtual void ShowPopupMenu(TScreenPoint at) = 0;
};

// The 3D preview on the left of the window.
class IPreview {
public:
    virtual ~IPreview() = default;
    virtual void BuildPreviewMeshes(const TOBJStates& model) = 0;
    // The texture of object i's mesh: the unlit (full-bright) material's when fullBright,
    // else the lit one's, and the mesh takes that material. The preview keeps its own copy.
    virtual void SetObjectTexture(int object, const Bitmap& image, bool fullBright) = 0;
    // The same where the image differs from the one object i's texture last took in the
    // listed rows only (ascending, each inside the image): the preview's copy takes those
    // rows. A copy of another size than the image is replaced whole.
    virtual void SetObjectTextureRows(int object, const Bitmap& image, std::span<const int> rows, bool fullBright) = 0;
    virtual void RepaintPreview() = 0;
    // Shows, hides and places the source plane; the preview paints again. Called only when
    // the plane changed.
    virtual void UpdateSourcePlane(const TSourcePlane& plane) = 0;
    // The plane's texture: the current side's full-resolution source, of which the preview
    // keeps its own copy and paints again. Called only when that source or the side changed.
    virtual void SetSourcePlaneTexture(const Bitmap& source) = 0;
    // The camera or the light moved; the preview paints again.
    virtual void SetCamera(const TPreviewCamera& camera) = 0;
};

// Runs a bake's worker while showing its progress: the window with its modal progress
// dialog, the command line with a bar on the terminal. Receives the worker not yet started;
// returns once the worker has finished, was cancelled or failed, and has been freed (its
// thread joined), so the caller may touch the textures again. Returns what made the bake
// fail: the worker's Failure(), or the runner's own exception when it could not start the
// worker; null for a bake that finished or was cancelled.
class IBakeRunner {
public:
    virtual ~IBakeRunner() = default;
    [[nodiscard]] virtual std::exception_ptr RunBake(std::unique_ptr<TWorkerThread> worker) = 0;
};

} // namespace velura
