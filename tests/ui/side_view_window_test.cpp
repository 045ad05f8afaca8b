// The side view in the main window, worked by object name as a user would: drags and pans
// with the mouse, the pop-up menu, the cursor over each zone, the placement boxes, the layout
// rule and the focus at every show.
#include "ui/main_frm.h"
#include "ui/side_view.h"
#include "ui/side_view_cursors.h"
#include "ui/support/widget_helper.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDoubleSpinBox>
#include <QMenu>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <memory>

namespace velura::ui {
namespace {

using test::Child;
using test::ReleaseEnter;
using test::RunEventLoop;
using test::TypeText;

// Sends mouse and key events to the side view inside a real main window, then checks the placement
// and view transform in the workspace along with the cursor, boxes, scroll bars and painted image.
// SetUp builds a fresh window on a temporary data folder and looks the view up by name. At turns
// side-view units into pixels with the transform of that moment, so a point has to be computed
// after a change of zoom, scroll or size. Tests that write SoRect directly call RefreshSideView
// before they rely on the boxes or the drawing.
class SideViewWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home_.isValid());
        // Has to be set before the window is constructed, so that it starts with the temporary
        // folder as its data home.
        qputenv("XDG_DATA_HOME", home_.path().toLocal8Bit());
        frm_ = std::make_unique<TMainFrm>();
        frm_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frm_.get()));
        // Lets events still queued by the show run, so that size and focus have settled before a
        // test computes pixels.
        RunEventLoop(20);
        view_ = &Child<TSideView>(*frm_, "Image1");
    }
    void TearDown() override { frm_->close(); }

    Workspace& ws() { return frm_->ws(); }
    // The view's pixel nearest a point in side-view units.
    QPoint At(double u, double v)
    {
        const TScreenPoint p = ws().ViewTransform.ModelToScreen(u, v);
        // Rounds down and does not just cut off the fraction: -0.5 becomes pixel -1, where a plain
        // cast would give 0.
        return {static_cast<int>(std::floor(p.x)), static_cast<int>(std::floor(p.y))};
    }
    static void Move(QWidget* w, QPoint at, Qt::MouseButtons held)
    {
        // The held buttons go in separately, with NoButton as the cause, which is how Qt describes
        // a move. An empty set makes it a hover, a set button makes it a drag.
        QMouseEvent move(QEvent::MouseMove, at, w->mapToGlobal(at), Qt::NoButton, held, Qt::NoModifier);
        QApplication::sendEvent(w, &move);
    }

    // Declared before frm_ and so destroyed after it: the folder outlives the window.
    QTemporaryDir home_;
    std::unique_ptr<TMainFrm> frm_;
    // Borrowed from the window, which owns the widget, so it is valid only as long as frm_ lives.
    TSideView* view_ = nullptr;
};

TEST_F(SideViewWindowTest, ShowsTheSilhouetteAndCarriesItsNames)
{
    const Bitmap& shown = view_->Image();
    // The image is exactly as large as the widget, so a point from ModelToScreen can be used as a
    // pixel position in it.
    ASSERT_EQ(shown.Width(), view_->width());
    ASSERT_EQ(shown.Height(), view_->height());
    // Grey sphere under the white source at half opacity: neither white nor clear at the middle.
    const TScreenPoint mid = ws().ViewTransform.ModelToScreen(0.3, 0.3);
    const TAlphaColor c = shown.Pixel(static_cast<int>(mid.x), static_cast<int>(mid.y));
    EXPECT_EQ(c >> 24, 0xFFu);
    EXPECT_NE(c, 0xFFFFFFFFu);
    EXPECT_EQ(view_->accessibleName(), "Side view");
    EXPECT_EQ(Child<QScrollBar>(*frm_, "ScrollBarW1").accessibleName(), "Horizontal scroll");
    EXPECT_EQ(Child<QScrollBar>(*frm_, "ScrollBarH1").accessibleName(), "Vertical scroll");
    EXPECT_EQ(Child<QDoubleSpinBox>(*frm_, "SbYOffset").accessibleName(), "Y Offset");
    EXPECT_EQ(QApplication::focusWidget(), view_);
}

