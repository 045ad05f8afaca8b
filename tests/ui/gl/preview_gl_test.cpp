// The 3D preview on a real OpenGL context (a virtual X display with Mesa): grabbed frames show
// a textured mesh where the camera sees it, the right way up, over the silver background.
#include "geometry/sphere.h"
#include "platform/progress.h"
#include "ui/main_frm.h"
#include "ui/preview/preview_widget.h"
#include "ui/support/widget_helper.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <cstdlib>
#include <limits>
#include <vector>

namespace velura::ui {
namespace {

// Fails where the GL should run (the xcb platform the suite gives these tests); a developer
// running the program without a display is told why nothing was checked.
bool HaveGl()
{
    if (OpenGlAvailable())
        return true;
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        ADD_FAILURE() << "no OpenGL 3.3 core context on the xcb platform";
    return false;
}

// A square of side 1 in the model's x-z plane, facing the front (-y), with texture u along
// x and v downward from its top edge.
TOBJStates FrontSquare()
{
    TOBJState object;
    const TDbl3D a{-0.5, 0, 0.5}, b{0.5, 0, 0.5}, c{0.5, 0, -0.5}, d{-0.5, 0, -0.5}; // tl, tr, br, bl
    const TDbl2D ta{0, 0}, tb{1, 0}, tc{1, 1}, td{0, 1};
    const TDbl3D inward{0, 1, 0};
    object.f.push_back({{a, b, c}, {ta, tb, tc}, {inward, inward, inward}, inward});
    object.f.push_back({{a, c, d}, {ta, tc, td}, {inward, inward, inward}, inward});
    object.c = 2;
    TOBJStates model;
    model.CS.push_back(object);
    model.Count = 1;
    return model;
}

// Quarters red, green (top), blue, white (bottom), wide enough that filtering mixes colours
// only at their borders.
Bitmap Quarters()
{
    constexpr int Size = 16;
    Bitmap image(Size, Size);
    for (int y = 0; y < Size; ++y)
        for (int x = 0; x < Size; ++x) {
            const bool right = x >= Size / 2, bottom = y >= Size / 2;
            image.SetPixel(x, y, bottom ? (right ? 0xFFFFFFFF : 0xFF0000FF) : (right ? 0xFF00FF00 : 0xFFFF0000));
        }
    return image;
}

bool Near(QRgb pixel, QRgb expected)
{
    const auto close = [](int a, int b) { return std::abs(a - b) <= 12; };
    return close(qRed(pixel), qRed(expected)) && close(qGreen(pixel), qGreen(expected)) &&
           close(qBlue(pixel), qBlue(expected));
}

// Every pixel of the region around (x, y) is near the colour.
::testing::AssertionResult RegionIs(const QImage& frame, int x, int y, QRgb expected)
{
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx) {
            const QRgb pixel = frame.pixel(x + dx, y + dy);
            if (!Near(pixel, expected))
                return ::testing::AssertionFailure()
                       << "pixel (" << x + dx << ", " << y + dy << ") is " << QColor(pixel).name().toStdString()
                       << ", not " << QColor(expected).name().toStdString();
        }
    return ::testing::AssertionSuccess();
}

TEST(PreviewGl, TexturedMeshShowsItsQuartersOverSilver)
{
    if (!HaveGl())
        GTEST_SKIP() << "no OpenGL here";
    TPreviewWidget preview;
    preview.resize(200, 200);
    preview.BuildPreviewMeshes(FrontSquare());
    preview.SetObjectTexture(0, Quarters(), true);
    preview.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&preview));
    ASSERT_NE(preview.GlView(), nullptr);
    const QImage frame = preview.GlView()->grabFramebuffer();
    ASSERT_TRUE(preview.GlView()->IsRendering());
    ASSERT_EQ(frame.size(), QSize(200, 200) * preview.devicePixelRatio());

    // At distance 5 with 45 degrees of view the square spans 200 / (2 * 5 tan 22.5) = 48 pixels;
    // its quarters' middles lie 12 pixels from the centre.
    EXPECT_TRUE(RegionIs(frame, 88, 88, 0xFFFF0000));   // top left
    EXPECT_TRUE(RegionIs(frame, 112, 88, 0xFF00FF00));  // top right
    EXPECT_TRUE(RegionIs(frame, 88, 112, 0xFF0000FF));  // bottom left
    EXPECT_TRUE(RegionIs(frame, 112, 112, 0xFFFFFFFF)); // bottom right
    EXPECT_TRUE(RegionIs(frame, 10, 10, 0xFFC0C0C0));
    // Below the square, above the white cube's lower back edge (row 140).
    EXPECT_TRUE(RegionIs(frame, 100, 130, 0xFFC0C0C0));

    // A new image goes into the same texture and shows at the next frame.
    Bitmap yellow(4, 4);
    yellow.Clear(0xFFFFFF00);
    preview.SetObjectTexture(0, yellow, true);
    EXPECT_TRUE(RegionIs(preview.GlView()->grabFramebuffer(), 100, 100, 0xFFFFFF00));
}

