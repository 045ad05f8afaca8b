// Makes the QActions, menus and button bindings of the main window from the action table,
// and runs the one update pass that sets their enabled states and check marks.
#pragma once

#include "app/actions.h"

#include <QString>

#include <functional>
#include <vector>

class QAbstractButton;
class QAction;
class QMenu;
class QMenuBar;
class QObject;

namespace velura {
class Workspace;
}

namespace velura::ui {

class TActionBinder {
public:
    // The actions become children of owner, so they live as long as the window.
    TActionBinder(Workspace& ws, QObject* owner) : ws_(ws), owner_(owner) {}

    // The window's part of a command: runs instead of the table's execute.
    void SetHandler(TActionId id, std::function<void()> handler);
    // One QAction per command of the table, in its menu of bar (with an access key) or its
    // pop-up menu; menus and submenus are made on first use, in table order. A submenu's
    // command is the entry that opens it.
    void BuildMenus(QMenuBar& bar);
    // A click runs the command; the button is enabled as the command is (and checked when
    // both are checkable).
    void BindButton(QAbstractButton& button, TActionId id);
    // Null for a command that was not built.
    QAction* ActionOf(TActionId id) const;
    // A view's pop-up menu by its name in the table (SideViewPopupMenu); null when empty.
    QMenu* PopupMenu(const char* name) const;
    // Enabled states and check marks from the Workspace, for every action and bound button.
    void Update();

private:
    struct TBound {
        const TActionSpec* spec;
        QAction* action;
        std::function<void()> handler;
    };
    TBound* Find(TActionId id);
    const TBound* Find(TActionId id) const;
    QMenu& MenuFor(QMenuBar& bar, const char* path);
    // The pop-up menu of that name, made on first use; null for a menu of the bar.
    QMenu* PopupFor(const char* menu);
    void Run(const TActionSpec& spec);

    Workspace& ws_;
    QObject* owner_;
    std::vector<TBound> bound_;
    std::vector<std::pair<QString, QMenu*>> popups_;
    std::vector<std::pair<QAbstractButton*, const TActionSpec*>> buttons_;
    bool running_ = false;
};

} // namespace velura::ui
