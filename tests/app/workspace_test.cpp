// The application state driven without a window: start, side selection, idle update,
// status bar and end.
#include "app/support/fake_views.h"
#include "support/temp_dir.h"
#include "app/workspace.h"

#include "platform/files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <fstream>

namespace velura {
namespace {

using testing::CallLog;
using testing::FakeMainView;
using testing::FakeMessages;
using testing::FakePreview;
using testing::FakeSideView;
using testing::TempDir;

class WorkspaceTest : public ::testing::Test {
protected:
    void WriteSetup(const std::string& text)
    {
        std::ofstream(dir.path() / "Setup.ini", std::ios::binary) << text;
    }
    std::string ReadSetup() const
    {
        return ReadSmallFile(dir.path() / "Setup.ini", 1 << 20).value_or("<missing>");
    }
    Workspace& Start()
    {
        ws = std::make_unique<Workspace>(dir.path());
        ws->AttachMainView(&view);
        ws->AttachSideView(&side);
        ws->AttachPreview(&preview);
        ws->AttachMessageSink(&messages);
        ws->FormCreate();
        return *ws;
    }

    TempDir dir;
    CallLog log;
    FakeMainView view{log};
    FakeSideView side{log};
    FakePreview preview{log};
    FakeMessages messages;
    std::unique_ptr<Workspace> ws;
};

TEST_F(WorkspaceTest, FirstStartWithoutSettingsFile)
{
    Workspace& w = Start();
    ASSERT_EQ(w.CS.Count, 1);
    EXPECT_EQ(w.CS.CS[0].name, "Sphere");
    EXPECT_EQ(w.CS.CS[0].c, 2048);
    EXPECT_EQ(w.CS, w.CSOrg); // no stored rotation: an exact copy
    EXPECT_EQ(w.TextureCount, 1);
    EXPECT_EQ(w.ModelKind, 2);
    for (const TSoRect& r : w.SoRect)
        EXPECT_EQ(r, (TSoRect{-1, -1, 2, 2}));
    EXPECT_EQ(w.Settings.SoDir, 0);
    EXPECT_EQ(w.CurSideAxes, SideAxes[0]);
    EXPECT_EQ(w.StatusText, (std::array<std::string, 4>{"Model: ", "Texture: ", "Source: ", "Size:512x512"}));
    EXPECT_EQ(view.status, w.StatusText);

    EXPECT_TRUE(w.isFirst);
    EXPECT_EQ(w.MouseDown(), 0);
    EXPECT_EQ(view.selection, 0);
    EXPECT_FALSE(view.shadeGroup);
    EXPECT_EQ(w.ViewTransform.ViewZoomX, 255);

    // The first idle pass builds the preview: the sphere's mesh and texture, then the source
    // plane of side 0 with its (empty) source, covering the front face.
    log.calls.clear();
    w.IdleUpdate();
    EXPECT_EQ(log.calls, (std::vector<std::string>{"meshes", "texture 0", "repaint", "plane texture", "plane"}));
    EXPECT_EQ(preview.objects, 1);
    ASSERT_EQ(preview.textures.size(), 1u);
    EXPECT_EQ(preview.textures[0].Width(), 512);
    EXPECT_TRUE(preview.planeTexture.IsEmpty());
    EXPECT_EQ(preview.plane, (TSourcePlane{true, {0, 0, 0}, 0, 0, 2, 2}));

    // Sources start empty with white previews.
    for (int s = 0; s < 6; ++s) {
        EXPECT_TRUE(w.SoBmp[s].IsEmpty());
        ASSERT_EQ(w.SoPreview[s].Width(), 256);
        EXPECT_EQ(w.SoPreview[s].Pixel(17, 200), 0xFFFFFFFFu);
    }
    EXPECT_EQ(w.SilhouetteBmp.Width(), 255);

    // Smooth normals of the sphere reported their progress on the status bar, ending at 0.
    EXPECT_EQ(view.progress.max, 20);
    ASSERT_FALSE(view.progress.values.empty());
    EXPECT_EQ(view.progress.values.back(), 0);

    w.FormShow();
    EXPECT_FALSE(w.isFirst);
}

TEST_F(WorkspaceTest, StoredSettingsShapeTheStart)
{
    WriteSetup("[Setup]\nSoDir=9\nRotateX=90\nTxWidth=1024\nFile OverWrite=1\nMaximized Window=1\n");
    Workspace& w = Start();
    EXPECT_EQ(w.Settings.SoDir, 5);
    EXPECT_EQ(w.CurSideAxes, SideAxes[5]);
    EXPECT_EQ(view.selection, 5);
    EXPECT_EQ(w.StatusText[3], "Size:1024x1024");
    EXPECT_TRUE(view.maximized);
    EXPECT_TRUE(view.asksOverwrite);
    // The working model is turned by the stored rotation: the sphere's north pole (0, 0, 1)
    // turns about x by 90 degrees to (0, -1, 0).
    const TDbl3D pole = w.CS.CS[0].f[0].v[0];
    EXPECT_NEAR(pole.y, -1, 1e-12);
    EXPECT_NEAR(pole.z, 0, 1e-12);
    EXPECT_EQ(w.CSOrg.CS[0].f[0].v[0], (TDbl3D{0, 0, 1}));
}

TEST_F(WorkspaceTest, SelectingSidesAndTheShadowLayer)
{
    Workspace& w = Start();
    struct Step {
        int tag;
        int soDir;
        bool shadow;
        const char* caption;
        int highlighted;
    };
    const Step steps[] = {
        {3, 3, false, "Bake", 3},
        {6, 3, true, "Bake Shadow", 6}, // the shadow layer keeps the last side
        {6, 3, true, "Bake Shadow", 6},
        {1, 1, false, "Bake", 1},
        {7, 1, false, "Bake", 1}, // no such button: nothing changes
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.tag);
        log.calls.clear();
        w.isModPlane = false;
        w.SelectSide(s.tag);
        EXPECT_EQ(w.Settings.SoDir, s.soDir);
        EXPECT_EQ(w.isShadowLayer, s.shadow);
        EXPECT_EQ(w.BakeCaption, s.caption);
        EXPECT_EQ(view.bakeCaption, s.caption);
        EXPECT_EQ(view.selection, s.highlighted);
        EXPECT_EQ(view.shadeGroup, s.shadow);
        EXPECT_EQ(w.CurSideAxes, SideAxes[static_cast<std::size_t>(s.soDir)]);
        EXPECT_EQ(w.SelectedLayer(), s.shadow ? 6 : s.soDir);
        if (s.tag <= 6) {
            EXPECT_TRUE(w.isModPlane);
            // A side redraws the side view at once and shows its placement; the shadow layer does not.
            const std::vector<std::string> redraw{"side view", "boxes"};
            EXPECT_EQ(log.calls, s.shadow ? std::vector<std::string>{} : redraw);
        }
    }
}

TEST_F(WorkspaceTest, IdleUpdateRunsEachRebuildOnceInOrder)
{
    Workspace& w = Start();
    log.calls.clear();
    w.isUpdateImage1 = true;
    w.IdleUpdate();
    EXPECT_EQ(log.calls, (std::vector<std::string>{"side view", "boxes", "meshes", "texture 0", "repaint", "plane texture", "plane"}));
    EXPECT_EQ(preview.objects, 1);
    EXPECT_FALSE(w.isUpdateImage1 || w.isUpdateModel || w.isUpdateTexture);
    EXPECT_TRUE(w.isModPlane); // never cleared: the plane follows every change

    // Two commands that each ask for a texture rebuild cost one; the plane did not change.
    log.calls.clear();
    const bool fullBright = w.Settings.FullBright;
    w.ToggleGrid();
    w.ToggleFullBright();
    EXPECT_TRUE(log.calls.empty()); // commands never rebuild the preview themselves
    w.IdleUpdate();
    EXPECT_EQ(log.calls, (std::vector<std::string>{"texture 0", "repaint"}));
    EXPECT_EQ(preview.fullBright, !fullBright); // the texture of the second command

    // A pass that finds nothing changed costs nothing.
    log.calls.clear();
    w.IdleUpdate();
    EXPECT_TRUE(log.calls.empty());
}

TEST_F(WorkspaceTest, SourcePlaneFollowsSidePlacementAndSource)
{
    Workspace& w = Start();
    w.IdleUpdate();
    const std::string source = std::string(VELURA_FIXTURES) + "/jpg/hopper.jpg";
    struct Step {
        const char* what;
        std::function<void()> command;
        std::vector<std::string> calls; // of the next idle pass, after the command's own
    };
    const Step steps[] = {
        {"placement typed", [&] { w.SoRect[0] = TSoRect{-0.5, -1, 1, 2}; }, {"plane"}},
        {"same placement again", [&] { w.SoRect[0] = TSoRect{-0.5, -1, 1, 2}; }, {}},
        {"source opened", [&] { ASSERT_TRUE(w.LoadSourceFile(source)); }, {"side view", "boxes", "texture 0", "repaint", "plane texture"}},
        {"source mirrored", [&] { w.SourceTransform(1); }, {"side view", "boxes", "plane texture"}},
        {"shadow layer", [&] { w.SelectSide(6); }, {"plane"}},
        {"back to side 0", [&] { w.SelectSide(0); }, {"plane"}},
        {"side 3", [&] { w.SelectSide(3); }, {"plane texture", "plane"}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.command();
        log.calls.clear();
        w.IdleUpdate();
        EXPECT_EQ(log.calls, s.calls);
        if (!w.isShadowLayer) {
            EXPECT_EQ(preview.plane, SourcePlaneOf(w.Settings.SoDir, w.SoRect[static_cast<std::size_t>(w.Settings.SoDir)]));
        }
    }
    // The shadow layer hid the plane and left it where it stood.
    EXPECT_TRUE(preview.plane.visible);
    EXPECT_EQ(preview.planeTexture.Width(), 0); // side 3 has no source
}

TEST_F(WorkspaceTest, RotationRemakesTheWorkingModel)
{
    Workspace& w = Start();
    w.IdleUpdate();
    w.Settings.RotateZ = 90;
    w.ApplyRotation();
    EXPECT_TRUE(w.isUpdateModel);
    EXPECT_TRUE(w.isUpdateImage1);
    // A corner away from the axis turns by a quarter about z; the bounding box stays -1..1.
    const TDbl3D before = w.CSOrg.CS[0].f[64].v[0];
    const TDbl3D after = w.CS.CS[0].f[64].v[0];
    EXPECT_NEAR(after.x, -before.y, 1e-12);
    EXPECT_NEAR(after.y, before.x, 1e-12);
    EXPECT_EQ(w.CSOrg.CS[0].f[64].v[0], before); // the model as read never turns
}

TEST_F(WorkspaceTest, LoadingAModelResetsPlacementsAndTextures)
{
    const std::string sculpt = std::string(VELURA_FIXTURES) + "/sculpt/hopper_128x128_rgb.png";
    view.labelWidth = 1000;
    Workspace& w = Start();
    w.SoBmp[3].SetSize(10, 20);
    w.SoRect[3] = TSoRect{0, 0, 0.5, 0.5};
    w.SrName = "source.png";
    w.isUpdateImage1 = w.isUpdateModel = w.isUpdateTexture = false;

    EXPECT_TRUE(w.LoadModelFile(sculpt));
    EXPECT_EQ(w.ScName, "hopper_128x128_rgb.png");
    EXPECT_EQ(w.StatusText[0], "Model: hopper_128x128_rgb.png");
    EXPECT_EQ(w.ModelKind, 0);
    EXPECT_EQ(w.CS.CS[0].name, "Sculpted Prim");
    EXPECT_EQ(w.TextureCount, 1);
    EXPECT_TRUE(w.isUpdateImage1 && w.isUpdateModel && w.isUpdateTexture);
    // The sources stay; every placement follows the new kind of model.
    EXPECT_EQ(w.SoBmp[3].Width(), 10);
    EXPECT_EQ(w.SrName, "source.png");
    EXPECT_EQ(w.SoRect[3], (TSoRect{-1, -1, 1.9921875, 1.9921875}));
    EXPECT_EQ(w.SoRect[2], (TSoRect{-0.9921875, -0.9921875, 1.9921875, 1.9921875}));

    // A file that gives no model leaves the default sphere, and the name still shows.
    EXPECT_FALSE(w.LoadModelFile(std::string(VELURA_FIXTURES) + "/jpg/hopper.jpg"));
    EXPECT_EQ(w.CS.CS[0].name, "Sphere");
    EXPECT_EQ(w.ModelKind, 2);
    EXPECT_EQ(w.ScName, "hopper.jpg");
    EXPECT_EQ(w.SoRect[3], (TSoRect{-1, -1, 2, 2}));
}

// A run that never turns its model again nor shades by corner normals (a bake from the
// command line): the model read is turned where it lies, with face normals only; its start
// makes no default sphere before the model.
TEST_F(WorkspaceTest, ABatchReadTurnsTheModelWhereItLies)
{
    const std::string spider = std::string(VELURA_FIXTURES) + "/obj/assimp/spider.obj";
    Workspace& window = Start();
    window.Settings.RotateX = 30;
    window.Settings.RotateZ = 200;
    ASSERT_TRUE(window.LoadModelFile(spider));
    TOBJStates expected = window.CS;
    // The corner normals the face normals alone keep: none on faces that are not degenerate.
    for (TOBJState& object : expected.CS)
        for (TObjFace& face : object.f)
            if (!SameDbl3D(face.v[0], face.v[1]) && !SameDbl3D(face.v[1], face.v[2]) && !SameDbl3D(face.v[2], face.v[0]))
                face.n = {};

    ws = std::make_unique<Workspace>(dir.path());
    Workspace& batch = *ws;
    batch.FormCreate({}, Workspace::TFirstModel::Follows);
    EXPECT_TRUE(batch.CS.CS.empty() && batch.CSOrg.CS.empty());
    EXPECT_EQ(batch.TextureCount, 0);
    batch.Settings.RotateX = 30;
    batch.Settings.RotateZ = 200;
    batch.KeepsModelOriginal = false;
    batch.ModelNormals = TModelNormals::FacesOnly;
    ASSERT_TRUE(batch.LoadModelFile(spider));
    EXPECT_TRUE(batch.CSOrg.CS.empty());
    ASSERT_EQ(batch.CS.CS.size(), expected.CS.size());
    EXPECT_TRUE(batch.CS == expected);
    EXPECT_EQ(batch.TextureCount, batch.CS.Count);
}

TEST_F(WorkspaceTest, ModelNamedAtStart)
{
    ws = std::make_unique<Workspace>(dir.path());
    ws->FormCreate(std::string(VELURA_FIXTURES) + "/sculpt/omv_heightmap_256x256.tga");
    EXPECT_EQ(ws->ScName, "omv_heightmap_256x256.tga");
    EXPECT_EQ(ws->ModelKind, 1);
    EXPECT_EQ(ws->CS.CS[0].name, "Sculpted Prim");
    EXPECT_TRUE(ws->isUpdateModel);

    // An argument that names no existing file is ignored.
    ws = std::make_unique<Workspace>(dir.path());
    ws->FormCreate("/no/such/model.obj");
    EXPECT_EQ(ws->ScName, "");
    EXPECT_EQ(ws->CS.CS[0].name, "Sphere");
}

TEST_F(WorkspaceTest, StatusBarFitsLongNames)
{
    Workspace& w = Start();
    view.labelWidth = 70; // ten characters of the fake font
    w.ScName = "a-very-long-model-name.obj";
    w.UpdateStatusBar();
    EXPECT_EQ(w.StatusText[0], "Model: ...");
    EXPECT_EQ(view.status[0], "Model: ...");
    EXPECT_EQ(w.StatusText[3], "Size:512x512"); // the size is never shortened
}

TEST(FitText, Cases)
{
    testing::FixedWidthMeasure m;
    struct Case {
        std::string text;
        int width;
        std::string fitted;
    };
    const Case cases[] = {
        {"Model: x", 56, "Model: x"},       // exactly fits
        {"Model: xy", 56, "Model..."},      // room for 8 characters: 5 + "..."
        {"abc", 0, "..."},                  // nothing fits: stops with nothing left
        {"", 0, ""},                        // empty fits anything
        {"\xC3\xA9\xC3\xA9\xC3\xA9", 35, "\xC3\xA9..."}, // never splits a character
    };
    for (const Case& c : cases)
        EXPECT_EQ(FitText(c.text, c.width, m), c.fitted) << c.text << " in " << c.width;
}

TEST_F(WorkspaceTest, EndWritesTheSettings)
{
    Workspace& w = Start();
    w.SelectSide(3);
    w.Settings.Kp = 0.7;
    view.maximized = true;
    w.FormDestroy(/*lensLightChecked=*/true);
    const std::string text = ReadSetup();
    EXPECT_NE(text.find("SoDir=3"), std::string::npos);
    EXPECT_NE(text.find("Kp=0.7"), std::string::npos);
    EXPECT_NE(text.find("isLensLight=1"), std::string::npos);
    EXPECT_NE(text.find("Maximized Window=1"), std::string::npos);
    EXPECT_NE(text.find("PreViewZoom=1.1"), std::string::npos);
    EXPECT_EQ(w.CS.Count, 0);
    EXPECT_EQ(w.CSOrg.Count, 0);
    EXPECT_EQ(w.TextureCount, 0);
    EXPECT_TRUE(messages.errors.empty());

    // The next start reads them back.
    Workspace& again = Start();
    EXPECT_EQ(again.Settings.SoDir, 3);
    EXPECT_EQ(again.Settings.Kp, 0.7);
    EXPECT_TRUE(again.Settings.isLensLight);
    EXPECT_TRUE(view.maximized);
}

TEST_F(WorkspaceTest, SettingsThatCannotBeWrittenReachTheUser)
{
    // A regular file where the settings folder should be.
    std::ofstream(dir.path() / "blocker") << "x";
    ws = std::make_unique<Workspace>(dir.path() / "blocker" / "velura");
    ws->AttachMessageSink(&messages);
    ws->FormCreate();
    EXPECT_EQ(ws->CS.Count, 1); // the defaults still apply
    ws->FormDestroy(false);
    ASSERT_EQ(messages.errors.size(), 1u);
    EXPECT_NE(messages.errors[0].find("blocker"), std::string::npos) << messages.errors[0];
}

TEST(ResetPlacement, DefaultsFollowTheModelKind)
{
    const double s = 1.9921875, o = -0.9921875;
    struct Case {
        TModelKind kind;
        int side;
        TSoRect expected;
    };
    const TSoRect untouched{3, 4, 5, 6};
    const Case cases[] = {
        {2, 0, {-1, -1, 2, 2}}, {1, 5, {-1, -1, 2, 2}},  {0, 0, {-1, -1, s, s}}, {0, 1, {-1, -1, s, s}},
        {0, 3, {-1, -1, s, s}}, {0, 4, {-1, -1, s, s}},  {0, 2, {o, o, s, s}},   {0, 5, {o, -1, s, s}},
        {7, 2, untouched},      // an unknown kind leaves the placement as it was
    };
    for (const Case& c : cases) {
        TSoRects rects;
        rects.fill(untouched);
        ResetPlacement(rects, c.kind, c.side);
        EXPECT_EQ(rects[static_cast<std::size_t>(c.side)], c.expected) << int(c.kind) << "/" << c.side;
        for (int other = 0; other < 6; ++other)
            if (other != c.side) {
                EXPECT_EQ(rects[static_cast<std::size_t>(other)], untouched);
            }
    }
    EXPECT_EQ(s, 255.0 / 128.0);
    EXPECT_EQ(o, -1.0 + 1.0 / 128.0);
}

} // namespace
} // namespace velura
