// The side view turns Qt's mouse, wheel and key events into the program's own events, shows
// the cursors of the set, reports its size and paints the image it was handed.
#include "ui/side_view.h"
#include "ui/side_view_cursors.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEnterEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTest>
#include <QWheelEvent>

#include <vector>

namespace velura::ui {
namespace {

// Feeds a stand-alone side view with Qt events and reads back what its callbacks delivered, in
// order of arrival. MakeView connects OnPointer, OnWheel and OnKey to a Recorder that the test
// owns, shows the view and waits until it is exposed. The callbacks hold a reference to that
// recorder, so it has to be declared before the view and outlive it. The last test ignores the
// recorded lists and looks at the view's size, its cursors and its painted pixels.
struct Recorder {
    std::vector<TPointerEvent> pointers;
    std::vector<TWheelEvent> wheels;
    std::vector<TKeyEvent> keys;
};

std::unique_ptr<TSideView> MakeView(Recorder& record)
{
    auto view = std::make_unique<TSideView>();
    // The tests count on this size: ViewSize is compared with it, and the pixel at (60, 40) must
    // lie inside the view but outside a 20 by 10 image.
    view->resize(120, 80);
    view->OnPointer = [&record](const TPointerEvent& e) { record.pointers.push_back(e); };
    view->OnWheel = [&record](const TWheelEvent& e) { record.wheels.push_back(e); };
    view->OnKey = [&record](const TKeyEvent& e) { record.keys.push_back(e); };
    view->show();
    // EXPECT and not ASSERT, because ASSERT returns without a value and does not compile in a
    // function that returns one.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    return view;
}

TEST(SideView, PointerEventsCarryPositionButtonAndKeysHeld)
{
    Recorder record;
    auto view = MakeView(record);
    QTest::mousePress(view.get(), Qt::LeftButton, Qt::ShiftModifier, QPoint(10, 20));
    // Built by hand because QTest::mouseMove takes neither held buttons nor modifiers. A Qt move
    // names no button of its own, so the Left reported for it has to come from the held buttons,
    // the fifth argument.
    QMouseEvent move(QEvent::MouseMove, QPointF(15, 25), view->mapToGlobal(QPointF(15, 25)), Qt::NoButton,
                     Qt::LeftButton, Qt::ControlModifier);
    QApplication::sendEvent(view.get(), &move);
    QTest::mouseRelease(view.get(), Qt::LeftButton, {}, QPoint(16, 26));
    QTest::mousePress(view.get(), Qt::RightButton, Qt::AltModifier, QPoint(1, 2));

    ASSERT_EQ(record.pointers.size(), 4u);
    const auto& press = record.pointers[0];
    EXPECT_EQ(press.kind, TPointerEvent::Kind::Press);
    EXPECT_EQ(press.button, TMouseButton::Left);
    EXPECT_FLOAT_EQ(press.x, 10);
    EXPECT_FLOAT_EQ(press.y, 20);
    // The first flag is Shift and the second Ctrl, as the move sent with ControlModifier confirms.
    EXPECT_EQ(press.shift, (TShiftState{true, false, false, false}));
    EXPECT_EQ(record.pointers[1].kind, TPointerEvent::Kind::Move);
    EXPECT_EQ(record.pointers[1].button, TMouseButton::Left); // the one held
    EXPECT_EQ(record.pointers[1].shift, (TShiftState{false, true, false, false}));
    EXPECT_EQ(record.pointers[2].kind, TPointerEvent::Kind::Release);
    EXPECT_FLOAT_EQ(record.pointers[2].x, 16);
    EXPECT_EQ(record.pointers[3].button, TMouseButton::Right);
    EXPECT_TRUE(record.pointers[3].shift.alt);
}

// Qt has no modifier for the space bar, so the view must remember it from key press to key
// release. The mouse press and the wheel turn in between carry the flag, the mouse release
// afterwards does not.
TEST(SideView, SpaceHeldReachesTheFollowingEventsAndKeysAreNamed)
{
    Recorder record;
    auto view = MakeView(record);
    QTest::keyPress(view.get(), Qt::Key_Space);
    QTest::mousePress(view.get(), Qt::LeftButton, {}, QPoint(5, 5));
    // The angle delta of -240 is two notches of 120 and is expected to arrive undivided; the pixel
    // delta is left empty.
    QWheelEvent wheel(QPointF(30, 40), view->mapToGlobal(QPointF(30, 40)), QPoint(), QPoint(0, -240), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view.get(), &wheel);
    QTest::keyRelease(view.get(), Qt::Key_Space);
    QTest::mouseRelease(view.get(), Qt::LeftButton, {}, QPoint(5, 5));
    // QTest sends the modifier as key events too: Shift down, Left down, Left up, Shift up. That
    // makes four of the eight expected entries.
    QTest::keyClick(view.get(), Qt::Key_Left, Qt::ShiftModifier);
    QTest::keyClick(view.get(), Qt::Key_A);

    ASSERT_EQ(record.pointers.size(), 2u);
    EXPECT_TRUE(record.pointers[0].shift.space);
    EXPECT_FALSE(record.pointers[1].shift.space);
    ASSERT_EQ(record.wheels.size(), 1u);
    EXPECT_EQ(record.wheels[0].delta, -240);
    EXPECT_FLOAT_EQ(record.wheels[0].y, 40);
    EXPECT_TRUE(record.wheels[0].shift.space);

    struct Expected {
        TKeyEvent::Kind kind;
        TKey key;
        char32_t character;
    };
    // The character is 0 for keys that type no text, while A arrives as TKey::Other with its
    // character, lower case because Shift is up again.
    const std::vector<Expected> expected{
        {TKeyEvent::Kind::Press, TKey::Space, U' '},  {TKeyEvent::Kind::Release, TKey::Space, U' '},
        // Shift itself is a key the program does not act on.
        {TKeyEvent::Kind::Press, TKey::Other, 0},     {TKeyEvent::Kind::Press, TKey::Left, 0},
        {TKeyEvent::Kind::Release, TKey::Left, 0},    {TKeyEvent::Kind::Release, TKey::Other, 0},
        {TKeyEvent::Kind::Press, TKey::Other, U'a'},  {TKeyEvent::Kind::Release, TKey::Other, U'a'},
    };
    // Must stop the test on a mismatch, since the loop indexes both lists by the expected size.
    ASSERT_EQ(record.keys.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(record.keys[i].kind, expected[i].kind);
        EXPECT_EQ(record.keys[i].key, expected[i].key);
        EXPECT_EQ(record.keys[i].character, expected[i].character);
    }
    // Entry 3 is the press of Left, made while Shift was down.
    EXPECT_TRUE(record.keys[3].shift.shift);

    // The space bar let go while the focus was elsewhere does not stay held.
    QTest::keyPress(view.get(), Qt::Key_Space);
    // No key release follows the press here, so losing the focus is the one thing that can clear
    // the flag before the next mouse press.
    QFocusEvent focusOut(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
    QApplication::sendEvent(view.get(), &focusOut);
    QTest::mousePress(view.get(), Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_EQ(record.pointers.size(), 3u);
    EXPECT_FALSE(record.pointers[2].shift.space);
}

TEST(SideView, ReportsItsSizeShowsCursorsAndPaintsItsImage)
{
    Recorder record;
    auto view = MakeView(record);
    EXPECT_EQ(view->ViewSize(), (TViewSize{120, 80}));
    // The arrow is the system's; the seven others the view shows are pictures of the set,
    // each of its own, held at their centre.
    view->SetViewCursor(TCursorKind::ArrowW);
    EXPECT_EQ(view->cursor().shape(), Qt::ArrowCursor);
    const std::vector<TCursorKind> drawn{TCursorKind::HandOpen, TCursorKind::HandClosed, TCursorKind::CrAll,
                                         TCursorKind::CrNWSE,   TCursorKind::CrNESW,     TCursorKind::CrNS,
                                         TCursorKind::CrEW};
    std::vector<QImage> pictures;
    for (const TCursorKind kind : drawn) {
        view->SetViewCursor(kind);
        EXPECT_EQ(view->ShownCursor(), kind);
        ASSERT_EQ(view->cursor().shape(), Qt::BitmapCursor);
        EXPECT_EQ(view->cursor().hotSpot(), QPoint(16, 16));
        const QImage picture = view->cursor().pixmap().toImage();
        EXPECT_FALSE(picture.isNull());
        // Comparing each new picture with the earlier ones covers every pair: 21 comparisons for
        // the seven cursors.
        for (const QImage& other : pictures)
            EXPECT_NE(picture, other);
        pictures.push_back(picture);
    }
    // The set by index and resource name.
    ASSERT_EQ(CursorSet().size(), 18u);
    // The index counts from 1 while the position counts from 0, so position 5 holds index 6, which
    // is also the numeric value of its kind.
    for (std::size_t i = 0; i < CursorSet().size(); ++i)
        EXPECT_EQ(CursorSet()[i].index, static_cast<int>(i) + 1);
    EXPECT_EQ(static_cast<int>(CursorSet()[5].kind), 6);
    EXPECT_STREQ(CursorSet()[5].resource, "HANDO");
    EXPECT_STREQ(CursorSet()[17].resource, "CREW");
    EXPECT_EQ(CursorOfResource("CRALL").pixmap().toImage(), CursorOf(TCursorKind::CrAll).pixmap().toImage());

    // The last cursor comes back when the mouse re-enters, whatever was shown meanwhile.
    view->SetViewCursor(TCursorKind::CrNS);
    // Changes the widget's cursor behind the view's back, so the picture found after the enter
    // event can only have been put back by the view.
    view->setCursor(Qt::ArrowCursor);
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), view->mapToGlobal(QPointF(5, 5)));
    QApplication::sendEvent(view.get(), &enter);
    EXPECT_EQ(view->cursor().pixmap().toImage(), CursorOf(TCursorKind::CrNS).pixmap().toImage());

    Bitmap image(20, 10);
    image.Clear(0xFF0000FF);
    view->SetImage(image);
    // Grabbing renders the widget directly, so there is no need to wait for a repaint on screen.
    // Pixel (5, 5) lies within the 20 by 10 image and keeps its opaque blue.
    const QImage shown = view->grab().toImage();
    EXPECT_EQ(shown.pixel(5, 5), 0xFF0000FFu);
    EXPECT_EQ(shown.pixel(60, 40), 0xFFFFFFFFu); // outside the image the view is white
}

} // namespace
} // namespace velura::ui