TEST_F(SideViewWindowTest, DraggingAHandleWithTheMouseMovesThePlacement)
{
    ws().SoRect[0] = {-0.5, -0.5, 1, 1};
    ws().RefreshSideView();
    const QPoint from = At(-0.5, -0.5);
    QTest::mousePress(view_, Qt::LeftButton, {}, from);
    // The press alone sets the resize cursor; no move came before it.
    EXPECT_EQ(view_->ShownCursor(), TCursorKind::CrNWSE);
    const QPoint to = from + QPoint(51, 51); // 0.2 units at 255 pixels per unit
    Move(view_, to, Qt::LeftButton);
    QTest::mouseRelease(view_, Qt::LeftButton, {}, to);
    const TSoRect r = ws().SoRect[0];
    // The dragged corner goes from -0.5 to -0.3 while the opposite one stays at 0.5, so the size
    // shrinks from 1 to 0.8.
    EXPECT_NEAR(r.XOffset, -0.3, 1e-9);
    EXPECT_NEAR(r.YSize, 0.8, 1e-9);
    // The release brings the arrow back even though the mouse still lies on the corner it dragged.
    EXPECT_EQ(view_->ShownCursor(), TCursorKind::ArrowW);
    EXPECT_DOUBLE_EQ(Child<QDoubleSpinBox>(*frm_, "SbXOffset").value(), r.XOffset);
    // The handle is drawn where it went: its black rim 3 pixels up-left of the new corner.
    const TScreenPoint corner = ws().ViewTransform.ModelToScreen(r.XOffset, r.YOffset);
    EXPECT_EQ(view_->Image().Pixel(static_cast<int>(std::floor(corner.x - 3)), static_cast<int>(std::floor(corner.y))),
              0xFF000000u);
}

TEST_F(SideViewWindowTest, SpaceBarPansAndTheBarsFollow)
{
    const TSoRect placement = ws().SoRect[0];
    QTest::keyPress(view_, Qt::Key_Space);
    // The open hand is checked after a move with no button held, the closed one after the press.
    Move(view_, QPoint(100, 100), Qt::NoButton);
    EXPECT_EQ(view_->ShownCursor(), TCursorKind::HandOpen);
    QTest::mousePress(view_, Qt::LeftButton, {}, QPoint(100, 100));
    EXPECT_EQ(view_->ShownCursor(), TCursorKind::HandClosed);
    Move(view_, QPoint(140, 90), Qt::LeftButton);
    QTest::mouseRelease(view_, Qt::LeftButton, {}, QPoint(160, 80));
    QTest::keyRelease(view_, Qt::Key_Space);
    // The scroll runs against the mouse and includes the release position: from (100, 100) to
    // (160, 80) is +60 and -20, which gives -60 and 20. Stopping at the last move, (140, 90),
    // would give -40 and 10.
    EXPECT_FLOAT_EQ(ws().ViewTransform.ViewScrollX, -60);
    EXPECT_FLOAT_EQ(ws().ViewTransform.ViewScrollY, 20);
    EXPECT_EQ(ws().SoRect[0], placement);
    const TScrollBarPositions bars = ws().ViewTransform.ScrollBarPositions();
    EXPECT_EQ(Child<QScrollBar>(*frm_, "ScrollBarW1").value(), bars.horizontal);
    EXPECT_EQ(Child<QScrollBar>(*frm_, "ScrollBarH1").value(), bars.vertical);
    // 50 is the bar's value for an unscrolled view, so a negative scroll lies below it.
    EXPECT_LT(bars.horizontal, 50);
    // And the bar scrolls back.
    Child<QScrollBar>(*frm_, "ScrollBarW1").setValue(50);
    EXPECT_FLOAT_EQ(ws().ViewTransform.ViewScrollX, 0);
}

TEST_F(SideViewWindowTest, TheRightButtonOpensTheMenuThatResetsTheView)
{
    // Starts from a scroll and a zoom that both differ from the reset values, 0 and 255, so that
    // each reset has something to undo.
    ws().ViewTransform.ViewScrollX = 30;
    ws().ViewTransform.ViewZoomX = ws().ViewTransform.ViewZoomY = 600;
    const TSoRect placement = ws().SoRect[0];
    QTest::mousePress(view_, Qt::RightButton, {}, QPoint(50, 60));
    // Gives the menu time to open; activePopupWidget is null until it has.
    RunEventLoop(20);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_EQ(menu->actions()[0]->text(), "Reset Position");
    EXPECT_EQ(menu->actions()[1]->text(), "Reset Zoom");
    menu->actions()[1]->trigger();
    // Triggering an action from code does not close the menu, so the pop-up would stay open during
    // the remaining steps.
    menu->close();
    EXPECT_DOUBLE_EQ(ws().ViewTransform.ViewZoomX, 255);
    // The other entry is worked through its named action and not through the menu's list.
    Child<QAction>(*frm_, "AcPopupMenu1ResetPosition").trigger();
    EXPECT_FLOAT_EQ(ws().ViewTransform.ViewScrollX, 0);
    EXPECT_EQ(ws().SoRect[0], placement);
    EXPECT_EQ(Child<QScrollBar>(*frm_, "ScrollBarW1").value(), 50);
}