// Rows of a texture sent anew with their mipmaps give the frame that sending the whole image
// gives: a 256 texture seen 48 pixels wide is drawn from its smaller levels.
TEST(PreviewGl, ARowUpdateShowsAsTheWholeUploadDoes)
{
    if (!HaveGl())
        GTEST_SKIP() << "no OpenGL here";
    TPreviewWidget preview;
    preview.resize(200, 200);
    preview.BuildPreviewMeshes(FrontSquare());
    const auto pattern = [](int x, int y, unsigned seed) {
        return 0xFF000000u | ((static_cast<unsigned>(x * 73 + y * 151) * seed) & 0x00FFFFFFu);
    };
    Bitmap image(256, 256);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
            image.SetPixel(x, y, pattern(x, y, 2654435761u));
    preview.SetObjectTexture(0, image, true);
    preview.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&preview));
    ASSERT_NE(preview.GlView(), nullptr);
    const QImage before = preview.GlView()->grabFramebuffer();
    ASSERT_TRUE(preview.GlView()->IsRendering());

    // Two runs of rows, one of them an odd number of rows from an odd row; the first rows
    // a texture takes go up whole, the next ones as rows.
    std::vector<int> rows;
    for (int y = 40; y < 120; ++y)
        rows.push_back(y);
    for (int y = 201; y < 206; ++y)
        rows.push_back(y);
    for (const unsigned seed : {40503u, 69069u}) {
        for (const int y : rows)
            for (int x = 0; x < 256; ++x)
                image.SetPixel(x, y, pattern(x, y, seed));
        preview.SetObjectTextureRows(0, image, rows, true);
        preview.GlView()->update();
        ASSERT_NE(preview.GlView()->grabFramebuffer(), before);
    }
    const QImage byRows = preview.GlView()->grabFramebuffer();
    preview.SetObjectTexture(0, image, true);
    const QImage whole = preview.GlView()->grabFramebuffer();
    EXPECT_EQ(byRows, whole);
}

TEST(PreviewGl, MainWindowShowsTheDefaultSphere)
{
    if (!HaveGl())
        GTEST_SKIP() << "no OpenGL here";
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", home.path().toLocal8Bit());
    TMainFrm frm;
    frm.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frm));
    test::RunEventLoop(100); // the first idle pass builds the meshes and textures
    auto& preview = test::Child<TPreviewWidget>(frm, "Viewport3D1");
    ASSERT_EQ(preview.Renderer().ObjectCount(), 1u);
    ASSERT_NE(preview.GlView(), nullptr);
    const QImage frame = preview.GlView()->grabFramebuffer();
    const QPoint centre = frame.rect().center();
    EXPECT_FALSE(Near(frame.pixel(centre), 0xFFC0C0C0)); // the sphere covers the middle
    EXPECT_TRUE(RegionIs(frame, 5, 5, 0xFFC0C0C0));
    frm.close();
}

// A square of side 0.6 in a plane y = depth of the model, centred on x = centre, facing -y.
TOBJState Square(double centre, double depth)
{
    TOBJState object;
    const double l = centre - 0.3, r = centre + 0.3;
    const TDbl3D a{l, depth, 0.3}, b{r, depth, 0.3}, c{r, depth, -0.3}, d{l, depth, -0.3};
    const TDbl2D ta{0, 0}, tb{1, 0}, tc{1, 1}, td{0, 1};
    const TDbl3D inward{0, 1, 0};
    object.f.push_back({{a, b, c}, {ta, tb, tc}, {inward, inward, inward}, inward});
    object.f.push_back({{a, c, d}, {ta, tc, td}, {inward, inward, inward}, inward});
    object.c = 2;
    return object;
}

