// Fakes of the window parts the Workspace drives, recording what they were told.
#pragma once

#include "app/ports.h"

#include <array>
#include <functional>
#include <string>
#include <vector>

namespace velura::testing {

// Every character is 7 pixels wide.
class FixedWidthMeasure final : public ITextMeasure {
public:
    // Counts bytes, not letters: "tex.png" measures 49 pixels, but a UTF-8 letter of two bytes
    // measures 14.
    int TextWidth(std::string_view text) const override { return 7 * static_cast<int>(text.size()); }
};

class RecordingProgress final : public IProgress {
public:
    void SetMax(int m) override { max = m; }
    // Keeps each value in order, so a test can check the whole course of a run; the maximum keeps
    // only the last one told.
    void SetValue(int v) override { values.push_back(v); }
    void ProcessEvents() override { ++events; }
    int max = 0;
    std::vector<int> values;
    int events = 0;
};

// One log of calls shared by all fakes, so tests can check the order across them.
struct CallLog {
    std::vector<std::string> calls;
};

// Only the placement boxes go into the shared log. The other setters just store their value, so
// status texts or captions never disturb a test that compares the log exactly.
class FakeMainView final : public IMainView {
public:
    // Keeps a reference, so the log must outlive the fake; declare it before the fakes in a
    // fixture.
    explicit FakeMainView(CallLog& log) : log_(log) {}
    void ShowSelection(int tag) override { selection = tag; }
    void ShowShadeValueGroup(bool shade) override { shadeGroup = shade; }
    void SetBakeCaption(const std::string& c) override { bakeCaption = c; }
    void SetPlacementBoxes(const TSoRect& r) override
    {
        boxes = r;
        log_.calls.push_back("boxes");
    }
    // The label index is ignored: one width serves all labels.
    int StatusLabelWidth(int) const override { return labelWidth; }
    const ITextMeasure& StatusFont() const override { return measure; }
    // The index must be 0 to 3, since the array access is unchecked and a negative index turns
    // into a huge one.
    void SetStatusText(int i, const std::string& t) override { status[static_cast<std::size_t>(i)] = t; }
    void SetMaximized() override { maximized = true; }
    bool IsMaximized() const override { return maximized; }
    void SetSaveDialogAsksOverwrite(bool ask) override { asksOverwrite = ask; }
    IProgress& StatusProgress() override { return progress; }

