// Qt events into the framework-free events of the side view.
#include "ui/side_view.h"

#include "ui/side_view_cursors.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEnterEvent>
#include <QFocusEvent>
#include <QFileInfo>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QWheelEvent>

namespace velura::ui {

namespace {

TMouseButton ButtonOf(Qt::MouseButton button)
{
    switch (button) {
    case Qt::LeftButton: return TMouseButton::Left;
    case Qt::RightButton: return TMouseButton::Right;
    case Qt::MiddleButton: return TMouseButton::Middle;
    default: return TMouseButton::None;
    }
}

// The button a move happens with: the first one held, left before right before middle.
TMouseButton HeldButton(Qt::MouseButtons buttons)
{
    for (Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton})
        if (buttons & button)
            return ButtonOf(button);
    return TMouseButton::None;
}

} // namespace

TShiftState ShiftStateOf(Qt::KeyboardModifiers modifiers, bool spaceHeld)
{
    return {modifiers.testFlag(Qt::ShiftModifier), modifiers.testFlag(Qt::ControlModifier),
            modifiers.testFlag(Qt::AltModifier), spaceHeld};
}

TKey KeyOf(int qtKey)
{
    switch (qtKey) {
    case Qt::Key_Left: return TKey::Left;
    case Qt::Key_Right: return TKey::Right;
    case Qt::Key_Up: return TKey::Up;
    case Qt::Key_Down: return TKey::Down;
    case Qt::Key_Plus: return TKey::Plus;
    case Qt::Key_Minus: return TKey::Minus;
    case Qt::Key_Return:
    case Qt::Key_Enter: return TKey::Enter;
    case Qt::Key_Escape: return TKey::Escape;
    case Qt::Key_Space: return TKey::Space;
    case Qt::Key_Delete: return TKey::Delete;
    default: return TKey::Other;
    }
}

TSideView::TSideView(QWidget* parent) : QWidget(parent)
{
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true); // the cursor follows the zone under it without a button held
    setAcceptDrops(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // The view paints every pixel itself: nothing to erase first, so a redraw does not flicker.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setCursor(CursorOf(shownCursor_));
}

void TSideView::SetViewCursor(TCursorKind kind)
{
    shownCursor_ = kind;
    setCursor(CursorOf(kind));
}

void TSideView::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    setCursor(CursorOf(shownCursor_));
}

void TSideView::DrawSideView(const Bitmap& drawing)
{
    // Assigning into the kept bitmap reuses its storage while the size stays.
    image_ = drawing;
    update();
}

void TSideView::SetImage(Bitmap image)
{
    image_ = std::move(image);
    update();
}

void TSideView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Where the drawing does not reach (it lags a resize by one redraw) the view is white.
    const QRect covered(0, 0, image_.Width(), image_.Height());
    const QRegion rest = QRegion(rect()).subtracted(covered);
    for (const QRect& r : rest)
        painter.fillRect(r, Qt::white);
    if (image_.IsEmpty())
        return;
    // TAlphaColor words are QImage's 32-bit pixels; the image only borrows them. The drawing
    // is opaque (it starts from white), so it is shown as RGB32, the painter's plain copy.
    const QImage view(reinterpret_cast<const uchar*>(image_.Pixels().data()), image_.Width(), image_.Height(),
                      static_cast<qsizetype>(image_.Pitch()), QImage::Format_RGB32);
    painter.drawImage(0, 0, view);
}

void TSideView::Pointer(QMouseEvent* event, TPointerEvent::Kind kind)
{
    if (!OnPointer)
        return;
    TPointerEvent e;
    e.kind = kind;
    e.x = static_cast<float>(event->position().x());
    e.y = static_cast<float>(event->position().y());
    e.button = kind == TPointerEvent::Kind::Move ? HeldButton(event->buttons()) : ButtonOf(event->button());
    e.shift = ShiftStateOf(event->modifiers(), spaceHeld_);
    OnPointer(e);
}

void TSideView::mousePressEvent(QMouseEvent* event) { Pointer(event, TPointerEvent::Kind::Press); }

void TSideView::mouseMoveEvent(QMouseEvent* event) { Pointer(event, TPointerEvent::Kind::Move); }

void TSideView::mouseReleaseEvent(QMouseEvent* event) { Pointer(event, TPointerEvent::Kind::Release); }

void TSideView::wheelEvent(QWheelEvent* event)
{
    if (!OnWheel) {
        event->ignore();
        return;
    }
    // A sideways wheel (a touch pad's horizontal swipe) carries no vertical turn; it must not
    // count as a step out.
    if (event->angleDelta().y() == 0) {
        event->ignore();
        return;
    }
    TWheelEvent e;
    e.x = static_cast<float>(event->position().x());
    e.y = static_cast<float>(event->position().y());
    e.delta = event->angleDelta().y();
    e.shift = ShiftStateOf(event->modifiers(), spaceHeld_);
    OnWheel(e);
}

void TSideView::Key(QKeyEvent* event, TKeyEvent::Kind kind)
{
    if (event->key() == Qt::Key_Space && !event->isAutoRepeat())
        spaceHeld_ = kind == TKeyEvent::Kind::Press;
    if (!OnKey) {
        event->ignore();
        return;
    }
    TKeyEvent e;
    e.kind = kind;
    e.key = KeyOf(event->key());
    const QString text = event->text();
    if (!text.isEmpty())
        e.character = static_cast<char32_t>(text.toUcs4().value(0));
    e.shift = ShiftStateOf(event->modifiers(), spaceHeld_);
    OnKey(e);
}

void TSideView::keyPressEvent(QKeyEvent* event) { Key(event, TKeyEvent::Kind::Press); }

void TSideView::keyReleaseEvent(QKeyEvent* event) { Key(event, TKeyEvent::Kind::Release); }

// The release of a space bar held while the focus went elsewhere never reaches the view;
// without this every later press would pan instead of drag.
void TSideView::focusOutEvent(QFocusEvent* event)
{
    spaceHeld_ = false;
    QWidget::focusOutEvent(event);
}

// Every drag is welcome here; only a drop of exactly one existing file reads a source.
void TSideView::dragEnterEvent(QDragEnterEvent* event) { event->acceptProposedAction(); }

void TSideView::dragMoveEvent(QDragMoveEvent* event) { event->acceptProposedAction(); }

void TSideView::dropEvent(QDropEvent* event)
{
    event->acceptProposedAction();
    const QList<QUrl> urls = event->mimeData()->urls();
    if (urls.size() != 1 || !urls.front().isLocalFile())
        return;
    const QString file = urls.front().toLocalFile();
    if (QFileInfo(file).isFile() && OnDropFile)
        OnDropFile(std::filesystem::path(file.toStdU16String()));
}

void TSideView::SetScrollBarPositions(TScrollBarPositions positions)
{
    if (OnSetScrollBars)
        OnSetScrollBars(positions);
}

void TSideView::ShowPopupMenu(TScreenPoint at)
{
    if (popupMenu_)
        popupMenu_->popup(mapToGlobal(QPoint(static_cast<int>(at.x), static_cast<int>(at.y))));
}

void TSideView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (OnResized)
        OnResized();
}

} // namespace velura::ui
