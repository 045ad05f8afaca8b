// The preview in the window without OpenGL (the offscreen platform): its one line, and the
// mouse, wheel, "Light", "Lens Light" and a dropped model reaching the Workspace.
#include "geometry/model_ops.h"
#include "ui/main_frm.h"
#include "ui/preview/preview_widget.h"
#include "ui/support/widget_helper.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QWheelEvent>

namespace velura::ui {
namespace {

using test::Child;

// Sends made-up mouse, wheel and drop events straight to the preview widget of a real main window
// and checks what arrives in the Workspace and in the preview's renderer. SetUp points the data
// folder at a temporary directory before it constructs the window, and TearDown closes the window
// while that directory still exists. Camera changes are in ws().Camera as soon as the event was
// sent. Models reach the renderer only through the idle pass, so tests run the event loop before
// they count its objects.
class PreviewInWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home_.isValid());
        qputenv("XDG_DATA_HOME", home_.path().toLocal8Bit());
        frm_ = std::make_unique<TMainFrm>();
        frm_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frm_.get()));
        preview_ = &Child<TPreviewWidget>(*frm_, "Viewport3D1");
    }
    void TearDown() override { frm_->close(); }

    void Mouse(QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::KeyboardModifiers modifiers = {})
    {
        // Follows Qt's rules for mouse events: a release no longer lists its button as held, and a
        // move names no button as its cause but still lists the held one.
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
        QMouseEvent event(type, at, preview_->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : button, held,
                          modifiers);
        QApplication::sendEvent(preview_, &event);
    }
    void Drag(QPointF from, QPointF to, Qt::KeyboardModifiers modifiers = {})
    {
        Mouse(QEvent::MouseButtonPress, from, Qt::LeftButton, modifiers);
        Mouse(QEvent::MouseMove, to, Qt::LeftButton, modifiers);
        Mouse(QEvent::MouseButtonRelease, to, Qt::LeftButton, modifiers);
    }
    // In Qt a delta of 120 is one notch of a usual mouse wheel.
    void Wheel(int delta)
    {
        QWheelEvent event(QPointF(20, 20), preview_->mapToGlobal(QPointF(20, 20)), {}, {0, delta}, Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(preview_, &event);
    }
    // Drags the files over the preview and drops them; true when the drag was welcome.
    bool Drop(const QList<QUrl>& urls)
    {
        QMimeData data;
        data.setUrls(urls);
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(preview_, &enter);
        // Sent even when the drag was refused, so the refused cases also show that the drop itself
        // changes nothing.
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(preview_, &drop);
        return enter.isAccepted();
    }

    // Declared before frm_, so the window is destroyed first and the directory after it.
    QTemporaryDir home_;
    std::unique_ptr<TMainFrm> frm_;
    // Not owned: the widget belongs to the window in frm_.
    TPreviewWidget* preview_ = nullptr;
};

TEST_F(PreviewInWindow, WithoutOpenGlItShowsOneLine)
{
    EXPECT_EQ(preview_->GlView(), nullptr);
    ASSERT_NE(preview_->MessageLine(), nullptr);
    EXPECT_EQ(preview_->MessageLine()->text(), QString::fromLatin1(NoOpenGlText));
    EXPECT_FALSE(preview_->MessageLine()->text().contains(QLatin1Char('\n')));
    EXPECT_FALSE(OpenGlProblem().isEmpty());
    EXPECT_EQ(preview_->accessibleName(), "3D preview");
    // The idle pass still hands the preview its model.
    test::RunEventLoop(50);
    EXPECT_EQ(preview_->Renderer().ObjectCount(), 1u);
}