TEST_F(SideViewWindowTest, TheCursorShowsTheZoneUnderTheMouse)
{
    ws().SoRect[0] = {-0.5, -0.4, 1, 0.8};
    ws().RefreshSideView();
    struct Case {
        double u, v;
        TCursorKind cursor;
    };
    // The rectangle runs from -0.5 to 0.5 across and from -0.4 to 0.4 down. The first four points
    // are its corners, where opposite ones share a diagonal, the next four the middles of its
    // edges, then one inside and one well outside.
    const Case cases[] = {
        {-0.5, -0.4, TCursorKind::CrNWSE}, {0.5, -0.4, TCursorKind::CrNESW}, {-0.5, 0.4, TCursorKind::CrNESW},
        {0.5, 0.4, TCursorKind::CrNWSE},   {-0.5, 0, TCursorKind::CrEW},     {0.5, 0, TCursorKind::CrEW},
        {0, -0.4, TCursorKind::CrNS},      {0, 0.4, TCursorKind::CrNS},      {0.2, 0.1, TCursorKind::CrAll},
        {0.9, 0.9, TCursorKind::ArrowW},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.u << ", " << c.v);
        Move(view_, At(c.u, c.v), Qt::NoButton);
        EXPECT_EQ(view_->ShownCursor(), c.cursor);
        // ShownCursor gives the kind the view reports; this compares the picture the widget really
        // carries.
        EXPECT_EQ(view_->cursor().pixmap().toImage(), CursorOf(c.cursor).pixmap().toImage());
    }
}

TEST_F(SideViewWindowTest, TheBoxesEditThePlacement)
{
    auto& xSize = Child<QDoubleSpinBox>(*frm_, "SbXSize");
    auto& yOffset = Child<QDoubleSpinBox>(*frm_, "SbYOffset");
    EXPECT_EQ(xSize.decimals(), 5);
    EXPECT_DOUBLE_EQ(xSize.singleStep(), 0.001);
    EXPECT_DOUBLE_EQ(xSize.minimum(), -2);
    EXPECT_DOUBLE_EQ(xSize.maximum(), 2);
    struct Case {
        QString typed;
        double stored;
    };
    // 3 is cut to the maximum 2, a comma counts as the decimal point and surrounding blanks are
    // ignored. Text that gives no finite number stores 0, and that includes -inf, which does not
    // become the minimum -2.
    for (const Case& c : {Case{"3", 2}, Case{"-1,25", -1.25}, Case{"nan", 0}, Case{"abc", 0}, Case{"1e999999", 0},
                          Case{"-inf", 0}, Case{" 0.5 ", 0.5}}) {
        SCOPED_TRACE(c.typed.toStdString());
        TypeText(xSize, c.typed);
        ReleaseEnter(xSize);
        EXPECT_DOUBLE_EQ(ws().SoRect[0].XSize, c.stored);
        EXPECT_DOUBLE_EQ(xSize.value(), c.stored);
    }
    // A real keystroke edit, committed by Enter: the drawing follows at once.
    yOffset.setFocus();
    yOffset.selectAll();
    QTest::keyClicks(&yOffset, "0.25");
    QTest::keyClick(&yOffset, Qt::Key_Return);
    EXPECT_DOUBLE_EQ(ws().SoRect[0].YOffset, 0.25);
    const TSoRect& r = ws().SoRect[0];
    // Samples the top edge a quarter of the way along, between the corner handle and the one in
    // the middle. The last case left XSize at 0.5, so that is 0.125 units, about 31 pixels at 255
    // per unit.
    const TScreenPoint top = ws().ViewTransform.ModelToScreen(r.XOffset + r.XSize / 4, 0.25);
    EXPECT_EQ(view_->Image().Pixel(static_cast<int>(std::floor(top.x)), static_cast<int>(std::floor(top.y))),
              0xFF000000u);
    // A placement outside the boxes' range shows clamped, and the next edit stores the shown values.
    ws().SoRect[0].XOffset = 4;
    ws().RefreshSideView();
    EXPECT_DOUBLE_EQ(Child<QDoubleSpinBox>(*frm_, "SbXOffset").value(), 2);
    // Showing a clamped value does not write it back: the box reads 2 while the placement keeps 4.
    EXPECT_DOUBLE_EQ(ws().SoRect[0].XOffset, 4);
    yOffset.setValue(0.125);
    EXPECT_DOUBLE_EQ(ws().SoRect[0].XOffset, 2);
    EXPECT_DOUBLE_EQ(ws().SoRect[0].YOffset, 0.125);
}

