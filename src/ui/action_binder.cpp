// QActions from the action table.
#include "ui/action_binder.h"

#include <QAbstractButton>
#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>

#include <algorithm>
#include <string_view>

namespace velura::ui {

void TActionBinder::SetHandler(TActionId id, std::function<void()> handler)
{
    if (TBound* bound = Find(id)) {
        bound->handler = std::move(handler);
        return;
    }
    bound_.push_back({&Action(id), nullptr, std::move(handler)});
}

void TActionBinder::BuildMenus(QMenuBar& bar)
{
    for (const TActionSpec& spec : Actions()) {
        TBound* bound = Find(spec.id);
        if (!bound && !spec.execute)
            continue; // shown only once it works
        if (!bound) {
            bound_.push_back({&spec, nullptr, nullptr});
            bound = &bound_.back();
        }
        auto* action = new QAction(QString::fromUtf8(spec.caption), owner_);
        action->setObjectName(QString::fromLatin1(spec.objectName));
        if (*spec.shortcut)
            action->setShortcut(QKeySequence(QString::fromLatin1(spec.shortcut), QKeySequence::PortableText));
        action->setCheckable(spec.checked != nullptr);
        QObject::connect(action, &QAction::triggered, owner_, [this, &spec] { Run(spec); });
        if (QMenu* popup = PopupFor(spec.menu))
            popup->addAction(action);
        else
            MenuFor(bar, spec.menu).addAction(action);
        bound->action = action;
    }
    Update();
}

void TActionBinder::BindButton(QAbstractButton& button, TActionId id)
{
    const TBound* bound = Find(id);
    if (!bound || !bound->action)
        return;
    QAction* action = bound->action;
    // Through the action, so a disabled command stays off whichever way it is reached.
    QObject::connect(&button, &QAbstractButton::clicked, action, [action] { action->trigger(); });
    buttons_.emplace_back(&button, bound->spec);
    Update();
}

QAction* TActionBinder::ActionOf(TActionId id) const
{
    const TBound* bound = Find(id);
    return bound ? bound->action : nullptr;
}

void TActionBinder::Update()
{
    for (const TBound& bound : bound_) {
        if (!bound.action)
            continue;
        if (bound.spec->enabled)
            bound.action->setEnabled(bound.spec->enabled(ws_));
        if (bound.spec->checked)
            bound.action->setChecked(bound.spec->checked(ws_));
    }
    for (const auto& [button, spec] : buttons_) {
        if (spec->enabled)
            button->setEnabled(spec->enabled(ws_));
        if (spec->checked && button->isCheckable())
            button->setChecked(spec->checked(ws_));
    }
}

TActionBinder::TBound* TActionBinder::Find(TActionId id)
{
    const auto it = std::find_if(bound_.begin(), bound_.end(), [id](const TBound& b) { return b.spec->id == id; });
    return it == bound_.end() ? nullptr : &*it;
}

const TActionBinder::TBound* TActionBinder::Find(TActionId id) const
{
    return const_cast<TActionBinder*>(this)->Find(id);
}

QMenu* TActionBinder::PopupFor(const char* menu)
{
    if (std::string_view(menu) != SideViewPopupMenu)
        return nullptr;
    const QString name = QString::fromLatin1(menu);
    for (const auto& [popupName, popup] : popups_)
        if (popupName == name)
            return popup;
    // A child of the window, so it goes with it; a menu stays a pop-up whatever its parent.
    auto* popup = new QMenu(qobject_cast<QWidget*>(owner_));
    popup->setObjectName(name);
    popups_.emplace_back(name, popup);
    return popup;
}

QMenu* TActionBinder::PopupMenu(const char* name) const
{
    for (const auto& [popupName, popup] : popups_)
        if (popupName == QLatin1String(name))
            return popup;
    return nullptr;
}

QMenu& TActionBinder::MenuFor(QMenuBar& bar, const char* path)
{
    const QStringList parts = QString::fromUtf8(path).split(QLatin1Char('/'));
    QMenu* menu = nullptr;
    for (const QString& part : parts) {
        const QList<QAction*> entries = menu ? menu->actions() : bar.actions();
        QMenu* next = nullptr;
        for (QAction* entry : entries)
            if (entry->menu() && entry->text() == part)
                next = entry->menu();
        if (!next)
            next = menu ? menu->addMenu(part) : bar.addMenu(part);
        menu = next;
    }
    return *menu;
}

void TActionBinder::Run(const TActionSpec& spec)
{
    const TBound* bound = Find(spec.id);
    if (bound && bound->handler)
        bound->handler();
    else if (spec.execute)
        spec.execute(ws_, spec.tag);
}

} // namespace velura::ui
