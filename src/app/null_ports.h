// The null objects of the ports: what a Workspace without a window talks to. Each does
// nothing and reports an empty view, so the Workspace needs no check for a missing part.
#pragma once

#include "app/ports.h"

#include <climits>

namespace velura {

class NullTextMeasure final : public ITextMeasure {
public:
    int TextWidth(std::string_view) const override { return 0; }
};

// A status bar without a width limit, so texts are kept whole.
class NullMainView final : public IMainView {
public:
    void ShowSelection(int) override {}
    void ShowShadeValueGroup(bool) override {}
    void SetBakeCaption(const std::string&) override {}
    void SetPlacementBoxes(const TSoRect&) override {}
    int StatusLabelWidth(int) const override { return INT_MAX; }
    const ITextMeasure& StatusFont() const override { return measure_; }
    void SetStatusText(int, const std::string&) override {}
    void SetMaximized() override {}
    bool IsMaximized() const override { return false; }
    void SetSaveDialogAsksOverwrite(bool) override {}
    IProgress& StatusProgress() override { return progress_; }

private:
    NullTextMeasure measure_;
    NullProgress progress_;
};

class NullSideView final : public ISideView {
public:
    TViewSize ViewSize() const override { return {}; }
    void SetViewCursor(TCursorKind) override {}
    void DrawSideView(const Bitmap&) override {}
    void SetScrollBarPositions(TScrollBarPositions) override {}
    void ShowPopupMenu(TScreenPoint) override {}
};

class NullPreview final : public IPreview {
public:
    void BuildPreviewMeshes(const TOBJStates&) override {}
    void SetObjectTexture(int, const Bitmap&, bool) override {}
    void SetObjectTextureRows(int, const Bitmap&, std::span<const int>, bool) override {}
    void RepaintPreview() override {}
    void UpdateSourcePlane(const TSourcePlane&) override {}
    void SetSourcePlaneTexture(const Bitmap&) override {}
    void SetCamera(const TPreviewCamera&) override {}
};

} // namespace velura