TEST_F(SideViewWindowTest, ResizingKeepsTheSideViewAtLeastThirtyPercent)
{
    auto& column = Child<QWidget>(*frm_, "SideViewColumn");
    auto& barW = Child<QScrollBar>(*frm_, "ScrollBarW1");
    auto& barH = Child<QScrollBar>(*frm_, "ScrollBarH1");
    // The last one as small as the window goes: the view may be left with hardly a pixel.
    for (const QSize size : {QSize(1024, 590), QSize(1700, 900), QSize(1100, 400), QSize(1, 1)}) {
        SCOPED_TRACE(size.width());
        frm_->resize(size);
        // The new layout and the redraw need the event loop to run before the sizes are read.
        RunEventLoop(30);
        // Measured against the width the window really took, since Qt raises a request below the
        // minimum size, such as 1 by 1. At a width of 1700 the column needs at least 510.
        EXPECT_GE(column.width(), 0.3 * frm_->width());
        EXPECT_EQ(view_->width() + barH.width(), column.width());
        EXPECT_EQ(barW.width(), view_->width());
        EXPECT_EQ(barH.height(), view_->height());
        // The drawing follows the new size.
        EXPECT_EQ(view_->Image().Width(), view_->width());
        EXPECT_EQ(view_->Image().Height(), view_->height());
    }
}

TEST_F(SideViewWindowTest, KeysNudgeThePlacementAndZoomTheView)
{
    const TSoRect start = ws().SoRect[0];
    QTest::keyClick(view_, Qt::Key_Right, Qt::ShiftModifier);
    QTest::keyClick(view_, Qt::Key_Down, Qt::ControlModifier);
    // Shift with Right moves the placement by 0.01, whereas Ctrl with Down changes the size, by
    // 0.0001.
    EXPECT_NEAR(ws().SoRect[0].XOffset, start.XOffset + 0.01, 1e-12);
    EXPECT_NEAR(ws().SoRect[0].YSize, start.YSize + 0.0001, 1e-12);
    // The box holds five decimals, so the stored offset is rounded the same way before the
    // comparison.
    EXPECT_DOUBLE_EQ(Child<QDoubleSpinBox>(*frm_, "SbXOffset").value(), std::round(ws().SoRect[0].XOffset * 1e5) / 1e5);
    // Ctrl with the keypad's plus and with the main keyboard's minus.
    QTest::keyClick(view_, Qt::Key_Plus, Qt::ControlModifier | Qt::KeypadModifier);
    EXPECT_DOUBLE_EQ(ws().ViewTransform.ViewZoomX, 255 * 1.15);
    QTest::keyClick(view_, Qt::Key_Minus, Qt::ControlModifier);
    // Minus divides by the same 1.15 that plus multiplied by: 255 to 293.25 and back.
    EXPECT_DOUBLE_EQ(ws().ViewTransform.ViewZoomX, 255);
}

TEST_F(SideViewWindowTest, EveryShowGivesTheViewTheFocus)
{
    // The second round shows that a repeated show also gives the focus back, not just the one
    // after SetUp.
    for (int round = 0; round < 2; ++round) {
        // Takes the focus away from the view first, otherwise the check would pass without the
        // show doing anything.
        Child<QDoubleSpinBox>(*frm_, "SbXSize").setFocus();
        frm_->hide();
        frm_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frm_.get()));
        RunEventLoop(10);
        // The focus the window gives its view when it becomes active.
        EXPECT_EQ(frm_->focusWidget(), view_);
    }
}

} // namespace
} // namespace velura::ui
