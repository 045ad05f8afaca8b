// The 3D preview on a real OpenGL context (a virtual X display with Mesa): grabbed frames show
// a textured mesh where the camera sees it, the right way up, over the silver background.
#include "ui/main_frm.h"
#include "ui/preview/preview_widget.h"
#include "ui/support/widget_helper.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <cstdlib>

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

} // namespace
} // namespace velura::ui
