// Live Bake in the main window: a drag of the placement shows the bake in the preview
// while the mouse is still down, once the cache's worker has ended (its end wakes the event
// loop), and the Texture menu carries the item.
#include "ui/main_frm.h"
#include "ui/preview/preview_widget.h"
#include "ui/side_view.h"
#include "ui/support/widget_helper.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <memory>

namespace velura::ui {
namespace {

using test::Child;
using test::RunEventLoop;
using test::RunEventLoopUntil;

TEST(LiveBakeWindow, ADragUpdatesThePreviewBeforeTheRelease)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    qputenv("XDG_DATA_HOME", home.path().toLocal8Bit());
    TMainFrm frm;
    frm.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frm));
    RunEventLoop(20);
    Workspace& ws = frm.ws();
    auto& action = Child<QAction>(frm, "AcTextureLiveBake");
    EXPECT_TRUE(action.isCheckable());
    EXPECT_TRUE(action.isChecked());

    ws.SoBmp[0].SetSize(8, 8);
    ws.SoBmp[0].Clear(0xFFFF0000);
    ++ws.SourceRevision[0];
    ws.SoRect[0] = {-0.5, -0.5, 1, 1};
    ws.RefreshSideView();
    auto& view = Child<TSideView>(frm, "Image1");
    const auto& preview = Child<TPreviewWidget>(frm, "Viewport3D1");
    const Bitmap untouched = ws.Textures[0].LayerCopy(0);
    const auto at = [&](double u, double v) {
        const TScreenPoint p = ws.ViewTransform.ModelToScreen(u, v);
        return QPoint(static_cast<int>(std::floor(p.x)), static_cast<int>(std::floor(p.y)));
    };
    // The placement's middle moves it whole.
    const QPoint from = at(0, 0);
    QTest::mousePress(&view, Qt::LeftButton, {}, from);
    const QPoint to = from + QPoint(40, 10);
    QMouseEvent move(QEvent::MouseMove, to, view.mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&view, &move);
    // The cache is built on a worker; the end of its build wakes the loop for the idle pass.
    // The guard is far beyond the build (about a second here) and short of the half minute
    // the loop slept without the wake before something else woke it.
    ASSERT_TRUE(RunEventLoopUntil([&] { return ws.LiveBake.IsShowing(); }, 20000));

    ASSERT_NE(ws.SoRect[0].XOffset, -0.5);
    const Bitmap* shown = preview.Renderer().ObjectTexture(0);
    ASSERT_NE(shown, nullptr);
    EXPECT_NE(*shown, ws.Textures[0].MeargedBitmap32(true, ws.TextureOptions()));
    EXPECT_EQ(ws.Textures[0].LayerCopy(0), untouched);
    QTest::mouseRelease(&view, Qt::LeftButton, {}, to);

    // Off: the preview shows the texture again.
    action.trigger();
    RunEventLoop(20);
    EXPECT_FALSE(ws.Settings.isLiveBake);
    EXPECT_FALSE(action.isChecked());
    EXPECT_EQ(*preview.Renderer().ObjectTexture(0), ws.Textures[0].MeargedBitmap32(true, ws.TextureOptions()));
    frm.close();
}

} // namespace
} // namespace velura::ui
