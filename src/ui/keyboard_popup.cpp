// Pop-up menus reached from the keyboard.
#include "ui/keyboard_popup.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPointer>
#include <QWidget>

namespace velura::ui {

namespace {

// Watches the events of one widget and opens its menu at the widget's centre when the keyboard
// asks for it; other events, mouse requests included, pass on. The widget is the filter's parent,
// so the filter is deleted along with it.
class TKeyboardPopup final : public QObject {
public:
    TKeyboardPopup(QWidget& widget, QMenu& menu) : QObject(&widget), widget_(widget), menu_(&menu) {}

    bool eventFilter(QObject*, QEvent* event) override
    {
        if (!IsKeyboardRequest(*event))
            return false;
        // The pointer turns null if the menu is deleted first; the request is then still
        // swallowed, but nothing opens.
        if (menu_)
            menu_->popup(widget_.mapToGlobal(widget_.rect().center()));
        event->accept();
        return true;
    }

private:
    static bool IsKeyboardRequest(const QEvent& event)
    {
        if (event.type() == QEvent::ContextMenu)
            return static_cast<const QContextMenuEvent&>(event).reason() != QContextMenuEvent::Mouse;
        if (event.type() != QEvent::KeyPress)
            return false;
        const auto& key = static_cast<const QKeyEvent&>(event);
        // F10 needs Shift and no other modifier; the Menu key counts with any.
        return key.key() == Qt::Key_Menu || (key.key() == Qt::Key_F10 && key.modifiers() == Qt::ShiftModifier);
    }

    QWidget& widget_;
    QPointer<QMenu> menu_;
};

} // namespace

void OpenPopupFromKeyboard(QWidget& widget, QMenu& menu)
{
    widget.installEventFilter(new TKeyboardPopup(widget, menu));
}

} // namespace velura::ui
