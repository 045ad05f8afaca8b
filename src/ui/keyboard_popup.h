// A widget's pop-up menu opened from the keyboard: the Menu key, Shift+F10, or any context
// menu request that did not come from the mouse, opens it at the middle of the widget.
#pragma once

class QMenu;
class QWidget;

namespace velura::ui {

// The menu must outlive the widget or be its child; the watcher goes with the widget.
void OpenPopupFromKeyboard(QWidget& widget, QMenu& menu);

} // namespace velura::ui