TEST_F(PreviewInWindow, MouseWheelAndLightButtonsMoveTheCamera)
{
    const TPreviewCamera& camera = frm_->ws().Camera;
    // 90 pixels to the right turn the camera by 90 degrees, one degree for each pixel.
    Drag({50, 50}, {140, 50});
    EXPECT_FLOAT_EQ(camera.CameraAngleY, 90);
    EXPECT_EQ(camera.MouseDown, MouseNone);
    // With Shift the same 90 pixels move the camera sideways by 0.6 and leave its angle at 90.
    Drag({50, 50}, {140, 50}, Qt::ShiftModifier);
    EXPECT_NEAR(camera.CameraPosition[0], -0.6F, 1e-5);
    EXPECT_EQ(camera.LightAngleY, 0);
    EXPECT_EQ(preview_->Renderer().Camera().CameraAngleY, 90); // the preview was told

    for (int i = 0; i < 10; ++i)
        Wheel(120);
    // Ten notches are enough to reach the nearest distance, where the position stops at -1.5. One
    // notch back multiplies it by 1.15, to -1.725.
    EXPECT_FLOAT_EQ(camera.CameraPosition[2], -1.5F);
    Wheel(-120);
    EXPECT_FLOAT_EQ(camera.CameraPosition[2], -1.5F * 1.15F);

    QTest::mouseClick(&Child<QPushButton>(*frm_, "BtLight"), Qt::LeftButton);
    EXPECT_FLOAT_EQ(camera.LightAngleY, 90);

    // "Lens Light": ticking it points the light; then every release does.
    auto& lens = Child<QCheckBox>(*frm_, "CbLensLight");
    // Turns the camera on from 90 to 120 degrees. The light stays at 90 because "Lens Light" is
    // not ticked yet.
    Drag({50, 50}, {80, 70});
    EXPECT_FLOAT_EQ(camera.LightAngleY, 90);
    lens.setChecked(true);
    EXPECT_TRUE(camera.isLensLight);
    EXPECT_FLOAT_EQ(camera.LightAngleY, 120);
    Drag({50, 50}, {60, 50});
    EXPECT_FLOAT_EQ(camera.LightAngleY, 130);
    // The last drag was level, so the -20 comes from the 20 pixels downwards of the drag before
    // it.
    EXPECT_FLOAT_EQ(camera.LightAngleX, -20);
}

TEST_F(PreviewInWindow, OneDroppedFileBecomesTheModel)
{
    const QString model = home_.path() + "/two.obj";
    QFile file(model);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Four points and two triangles without an object line; the renderer is expected to hold them
    // as one object.
    file.write("v 0 0 0\nv 1 0 0\nv 0 0 1\nv 1 0 1\nf 1 2 3\nf 2 4 3\n");
    file.close();

    EXPECT_FALSE(Drop({QUrl::fromLocalFile(model), QUrl::fromLocalFile(model)}));
    EXPECT_NE(frm_->ws().ScName, "two.obj");
    // The drag is judged by its address alone, a single local file. That the file is missing comes
    // out only when it is read, and the current model's name then stays.
    EXPECT_TRUE(Drop({QUrl::fromLocalFile(home_.path() + "/missing.obj")})); // welcome, but nothing read
    EXPECT_NE(frm_->ws().ScName, "missing.obj");
    EXPECT_FALSE(Drop({QUrl(QStringLiteral("https://example.com/a.obj"))}));

    EXPECT_TRUE(Drop({QUrl::fromLocalFile(model)}));
    EXPECT_EQ(frm_->ws().ScName, "two.obj");
    test::RunEventLoop(50);
    ASSERT_EQ(preview_->Renderer().ObjectCount(), 1u);
}

TEST_F(PreviewInWindow, RotationBoxTurnsTheModelAndTheMeshesFollow)
{
    // Lets the idle pass finish the work of the start first, so that the isUpdateModel seen below
    // was set by the rotation box.
    test::RunEventLoop(50);
    Workspace& ws = frm_->ws();
    auto& box = Child<QDoubleSpinBox>(*frm_, "SbRotY");
    EXPECT_EQ(box.accessibleName(), "Y Rot");
    box.setValue(30);
    EXPECT_DOUBLE_EQ(ws.Settings.RotateY, -30);
    TOBJStates expected;
    // The expected model is turned from the original CSOrg and normalized after that. Starting
    // from the already prepared CS would add one turn to another with every change.
    CopyModel(ws.CSOrg, expected, TRotation{0, -30, 0});
    NormalizeModel(expected);
    EXPECT_EQ(ws.CS, expected);
    EXPECT_TRUE(ws.isUpdateModel);
    test::RunEventLoop(50); // the idle pass rebuilds the meshes
    EXPECT_FALSE(ws.isUpdateModel);
    EXPECT_EQ(preview_->Renderer().ObjectCount(), 1u);
}

} // namespace
} // namespace velura::ui