TOBJStates ModelOf(std::vector<TOBJState> objects)
{
    TOBJStates model;
    model.CS = std::move(objects);
    model.Count = static_cast<std::int32_t>(model.CS.size());
    return model;
}

Bitmap Flat(TAlphaColor colour, int size = 4)
{
    Bitmap image(size, size);
    image.Clear(colour);
    return image;
}

// A preview of 200 x 200 on the screen, drawn; every frame it draws is checked for GL errors.
class PreviewFrames : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!HaveGl())
            GTEST_SKIP() << "no OpenGL here";
        preview_.resize(200, 200);
        preview_.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&preview_));
        ASSERT_NE(preview_.GlView(), nullptr);
    }
    void TearDown() override
    {
        if (preview_.GlView())
            EXPECT_EQ(preview_.Renderer().GlErrorCount(), 0) << "last GL error " << preview_.Renderer().LastGlError();
    }
    QImage Frame() { return preview_.GlView()->grabFramebuffer(); }

    TPreviewWidget preview_;
};

TEST_F(PreviewFrames, FlatTextureShowsItsColourOnTheSphereWhenFullBright)
{
    TOBJStates sphere;
    TModelKind kind = ModelKindMesh;
    NullProgress progress;
    LoadDefaultSphere(sphere, kind, progress);
    preview_.BuildPreviewMeshes(sphere);
    preview_.SetObjectTexture(0, Flat(0xFF3366CC), true);
    QImage frame = Frame();
    EXPECT_TRUE(RegionIs(frame, 100, 100, 0xFF3366CC));
    for (const QPoint corner : {QPoint(4, 4), QPoint(195, 4), QPoint(4, 195), QPoint(195, 195)})
        EXPECT_TRUE(RegionIs(frame, corner.x(), corner.y(), 0xFFC0C0C0));

    // Lit from the camera the middle is brighter than the texture (diffuse, ambient and the
    // highlight add up), and the rim, turned away, darker.
    preview_.SetObjectTexture(0, Flat(0xFF3366CC), false);
    frame = Frame();
    EXPECT_GT(qBlue(frame.pixel(100, 100)), 0xCC + 12);
    EXPECT_LT(qBlue(frame.pixel(100, 100 - 46)), 0xCC - 12);
}

TEST_F(PreviewFrames, TwoObjectsShowTwoTexturesAndTheTurnedCameraTheBack)
{
    // Left red and right green in front; a blue square behind them in the middle.
    preview_.BuildPreviewMeshes(ModelOf({Square(-0.6, 0), Square(0.6, 0), Square(0, 0.5)}));
    preview_.SetObjectTexture(0, Flat(0xFFFF0000), true);
    preview_.SetObjectTexture(1, Flat(0xFF00FF00), true);
    preview_.SetObjectTexture(2, Flat(0xFF0000FF), true);
    QImage frame = Frame();
    // At distance 5, 0.6 units lie 29 pixels from the middle; the blue square, 5.5 away.
    EXPECT_TRUE(RegionIs(frame, 71, 100, 0xFFFF0000));
    EXPECT_TRUE(RegionIs(frame, 129, 100, 0xFF00FF00));
    EXPECT_TRUE(RegionIs(frame, 100, 100, 0xFF0000FF));

    // From behind, left and right change places.
    TPreviewCamera back;
    back.CameraAngleY = 180;
    preview_.SetCamera(back);
    frame = Frame();
    EXPECT_TRUE(RegionIs(frame, 100, 100, 0xFF0000FF));
    EXPECT_TRUE(RegionIs(frame, 129, 100, 0xFFFF0000));
    EXPECT_TRUE(RegionIs(frame, 71, 100, 0xFF00FF00));

}