    int selection = -1;
    bool shadeGroup = false;
    std::string bakeCaption;
    TSoRect boxes{};
    int labelWidth = 200;
    FixedWidthMeasure measure;
    std::array<std::string, 4> status;
    bool maximized = false;
    bool asksOverwrite = false;
    RecordingProgress progress;

private:
    CallLog& log_;
};

class FakeSideView final : public ISideView {
public:
    explicit FakeSideView(CallLog& log) : log_(log) {}
    TViewSize ViewSize() const override { return size; }
    // Leaves no log entry, so a test of hovering can demand an empty log and still read the
    // cursor.
    void SetViewCursor(TCursorKind kind) override { cursor = kind; }
    // The picture is stored and logged before the hook runs. Events the hook sends back therefore
    // see the new drawing, and whatever they log comes after this entry.
    void DrawSideView(const Bitmap& d) override
    {
        drawing = d;
        log_.calls.push_back("side view");
        if (onDraw)
            onDraw();
    }
    // The hook runs inside the program's own call, so a test can answer with a scroll event while
    // the program is still moving the bars.
    void SetScrollBarPositions(TScrollBarPositions p) override
    {
        scrollBars = p;
        log_.calls.push_back("scroll bars");
        if (onScrollBars)
            onScrollBars(p);
    }
    void ShowPopupMenu(TScreenPoint at) override
    {
        menuAt = at;
        log_.calls.push_back("menu");
    }
    TViewSize size{500, 500};
    TCursorKind cursor = TCursorKind::ArrowW;
    TScrollBarPositions scrollBars;
    TScreenPoint menuAt;
    Bitmap drawing; // the last one shown
    // What a real view may do meanwhile: handle events while painting, report the change of
    // the scroll bars the program moves.
    std::function<void()> onDraw;
    std::function<void(TScrollBarPositions)> onScrollBars;

private:
    CallLog& log_;
};

class FakePreview final : public IPreview {
public:
    explicit FakePreview(CallLog& log) : log_(log) {}
    // Only the object count is kept; the geometry is not looked at.
    void BuildPreviewMeshes(const TOBJStates& model) override
    {
        objects = model.Count;
        log_.calls.push_back("meshes");
    }
    void SetObjectTexture(int object, const Bitmap& image, bool unlit) override
    {
        // Grows to fit the index, so object 2 arriving first gives three entries, the first two
        // empty. Nothing here shrinks the list: images of an earlier, larger model stay in it.
        if (textures.size() <= static_cast<std::size_t>(object))
            textures.resize(static_cast<std::size_t>(object) + 1);
        textures[static_cast<std::size_t>(object)] = image;
        fullBright = unlit;
        if (rowsTaken.size() <= static_cast<std::size_t>(object))
            rowsTaken.resize(static_cast<std::size_t>(object) + 1);
        rowsTaken[static_cast<std::size_t>(object)] = {true, {}};
        log_.calls.push_back("texture " + std::to_string(object));
    }
    // Takes the rows into its copy as a preview does; a copy of another size is replaced.
    void SetObjectTextureRows(int object, const Bitmap& image, std::span<const int> rows, bool unlit) override
    {
        // The length test must come first, as the size tests index the list. The whole-image call
        // writes its own log entry, hence the early return: going on would log the texture twice.
        if (textures.size() <= static_cast<std::size_t>(object) ||
            textures[static_cast<std::size_t>(object)].Width() != image.Width() ||
            textures[static_cast<std::size_t>(object)].Height() != image.Height()) {
            SetObjectTexture(object, image, unlit);
            return;
        }
        Bitmap& copy = textures[static_cast<std::size_t>(object)];
        // Copies the listed rows and no others, so a changed row missing from the list stays stale
        // and shows when the images are compared. Each row must lie inside the image.
        for (const int y : rows)
            std::copy_n(image.Row(y), image.Width(), copy.Row(y));
        fullBright = unlit;
        // Needs no resize: the whole-image call grows both lists together, and an object gets here
        // only after one.
        rowsTaken[static_cast<std::size_t>(object)] = {false, std::vector<int>(rows.begin(), rows.end())};
        // The same text as for a whole image; the rows taken tell the two apart.
        log_.calls.push_back("texture " + std::to_string(object));
    }
    void RepaintPreview() override { log_.calls.push_back("repaint"); }
    void UpdateSourcePlane(const TSourcePlane& p) override
    {
        plane = p;
        log_.calls.push_back("plane");
    }
    void SetSourcePlaneTexture(const Bitmap& source) override
    {
        planeTexture = source;
        log_.calls.push_back("plane texture");
    }
    void SetCamera(const TPreviewCamera& c) override
    {
        camera = c;
        log_.calls.push_back("camera");
    }
    // Stays -1 until meshes are built, which differs from a model of 0 objects.
    int objects = -1;
    TSourcePlane plane;
    Bitmap planeTexture;
    TPreviewCamera camera;
    std::vector<Bitmap> textures;
    // Per object, what the last hand-off gave: the whole image, or these rows of it.
    struct TRowsTaken {
        bool whole = true;
        std::vector<int> rows;
    };
    std::vector<TRowsTaken> rowsTaken;
    bool fullBright = false;

private:
    CallLog& log_;
};

// Messages stay out of the shared log, so their order against the view calls is not recorded.
class FakeMessages final : public IMessageSink {
public:
    void ShowWarning(const std::string& t) override { warnings.push_back(t); }
    void ShowError(const std::string& t) override { errors.push_back(t); }
    std::vector<std::string> warnings, errors;
};

} // namespace velura::testing
