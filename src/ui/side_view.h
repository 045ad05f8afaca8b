// The side view: paints the image the Workspace composed for it, shows the cursor it is
// told, and hands mouse, wheel and key input on as framework-free events. A file dropped on
// it is offered as the current side's source.
#pragma once

#include "app/input.h"
#include "app/ports.h"
#include "imaging/bitmap.h"

#include <QWidget>

class QMenu;

#include <filesystem>
#include <functional>

namespace velura::ui {

TShiftState ShiftStateOf(Qt::KeyboardModifiers modifiers, bool spaceHeld);
TKey KeyOf(int qtKey);

class TSideView final : public QWidget, public ISideView {
public:
    explicit TSideView(QWidget* parent = nullptr);

    // The image painted from the top-left corner, taken as opaque; the rest of the view stays
    // white.
    void SetImage(Bitmap image);
    const Bitmap& Image() const { return image_; }

    std::function<void(const TPointerEvent&)> OnPointer;
    std::function<void(const TWheelEvent&)> OnWheel;
    std::function<void(const TKeyEvent&)> OnKey;
    // One existing file was dropped.
    std::function<void(const std::filesystem::path&)> OnDropFile;
    // The view changed size.
    std::function<void()> OnResized;
    // The Workspace moves the scroll bars that sit beside the view.
    std::function<void(TScrollBarPositions)> OnSetScrollBars;
    // The pop-up menu the right button opens; owned by the window.
    void SetPopupMenu(QMenu* menu) { popupMenu_ = menu; }

    // ISideView
    TViewSize ViewSize() const override { return {width(), height()}; }
    // Shows the cursor of the set and remembers it, to show it again when the mouse re-enters.
    void SetViewCursor(TCursorKind kind) override;
    TCursorKind ShownCursor() const { return shownCursor_; }
    void DrawSideView(const Bitmap& drawing) override;
    void SetScrollBarPositions(TScrollBarPositions positions) override;
    void ShowPopupMenu(TScreenPoint at) override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void Pointer(QMouseEvent* event, TPointerEvent::Kind kind);
    void Key(QKeyEvent* event, TKeyEvent::Kind kind);

    Bitmap image_;
    bool spaceHeld_ = false;
    TCursorKind shownCursor_ = TCursorKind::ArrowW;
    QMenu* popupMenu_ = nullptr;
};

} // namespace velura::ui