TEST_F(PreviewFrames, SourcePlaneShowsHalfTransparentOnTheChosenSide)
{
    preview_.BuildPreviewMeshes(TOBJStates{});
    preview_.SetSourcePlaneTexture(Flat(0xFF0000FF, 8));
    const QRgb half = qRgb(0x60, 0x60, 0xDF); // blue over silver at 0.5
    preview_.UpdateSourcePlane(SourcePlaneOf(0, TSoRect{}));
    EXPECT_TRUE(RegionIs(Frame(), 100, 100, half));

    // Placed in the lower right of the face: the middle is clear, the placement blue. At
    // distance 6 a unit is 40 pixels.
    preview_.UpdateSourcePlane(SourcePlaneOf(0, TSoRect{0.2, 0.2, 0.6, 0.6}));
    QImage frame = Frame();
    EXPECT_TRUE(RegionIs(frame, 100, 100, 0xFFC0C0C0));
    EXPECT_TRUE(RegionIs(frame, 126, 126, half)); // clear of the grids' lines

    // The right side's plane stands on the left face: not in the middle from the front, but
    // in the middle seen from the right.
    preview_.UpdateSourcePlane(SourcePlaneOf(1, TSoRect{}));
    EXPECT_TRUE(RegionIs(Frame(), 100, 100, 0xFFC0C0C0));
    TPreviewCamera right;
    right.CameraAngleY = -90;
    preview_.SetCamera(right);
    EXPECT_TRUE(RegionIs(Frame(), 100, 100, half));

    // Hidden (the shadow layer): gone.
    TSourcePlane hidden = SourcePlaneOf(1, TSoRect{});
    hidden.visible = false;
    preview_.UpdateSourcePlane(hidden);
    EXPECT_TRUE(RegionIs(Frame(), 100, 100, 0xFFC0C0C0));
}

TEST_F(PreviewFrames, BadModelsTinyTexturesTinyWindowsAndRapidEventsDrawNothingWrong)
{
    // Faces of NaN and of coordinates beyond single precision draw nothing; an object without
    // faces neither.
    TOBJState bad = Square(0, 0);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    bad.f[0].v[0].x = nan;
    bad.f[1].v[2].z = 1e300;
    preview_.BuildPreviewMeshes(ModelOf({bad, TOBJState{}}));
    preview_.SetObjectTexture(0, Flat(0xFFFF0000, 1), false);
    preview_.SetObjectTexture(1, Flat(0xFF00FF00, 1), true);
    EXPECT_TRUE(RegionIs(Frame(), 100, 100, 0xFFC0C0C0));

    // A source of one pixel stretches over the whole plane.
    preview_.SetSourcePlaneTexture(Flat(0xFF0000FF, 1));
    preview_.UpdateSourcePlane(SourcePlaneOf(0, TSoRect{}));
    EXPECT_TRUE(RegionIs(Frame(), 100, 100, qRgb(0x60, 0x60, 0xDF)));

    preview_.resize(1, 1);
    test::RunEventLoop(20);
    EXPECT_EQ(Frame().size(), QSize(1, 1) * preview_.devicePixelRatio());
    preview_.resize(200, 200);
    test::RunEventLoop(20);

    // A burst of camera moves and zooms, each repainting.
    TPreviewCamera camera;
    for (int i = 0; i < 200; ++i) {
        camera.Wheel({0, 0, i % 3 == 0 ? -120 : 120, {}});
        camera.CameraAngleY += 37;
        camera.CameraAngleX -= 11;
        preview_.SetCamera(camera);
        QCoreApplication::processEvents();
    }
    EXPECT_FALSE(Frame().isNull());
}

// Forced without OpenGL the window shows the line in the preview and bakes as ever.
TEST(PreviewWithoutGl, ShowsItsLineAndTheWindowStillBakes)
{
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", home.path().toLocal8Bit());
    const QString folder = home.path() + "/ORBEL PROJECT/velura";
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile ini(folder + "/Setup.ini");
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[Setup]\r\nDepthMapWidth=512\r\n");
    ini.close();

    RefuseOpenGl(true);
    TMainFrm frm;
    RefuseOpenGl(false);
    frm.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frm));
    auto& preview = test::Child<TPreviewWidget>(frm, "Viewport3D1");
    EXPECT_EQ(preview.GlView(), nullptr);
    ASSERT_NE(preview.MessageLine(), nullptr);
    EXPECT_TRUE(preview.MessageLine()->isVisible());
    EXPECT_EQ(preview.MessageLine()->text(), QString::fromLatin1(NoOpenGlText));

    Workspace& ws = frm.ws();
    ws.SoBmp[0].SetSize(8, 8);
    ws.SoBmp[0].Clear(0xFF00FF00u);
    QTest::mouseClick(&test::Child<QPushButton>(frm, "BtBake"), Qt::LeftButton);
    EXPECT_TRUE(ws.Textures[0].Tx[0].isVisible);
    frm.close();
}

} // namespace
} // namespace velura::ui
