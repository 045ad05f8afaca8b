// The undo history driven without a window: every kind of edit taken back and made again
// byte for byte, merging, the bound on its memory, the captions, and the model's opening.
#include "app/support/fake_views.h"
#include "support/temp_dir.h"
#include "app/workspace.h"

#include "imaging/bitmap_ops.h"
#include "imaging/tga.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

namespace velura {
namespace {

using testing::CallLog;
using testing::FakeMainView;
using testing::FakeMessages;
using testing::FakePreview;
using testing::FakeSideView;
using testing::TempDir;
using Kind = TPointerEvent::Kind;

// Everything an edit may change, compared as a whole.
struct TWhole {
    // Cleared is kept apart from the pixels, so a layer that was never written and one painted
    // with transparent pixels count as different states, and undo has to bring back the right one.
    struct TLayerBytes {
        bool visible;
        bool cleared;
        Bitmap pixels;
        friend bool operator==(const TLayerBytes&, const TLayerBytes&) = default;
    };
    std::vector<std::vector<TLayerBytes>> layers;
    // The size needs its own entry: cleared layers are recorded with an empty bitmap, so a change
    // of size would not show in their pixels.
    std::vector<int> layerSides;
    std::array<Bitmap, 6> sources, previews;
    TSoRects placements;
    TOBJStates cs, csOrg;
    Settings settings;
    std::string srName, txName;
    // A new member takes part in the comparison by itself, but WholeOf has to fill it too; left at
    // its default it would be equal on both sides and check nothing.
    friend bool operator==(const TWhole&, const TWhole&) = default;
};

// Takes the state by value, so that a snapshot made before an edit can be compared after the
// Workspace has moved on.
TWhole WholeOf(const Workspace& ws)
{
    TWhole whole;
    for (const TTxClass& texture : ws.Textures) {
        whole.layerSides.push_back(texture.LayerSide());
        auto& layers = whole.layers.emplace_back();
        for (int i = 0; i < TxLayerCount; ++i)
            layers.push_back({texture.Tx[static_cast<std::size_t>(i)].isVisible, texture.IsCleared(i),
                              texture.IsCleared(i) ? Bitmap() : texture.LayerCopy(i)});
    }
    whole.sources = ws.SoBmp;
    whole.previews = ws.SoPreview;
    whole.placements = ws.SoRect;
    whole.cs = ws.CS;
    whole.csOrg = ws.CSOrg;
    whole.settings = ws.Settings;
    whole.srName = ws.SrName;
    whole.txName = ws.TxName;
    return whole;
}

// An opaque test image in which red grows with x, green with y and blue is x ^ y, so flips and
// turns give a different picture. At 96 x 64 the pixel (48, 16) has red 48 * 255 / 96 = 127, green
// 16 * 255 / 64 = 63 and blue 48 ^ 16 = 32, that is 0xFF7F3F20.
Bitmap Gradient(int width, int height)
{
    Bitmap b(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            b.SetPixel(x, y, 0xFF000000u | static_cast<TAlphaColor>((x * 255 / width) << 16 | (y * 255 / height) << 8 | ((x ^ y) & 0xFF)));
    return b;
}

// Bakes on the calling thread, so the bake is over when RunBake returns and the tests need no
// waiting. The count of runs tells a redo that puts bytes back from one that bakes again.
class CountingBakeRunner final : public IBakeRunner {
public:
    std::exception_ptr RunBake(std::unique_ptr<TWorkerThread> worker) override
    {
        ++runs;
        // The hook runs inside the command that started the bake but before the worker does, so it
        // sees the Workspace in mid-bake.
        if (during)
            during();
        worker->RunHere();
        return worker->Failure();
    }
    int runs = 0;
    std::function<void()> during;
};

// The members are public because the lambdas of EditCases stand outside the class and call
// GiveSource, WriteImage and Key through a reference.
class HistoryTest : public ::testing::Test {
public:
    // A test that needs its own Setup.ini has to write it before calling this, as the settings are
    // read from the folder here. Everything is attached before FormCreate, and one idle pass is
    // run so that the test starts from a settled state.
    Workspace& Start()
    {
        ws = std::make_unique<Workspace>(dir.path());
        ws->AttachMainView(&view);
        ws->AttachSideView(&side);
        ws->AttachPreview(&preview);
        ws->AttachMessageSink(&messages);
        ws->AttachBakeRunner(&runner);
        ws->FormCreate();
        ws->FormShow();
        ws->IdleUpdate();
        return *ws;
    }
    // A source on the current side, set without a step.
    void GiveSource()
    {
        // Writes the fields directly instead of going through a command, which is what keeps the
        // history empty. The preview is an image of its own, not one derived from the source,
        // since both are compared.
        const auto current = static_cast<std::size_t>(ws->Settings.SoDir);
        ws->SoBmp[current] = Gradient(96, 64);
        ws->SoPreview[current] = Gradient(256, 256);
        ws->SrName = "given.tga";
    }
    std::filesystem::path WriteImage(const std::string& name, int width, int height)
    {
        const std::filesystem::path file = dir.path() / name;
        WriteTGAFile(file, Gradient(width, height), "", true);
        return file;
    }
    std::filesystem::path WriteModel()
    {
        const std::filesystem::path file = dir.path() / "tri.obj";
        // The stream is a temporary, closed at the end of this statement, so the file is complete
        // before its path is handed out. It holds one triangle with texture coordinates.
        std::ofstream(file) << "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 0 1\nf 1/1 2/2 3/3\n";
        return file;
    }
    // One full stroke, with its release. Runs of arrow keys therefore have to merge across
    // releases, not only while a key is held down.
    void Key(TKey key)
    {
        ws->SideViewKey({TKeyEvent::Kind::Press, key, 0, {}});
        ws->SideViewKey({TKeyEvent::Kind::Release, key, 0, {}});
    }
    const TUndoStack& Steps() const { return ws->History.Stack(); }

    // The order matters: log comes before the views that hold a reference to it, and ws comes last
    // so that it is destroyed first, while the views, the sink and the runner attached to it still
    // exist.
    TempDir dir;
    CallLog log;
    FakeMainView view{log};
    FakeSideView side{log};
    FakePreview preview{log};
    FakeMessages messages;
    CountingBakeRunner runner;
    std::unique_ptr<Workspace> ws;
};

struct TEditCase {
    // Becomes the suffix of the test's name, so it must be unique and made of letters, digits and
    // underscores only, as GoogleTest requires.
    const char* name;
    // Makes what the edit needs, keeping no step.
    std::function<void(HistoryTest&, Workspace&)> setup;
    std::function<void(HistoryTest&, Workspace&)> edit;
    // The caption without its leading "Undo " or "Redo ", which the test puts in front.
    const char* caption;
};

class HistoryEditTest : public HistoryTest, public ::testing::WithParamInterface<TEditCase> {};

// Takes one snapshot before the edit and one after it, then walks between the two; each undo must
// match the first and each redo the second.
TEST_P(HistoryEditTest, UndoAndRedoGiveBackTheWorkspaceByteForByte)
{
    const TEditCase& c = GetParam();
    Workspace& w = Start();
    if (c.setup)
        c.setup(*this, w);
    ASSERT_TRUE(w.History.IsEmpty()) << "the setup keeps no step";
    const TWhole before = WholeOf(w);
    c.edit(*this, w);
    const TWhole after = WholeOf(w);
    // Without this check an edit that did nothing would pass the comparisons below.
    ASSERT_FALSE(before == after) << "the edit changes something";
    ASSERT_EQ(Steps().Count(), 1) << "one edit, one step";
    EXPECT_EQ(w.History.UndoCaption(), std::string("Undo ") + c.caption);
    EXPECT_EQ(w.History.RedoCaption(), "Redo");

    // The second round shows that undoing and redoing does not use up what the step keeps.
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(w.Undo());
        EXPECT_TRUE(WholeOf(w) == before) << "round " << round;
        EXPECT_EQ(w.History.RedoCaption(), std::string("Redo ") + c.caption);
        EXPECT_FALSE(w.History.CanUndo());
        // The idle pass runs between the steps as it would in the window, so a change it made to
        // the compared state that the step does not put right would show in the next comparison.
        w.IdleUpdate();
        ASSERT_TRUE(w.Redo());
        EXPECT_TRUE(WholeOf(w) == after) << "round " << round;
        w.IdleUpdate();
    }
    EXPECT_FALSE(w.Redo());
}

// An ASSERT inside one of these lambdas leaves only the lambda, not the test; the test then goes
// on and its own checks run against the failed edit.
const TEditCase EditCases[] = {
    {"Drag", nullptr,
     [](HistoryTest&, Workspace& w) {
         // Five moves lead from (250, 250) to (250 + 10 * 5, 250 - 4 * 5) = (300, 230), where the
         // button is released; together they must make one step.
         w.SideViewPointer({Kind::Press, 250, 250, TMouseButton::Left, {}});
         for (int i = 1; i <= 5; ++i)
             w.SideViewPointer({Kind::Move, 250.0F + 10 * i, 250.0F - 4 * i, TMouseButton::Left, {}});
         w.SideViewPointer({Kind::Release, 300, 230, TMouseButton::Left, {}});
     },
     "Move Placement"},
    {"RunOfArrowKeys", nullptr,
     [](HistoryTest& t, Workspace&) {
         // The run changes direction on the way and is still one step.
         t.Key(TKey::Right);
         t.Key(TKey::Right);
         t.Key(TKey::Up);
     },
     "Move Placement"},
    {"PlacementBoxTurned", nullptr,
     [](HistoryTest&, Workspace& w) {
         for (double size : {2.1, 2.2, 2.3})
             w.PlacementBoxesChanged({-1, -1, size, 2});
     },
     "Resize Placement"},
    {"SourceOpen", nullptr,
     [](HistoryTest& t, Workspace& w) { ASSERT_TRUE(w.LoadSourceFile(t.WriteImage("source.tga", 40, 30))); },
     "Open Source"},
    {"SourceReset", [](HistoryTest& t, Workspace& w) { t.GiveSource(); w.SoRect[0] = {0, 0, 1, 1}; },
     [](HistoryTest&, Workspace& w) { w.SourceReset(); }, "Reset Source"},
    {"SourceResetAll",
     [](HistoryTest& t, Workspace& w) {
         // Two sides get a source, so a single step has to give back the images of both, and the
         // placement of side 3 as well.
         t.GiveSource();
         w.SelectSide(3);
         t.GiveSource();
         w.SoRect[3] = {0, 0, 1, 1};
     },
     [](HistoryTest&, Workspace& w) { w.SourceResetAll(); }, "Reset All Sources"},
    {"SourceRotate", [](HistoryTest& t, Workspace&) { t.GiveSource(); },
     [](HistoryTest&, Workspace& w) { w.SourceTransform(0); }, "Rotate Source"},
    {"SourceFlipHorizontal", [](HistoryTest& t, Workspace&) { t.GiveSource(); },
     [](HistoryTest&, Workspace& w) { w.SourceTransform(1); }, "Flip Source Horizontal"},
    {"SourceFlipVertical", [](HistoryTest& t, Workspace&) { t.GiveSource(); },
     [](HistoryTest&, Workspace& w) { w.SourceTransform(2); }, "Flip Source Vertical"},
    {"Bake", [](HistoryTest& t, Workspace&) { t.GiveSource(); },
     [](HistoryTest&, Workspace& w) { ASSERT_TRUE(w.Bake()); }, "Bake Side 0"},
    {"BakeOverAnEarlierBake",
     [](HistoryTest& t, Workspace& w) {
         // The first bake runs with the history off and fills the layer, so undo has to restore
         // real pixels and not just a cleared layer. Turning the source makes the second bake
         // differ from the first; that turn does keep a step, which Clear then drops.
         t.GiveSource();
         w.History.enabled = false;
         ASSERT_TRUE(w.Bake());
         w.History.enabled = true;
         w.SourceTransform(0);
         w.History.Clear(w.Settings);
     },
     [](HistoryTest&, Workspace& w) { ASSERT_TRUE(w.Bake()); }, "Bake Side 0"},
    {"BakeShadow", [](HistoryTest&, Workspace& w) { w.SelectSide(ShadowLayer); },
     [](HistoryTest&, Workspace& w) { ASSERT_TRUE(w.BakeShadowWith({0, 5, 0}, {0, 5, 0}, 7)); }, "Bake Shadow"},
    {"TextureOpen", nullptr,
     [](HistoryTest& t, Workspace& w) { ASSERT_TRUE(w.TextureOpen(t.WriteImage("layer.tga", 64, 64), 0, 2)); },
     "Open Texture"},
    {"TextureReset",
     [](HistoryTest&, Workspace& w) {
         // Undo has to return pixels, visibility flags and the texture's name together. The pixels
         // are written straight into the layer, at the 512 size the textures start with.
         w.Textures[0].WritableLayer(1) = Gradient(512, 512);
         w.Textures[0].Tx[1].isVisible = true;
         w.Textures[0].Tx[4].isVisible = true; // cleared, yet visible
         w.TxName = "texture.png";
     },
     [](HistoryTest&, Workspace& w) { w.TextureReset(); }, "Reset Texture"},
    {"TextureSize",
     [](HistoryTest&, Workspace& w) {
         // With pixels in the layer, undo has to return the exact 512 x 512 bytes; scaling the
         // enlarged layer back down would not be enough to pass.
         w.Textures[0].WritableLayer(0) = Gradient(512, 512);
         w.Textures[0].Tx[0].isVisible = true;
     },
     [](HistoryTest&, Workspace& w) { w.SetTextureSize(1024); }, "Texture Size 1024x1024"},
    {"TextureProperty", nullptr,
     [](HistoryTest&, Workspace& w) { w.TextureProperty(TUVProf{2, 0.5, 0.25, -0.125}); }, "Texture Property"},
    {"LayerVisible",
     [](HistoryTest&, Workspace& w) { w.Textures[0].WritableLayer(0) = Gradient(512, 512); },
     [](HistoryTest&, Workspace& w) { w.LayerVisibleChanged(true); }, "Show Layer 0"},
    {"RotationBox", nullptr,
     [](HistoryTest&, Workspace& w) {
         // The setting already holds the new angle when ApplyRotation is called, so the angle to
         // go back to has to be one remembered from before. Three turns of the same box make one
         // step.
         for (double angle : {10.0, 20.0, 30.0}) {
             w.Settings.RotateX = angle;
             w.ApplyRotation();
         }
     },
     "Rotate Model"},
};

INSTANTIATE_TEST_SUITE_P(EveryKind, HistoryEditTest, ::testing::ValuesIn(EditCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A layer of 512 x 512 pixels at 4 bytes each is 1048576 bytes, which is the 1 << 20 used as the
// limit below.
TEST_F(HistoryTest, RedoOfABakeGivesItsBytesWithoutBakingAgain)
{
    Workspace& w = Start();
    GiveSource();
    ASSERT_TRUE(w.Bake());
    ASSERT_EQ(runner.runs, 1);
    const Bitmap baked = w.Textures[0].LayerCopy(0);
    // Only the layer the bake wrote is kept: the cleared one before it and the baked one,
    // packed well below its 1 MiB.
    EXPECT_LT(Steps().Bytes(), std::size_t{1} << 20);
    ASSERT_TRUE(w.Undo());
    EXPECT_TRUE(w.Textures[0].IsCleared(0));
    ASSERT_TRUE(w.Redo());
    EXPECT_EQ(runner.runs, 1);
    EXPECT_EQ(w.Textures[0].LayerCopy(0), baked);
    EXPECT_TRUE(w.Textures[0].Tx[0].isVisible);
}

TEST_F(HistoryTest, UndoWhileABakeRunsDoesNothing)
{
    Workspace& w = Start();
    GiveSource();
    w.SourceTransform(0);
    ASSERT_TRUE(w.History.CanUndo());
    // The rotation is there to be undone, yet during the bake both directions are refused and the
    // caption is the bare one.
    runner.during = [&] {
        EXPECT_FALSE(w.History.CanUndo());
        EXPECT_FALSE(w.Undo());
        EXPECT_FALSE(w.Redo());
        EXPECT_EQ(w.History.UndoCaption(), "Undo");
    };
    const TWhole rotated = WholeOf(w);
    ASSERT_TRUE(w.Bake());
    // The rotation and the bake: the refused calls neither removed a step nor moved the place in
    // the stack, so the next undo takes back the bake alone.
    EXPECT_EQ(Steps().Count(), 2);
    ASSERT_TRUE(w.Undo());
    EXPECT_TRUE(WholeOf(w) == rotated);
}

TEST_F(HistoryTest, MergingLastsAsLongAsTheEdit)
{
    Workspace& w = Start();
    // Two drags are two steps.
    for (int drag = 0; drag < 2; ++drag) {
        w.SideViewPointer({Kind::Press, 250, 250, TMouseButton::Left, {}});
        w.SideViewPointer({Kind::Move, 270, 250, TMouseButton::Left, {}});
        w.SideViewPointer({Kind::Release, 270, 250, TMouseButton::Left, {}});
    }
    EXPECT_EQ(Steps().Count(), 2);
    // A run of keys, then another key between, then a second run.
    Key(TKey::Left);
    // The two strokes to the left make the third step. The other key keeps no step itself but ends
    // the run, so the next stroke makes the fourth.
    Key(TKey::Left);
    Key(TKey::Other);
    Key(TKey::Left);
    EXPECT_EQ(Steps().Count(), 4);
    // One box turned again and again is one step; the next box another.
    w.PlacementBoxesChanged({-0.5, -1, 2, 2});
    // Differs from the call before in the first value only and merges with it; the next call
    // changes the second value and starts a new step, giving 4 + 2 = 6.
    w.PlacementBoxesChanged({-0.4, -1, 2, 2});
    w.PlacementBoxesChanged({-0.4, -0.9, 2, 2});
    EXPECT_EQ(Steps().Count(), 6);
    // A drag that ends where it began leaves no step; after an undo nothing merges into the
    // step before.
    w.SideViewPointer({Kind::Press, 250, 250, TMouseButton::Left, {}});
    w.SideViewPointer({Kind::Move, 290, 250, TMouseButton::Left, {}});
    w.SideViewPointer({Kind::Move, 250, 250, TMouseButton::Left, {}});
    w.SideViewPointer({Kind::Release, 250, 250, TMouseButton::Left, {}});
    EXPECT_EQ(Steps().Count(), 6);
    // Leaves 6 steps with the index at 5. The box edit that follows drops the undone step and adds
    // its own, so count and index are both 6; had it merged into the step before, both would be 5.
    ASSERT_TRUE(w.Undo());
    w.PlacementBoxesChanged({-0.4, -0.8, 2, 2});
    EXPECT_EQ(Steps().Count(), 6);
    EXPECT_EQ(Steps().Index(), 6);
    // The rotation boxes likewise: X turned twice, then Y.
    for (double angle : {5.0, 6.0}) {
        w.Settings.RotateX = angle;
        w.ApplyRotation();
    }
    // Another axis begins another step: one for X, one for Y, 6 + 2 = 8. Two undos are then enough
    // to bring both angles to 0.
    w.Settings.RotateY = 3;
    w.ApplyRotation();
    EXPECT_EQ(Steps().Count(), 8);
    ASSERT_TRUE(w.Undo());
    ASSERT_TRUE(w.Undo());
    EXPECT_EQ(w.Settings.RotateX, 0);
    EXPECT_EQ(w.Settings.RotateY, 0);
}

// The step belongs to side 2, but the shadow layer is selected when it is undone. Undo has to
// switch the selection back, in the Workspace and in the view, so that the user sees what changed.
TEST_F(HistoryTest, UndoSelectsTheSideOfTheStep)
{
    Workspace& w = Start();
    w.SelectSide(2);
    GiveSource();
    w.SourceTransform(1);
    w.SelectSide(ShadowLayer);
    ASSERT_TRUE(w.Undo());
    EXPECT_FALSE(w.isShadowLayer);
    EXPECT_EQ(w.Settings.SoDir, 2);
    EXPECT_EQ(view.selection, 2);
}

TEST_F(HistoryTest, TheCaptionsFollowTheStack)
{
    Workspace& w = Start();
    EXPECT_EQ(w.History.UndoCaption(), "Undo");
    EXPECT_EQ(w.History.RedoCaption(), "Redo");
    GiveSource();
    ASSERT_TRUE(w.Bake());
    Key(TKey::Right);
    EXPECT_EQ(w.History.UndoCaption(), "Undo Move Placement");
    ASSERT_TRUE(w.Undo());
    EXPECT_EQ(w.History.UndoCaption(), "Undo Bake Side 0");
    EXPECT_EQ(w.History.RedoCaption(), "Redo Move Placement");
    ASSERT_TRUE(w.Undo());
    EXPECT_EQ(w.History.RedoCaption(), "Redo Bake Side 0");
    // A new edit drops what could be redone.
    w.SourceTransform(2);
    EXPECT_EQ(w.History.UndoCaption(), "Undo Flip Source Vertical");
    EXPECT_EQ(w.History.RedoCaption(), "Redo");
    EXPECT_EQ(Steps().Count(), 1);
}

// A step kept for any of these would cost the user an Undo that has no visible effect.
TEST_F(HistoryTest, EditsThatChangeNothingKeepNoStep)
{
    Workspace& w = Start();
    w.SourceReset();                 // nothing to reset
    w.SourceTransform(0);            // no source
    w.LayerVisibleChanged(false);    // already hidden
    w.TextureProperty(std::nullopt); // the dialog was cancelled
    w.SetTextureSize(512);           // the size it has
    Key(TKey::Other);
    EXPECT_TRUE(w.History.IsEmpty());
}

TEST_F(HistoryTest, TheMemoryBoundDropsTheOldestStepsAndKeepsTheNewest)
{
    // Written before Start, which reads it, and closed at the end of the statement.
    std::ofstream(dir.path() / "Setup.ini") << "[Setup]\nUndoMemoryMB=3\n";
    Workspace& w = Start();
    EXPECT_EQ(w.Settings.UndoMemoryMB, 3);
    // Sources of 256 x 256 noise do not pack: with their previews each step keeps 1 MiB.
    Bitmap noise(256, 256);
    std::uint32_t seed = 1;
    // A fixed seed gives the same noise in every run; the 32-bit product wraps around by design.
    // The first pixel is 1 * 1664525 + 1013904223 = 1015568748. One such image takes 256 * 256 * 4
    // = 262144 bytes, so four of them make 1 MiB.
    for (TAlphaColor& p : noise.Pixels())
        p = seed = seed * 1664525u + 1013904223u;
    w.SoBmp[0] = noise;
    // The flips go horizontal, vertical, horizontal, vertical, horizontal, so neighbouring steps
    // have different captions and the last one is horizontal.
    for (int i = 0; i < 5; ++i)
        w.SourceTransform(i % 2 == 0 ? 1 : 2);
    EXPECT_LE(Steps().Bytes(), std::size_t{3} << 20);
    EXPECT_GE(Steps().Count(), 2);
    EXPECT_LT(Steps().Count(), 5);
    EXPECT_EQ(w.History.UndoCaption(), "Undo Flip Source Horizontal"); // the fifth
    // Read before the undos and used again below; the test accepts 2 to 4 kept steps rather than
    // fixing the exact number.
    const int kept = Steps().Count();
    for (int i = 0; i < kept; ++i)
        ASSERT_TRUE(w.Undo());
    EXPECT_FALSE(w.Undo());
    // What the oldest kept step took back is the state after the dropped ones.
    Bitmap expected = noise;
    // Replays the dropped flips on a plain copy of the noise. With 2 steps kept, 5 - 2 = 3 were
    // dropped: horizontal, vertical, horizontal. The preview only serves the call and is not
    // compared.
    for (int i = 0; i < 5 - kept; ++i) {
        Bitmap preview(256, 256);
        TransformSourceImage(i % 2 == 0 ? 1 : 2, expected, preview);
    }
    EXPECT_EQ(w.SoBmp[0], expected);
}

// With a bound of 0 each step is too large, yet the newest one stays and can be undone and redone;
// the second edit pushes out the first.
TEST_F(HistoryTest, AStepLargerThanTheBoundIsKeptAlone)
{
    std::ofstream(dir.path() / "Setup.ini") << "[Setup]\nUndoMemoryMB=0\n";
    Workspace& w = Start();
    GiveSource();
    w.SourceTransform(0);
    w.SourceTransform(1);
    EXPECT_EQ(Steps().Count(), 1);
    EXPECT_EQ(w.History.UndoCaption(), "Undo Flip Source Horizontal");
    ASSERT_TRUE(w.Undo());
    EXPECT_TRUE(w.Redo());
}

TEST_F(HistoryTest, OpeningAModelClearsTheHistoryAndSaysSo)
{
    Workspace& w = Start();
    EXPECT_TRUE(w.StatusMessage.empty());
    GiveSource();
    w.SourceTransform(0);
    ASSERT_TRUE(w.Undo()); // a step that could be redone goes too
    ASSERT_TRUE(w.LoadModelFile(WriteModel()));
    EXPECT_TRUE(w.History.IsEmpty());
    EXPECT_FALSE(w.History.CanRedo());
    EXPECT_NE(w.StatusMessage.find("undo history was cleared"), std::string::npos);
    // The rotation the new model was made with is where the next rotation edit starts.
    w.Settings.RotateZ = 45;
    w.ApplyRotation();
    ASSERT_TRUE(w.Undo());
    EXPECT_EQ(w.Settings.RotateZ, 0);
}

// With the history off the edits and the bake still do their work; only the steps are left out.
TEST_F(HistoryTest, TheCommandLineKeepsNoSteps)
{
    Workspace& w = Start();
    w.History.enabled = false;
    GiveSource();
    w.SourceTransform(0);
    ASSERT_TRUE(w.Bake());
    EXPECT_TRUE(w.History.IsEmpty());
}

} // namespace
} // namespace velura
