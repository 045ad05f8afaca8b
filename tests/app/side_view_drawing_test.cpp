// The side view's picture: held pixel for pixel against the literal drawing of its steps,
// the bitmap reused between redraws, and what a Workspace hands the view in bad cases.
#include "app/side_view_drawing.h"
#include "app/support/fake_views.h"
#include "app/support/literal_side_view.h"
#include "app/workspace.h"
#include "bake/silhouette.h"
#include "geometry/sphere.h"
#include "imaging/bitmap_ex.h"
#include "imaging/bitmap_ops.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace velura {
namespace {

using testing::DrawLiteralSideView;
using testing::LiteralSideView;

class NoProgress final : public IProgress {
public:
    void SetMax(int) override {}
    void SetValue(int) override {}
    void ProcessEvents() override {}
};

const TOBJStates& Sphere()
{
    static const TOBJStates model = [] {
        TOBJStates m;
        TModelKind kind = ModelKindMesh;
        NoProgress progress;
        LoadDefaultSphere(m, kind, progress);
        return m;
    }();
    return model;
}

// A source preview with something to see in it: a gradient with a hard edge.
Bitmap Pattern(int width, int height)
{
    Bitmap b(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            b.SetPixel(x, y, 0xFF000000u | static_cast<TAlphaColor>((x * 255 / std::max(width - 1, 1)) << 16)
                                 | static_cast<TAlphaColor>(y < height / 2 ? 0x00FF00 : 0x40));
    return b;
}

struct Scene {
    const char* name;
    int width, height, side;
    double zoom;
    float scrollX, scrollY;
    TSoRect placement;
    int sourceSize; // 0: the white preview of a side without source
};

TEST(SideViewDrawing, MatchesTheLiteralStepsPixelForPixel)
{
    const std::vector<Scene> scenes{
        {"default view of the front", 500, 500, 0, 255, 0, 0, {-1, -1, 2, 2}, 0},
        {"zoomed and scrolled, from below", 333, 217, 2, 400, 37, -12, {-0.3, -0.6, 0.8, 0.5}, 256},
        {"zoomed out, placement half outside", 640, 480, 4, 127.5, -100, 60, {4, -5, 1, 10}, 256},
        {"right side, a one-pixel source", 301, 299, 1, 300, 0.5f, 0.5f, {-0.7, -0.2, 0.3, 0.9}, 1},
        {"negative size from the boxes", 200, 200, 5, 255, 0, 0, {0.2, 0.1, -0.5, -0.3}, 256},
        {"placement of size 0", 120, 90, 3, 255, 0, 0, {0.1, 0.1, 0, 0}, 256},
        {"view of one pixel", 1, 1, 0, 255, 0, 0, {-1, -1, 2, 2}, 256},
        {"zoom at its upper bound, scrolled to the edge", 400, 300, 0, 2040, 4080, -4080, {1.9, -2.1, 0.2, 0.3}, 256},
        {"zoom at its lower bound", 400, 300, 3, 127.5, -255, 255, {-5, -5, 10, 10}, 256},
        {"a strip", 700, 3, 0, 20000, 1000, 0, {-0.001, -0.001, 0.002, 0.002}, 256},
    };
    TSideViewDrawing drawing; // one for all: the reused bitmap changes size in between
    for (const Scene& s : scenes) {
        SCOPED_TRACE(s.name);
        const Bitmap silhouette = DrawSilhouette(Sphere(), s.side, 128);
        Bitmap source = s.sourceSize ? Pattern(s.sourceSize, s.sourceSize) : Bitmap(256, 256);
        if (!s.sourceSize)
            source.Clear(0xFFFFFFFFu);
        TSideViewTransform view;
        view.ViewZoomX = view.ViewZoomY = s.zoom;
        view.ViewScrollX = s.scrollX;
        view.ViewScrollY = s.scrollY;
        view.TakeViewSize({s.width, s.height});
        const TSideAxes axes = SideAxes[static_cast<std::size_t>(s.side)];
        const Bitmap& drawn = drawing.Draw({s.width, s.height}, view, {&silhouette, &source, s.placement, axes});
        const Bitmap literal = DrawLiteralSideView(
            {s.width, s.height, s.zoom, view.ViewScrollX, view.ViewScrollY, axes, s.placement}, silhouette, source);
        ASSERT_EQ(drawn.Width(), s.width);
        ASSERT_EQ(drawn.Height(), s.height);
        int differ = 0;
        for (std::size_t i = 0; i < literal.Pixels().size(); ++i)
            differ += drawn.Pixels()[i] != literal.Pixels()[i];
        EXPECT_EQ(differ, 0);
    }
}

TEST(SideViewDrawing, HandlesAxesAndOutlineWhereTheyBelong)
{
    // No silhouette and no source: only the lines and the handles on white.
    TSideViewTransform view;
    view.TakeViewSize({500, 500}); // origin at 250.5, 255 pixels per unit
    TSideViewDrawing drawing;
    const Bitmap& b = drawing.Draw({500, 500}, view, {nullptr, nullptr, {-0.5, -0.5, 1, 1}, SideAxes[0]});
    // Side 0 looks along y: x to the right in red, z upward in blue, y a point.
    EXPECT_EQ(b.Pixel(400, 250), 0xFFFF0000u);
    EXPECT_EQ(b.Pixel(100, 250), 0xFF990000u);
    EXPECT_EQ(b.Pixel(250, 100), 0xFF0000FFu);
    EXPECT_EQ(b.Pixel(250, 400), 0xFF000099u);
    EXPECT_EQ(b.Pixel(10, 10), 0xFFFFFFFFu);
    // The top-left corner lies at 123.0: its handle spans pixels 120..126, rim black.
    EXPECT_EQ(b.Pixel(120, 120), 0xFF000000u);
    EXPECT_EQ(b.Pixel(126, 126), 0xFF000000u);
    EXPECT_EQ(b.Pixel(119, 119), 0xFFFFFFFFu);
    EXPECT_EQ(b.Pixel(124, 124), 0xFFFFFFFFu); // inside the handle, over the outline
    EXPECT_EQ(b.Pixel(127, 124), 0xFFFFFFFFu); // inside the placement, past the handle
    EXPECT_EQ(b.Pixel(160, 123), 0xFF000000u); // the outline's top edge
    // The middle of the bottom edge: (250.5, 378.0) gives pixels 247..253, 375..381.
    EXPECT_EQ(b.Pixel(247, 375), 0xFF000000u);
    EXPECT_EQ(b.Pixel(250, 378), 0xFFFFFFFFu);
}

TEST(SideViewDrawing, ARedrawReusesItsBitmap)
{
    const Bitmap silhouette = DrawSilhouette(Sphere(), 0, 128);
    TSideViewTransform view;
    view.TakeViewSize({400, 300});
    TSideViewDrawing drawing;
    const TSideViewScene scene{&silhouette, &silhouette, {-1, -1, 2, 2}, SideAxes[0]};
    const Bitmap first = drawing.Draw({400, 300}, view, scene);
    const TAlphaColor* pixels = drawing.Image().Pixels().data();
    view.ViewScrollX = 20;
    drawing.Draw({400, 300}, view, scene);
    view.ViewScrollX = 0;
    EXPECT_EQ(drawing.Draw({400, 300}, view, scene), first); // nothing left of the scrolled one
    EXPECT_EQ(drawing.Image().Pixels().data(), pixels);
    EXPECT_TRUE(drawing.Draw({0, 300}, view, scene).IsEmpty());
    EXPECT_TRUE(drawing.Draw({-5, -5}, view, scene).IsEmpty());
}

TEST(SideViewDrawing, TheWorkspaceHandsTheViewItsDrawing)
{
    testing::TempDir settings;
    testing::CallLog log;
    testing::FakeMainView main{log};
    testing::FakeSideView side{log};
    Workspace ws{settings.path()};
    ws.AttachMainView(&main);
    ws.AttachSideView(&side);
    ws.FormCreate();
    side.size = {300, 200};
    ws.RefreshSideView();
    ASSERT_EQ(side.drawing.Width(), 300);
    ASSERT_EQ(side.drawing.Height(), 200);
    EXPECT_EQ(ws.SilhouetteBmp.Width(), 255);
    const Bitmap literal = DrawLiteralSideView({300, 200, 255, 0, 0, SideAxes[0], ws.SoRect[0]}, ws.SilhouetteBmp,
                                               ws.SoPreview[0]);
    EXPECT_EQ(side.drawing, literal);
    // The silhouette is grey where the sphere is, clear around it.
    EXPECT_EQ(ws.SilhouetteBmp.Pixel(127, 127) >> 24, 0xFFu);
    EXPECT_EQ(ws.SilhouetteBmp.Pixel(0, 0), 0u);
    // A redraw after the first reuses the silhouette, its depth map and the drawing.
    const TAlphaColor* silhouettePixels = ws.SilhouetteBmp.Pixels().data();
    const double* depth = ws.SilhouetteScratch.map.DepthRow(0);
    const TAlphaColor* drawingPixels = ws.SideViewDrawing.Image().Pixels().data();
    ws.ViewTransform.ViewScrollX = 7;
    ws.RefreshSideView();
    EXPECT_EQ(ws.SilhouetteBmp.Pixels().data(), silhouettePixels);
    EXPECT_EQ(ws.SilhouetteScratch.map.DepthRow(0), depth);
    EXPECT_EQ(ws.SideViewDrawing.Image().Pixels().data(), drawingPixels);
    ws.ViewTransform.ViewScrollX = 0;
    ws.RefreshSideView();
    EXPECT_EQ(side.drawing, literal);

    // A source of one pixel, stretched over the placement through its 256-square preview.
    TFMXBitmapEx pixel(1, 1);
    pixel.Clear(0xFF2040C0u);
    ASSERT_TRUE(pixel.SaveToFileEx(settings.path() / "pixel.png"));
    ASSERT_TRUE(ws.LoadSourceFile(settings.path() / "pixel.png"));
    ws.RefreshSideView();
    EXPECT_EQ(side.drawing, DrawLiteralSideView({300, 200, 255, 0, 0, SideAxes[0], ws.SoRect[0]}, ws.SilhouetteBmp,
                                                ws.SoPreview[0]));
    EXPECT_NE(side.drawing, literal);

    // A source read without its preview (as the command line reads one) has it made where it
    // is first shown, and before a turn turns it, as a read with it would have made it.
    Bitmap gradient(40, 30);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            gradient.SetPixel(x, y, 0xFF000000u | static_cast<TAlphaColor>(x * 6 << 8 | y * 8));
    TFMXBitmapEx gradientFile;
    gradientFile.Assign(gradient);
    ASSERT_TRUE(gradientFile.SaveToFileEx(settings.path() / "gradient.png"));
    Bitmap withPreview, ignored;
    ASSERT_TRUE(LoadSourceImage(settings.path() / "gradient.png", ignored, withPreview));
    for (const bool turned : {false, true}) {
        SCOPED_TRACE(turned ? "turned first" : "shown first");
        ASSERT_TRUE(ws.TakeSourceImage(settings.path() / "gradient.png",
                                       ReadSourceImage(settings.path() / "gradient.png", false)));
        EXPECT_TRUE(ws.SoPreview[0].IsEmpty());
        Bitmap expected = withPreview, source = ignored;
        if (turned) {
            ws.SourceTransform(0);
            TransformSourceImage(0, source, expected);
        }
        ws.RefreshSideView();
        EXPECT_EQ(ws.SoPreview[0], expected);
        EXPECT_EQ(side.drawing, DrawLiteralSideView({300, 200, 255, 0, 0, SideAxes[0], ws.SoRect[0]}, ws.SilhouetteBmp,
                                                    expected));
    }

    // A model without faces: an empty silhouette, the lines and handles still drawn.
    for (TOBJState& object : ws.CS.CS)
        object.f.clear();
    ws.RefreshSideView();
    for (TAlphaColor c : ws.SilhouetteBmp.Pixels())
        ASSERT_EQ(c, 0u);
    EXPECT_EQ(side.drawing.Width(), 300);

    // Shrunk to a pixel, then to nothing: no crash, a drawing of that size.
    for (const TViewSize size : {TViewSize{1, 1}, TViewSize{0, 0}, TViewSize{1, 0}}) {
        side.size = size;
        ws.RefreshSideView();
        EXPECT_EQ(side.drawing.Width(), size.height > 0 ? size.width : 0);
    }
}

} // namespace
} // namespace velura
