// QActions from the action table.
#include "ui/action_binder.h"

#include <QAbstractButton>
#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QScopedValueRollback>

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

namespace {

QString Plain(QString text) { return text.remove(QLatin1Char('&')); }

// A caption with an access key (Alt+F opens "File", then O "Open Object ..."): its first
// letter or digit that no entry beside it uses yet.
QString WithMnemonic(const QString& caption, const QList<QAction*>& siblings)
{
    QString used;
    for (const QAction* sibling : siblings) {
        const QString text = sibling->text();
        const qsizetype amp = text.indexOf(QLatin1Char('&'));
        if (amp >= 0 && amp + 1 < text.size())
            used += text[amp + 1].toLower();
    }
    for (qsizetype i = 0; i < caption.size(); ++i)
        if (caption[i].isLetterOrNumber() && !used.contains(caption[i].toLower()))
            return caption.left(i) + QLatin1Char('&') + caption.mid(i);
    return caption;
}

} // namespace

void TActionBinder::BuildMenus(QMenuBar& bar)
{
    auto* window = qobject_cast<QWidget*>(owner_);
    for (const TActionSpec& spec : Actions()) {
        TBound* bound = Find(spec.id);
        if (!bound) {
            bound_.push_back({&spec, nullptr, nullptr});
            bound = &bound_.back();
        }
        const QString caption = QString::fromUtf8(spec.caption);
        QMenu* menu = nullptr;
        bool inBar = false;
        if (spec.menu) {
            menu = PopupFor(spec.menu);
            inBar = !menu;
            if (!menu)
                menu = &MenuFor(bar, spec.menu);
            if (spec.separatorBefore)
                menu->addSeparator();
        }
        QAction* action = nullptr;
        if (spec.kind == TActionKind::Submenu && menu) {
            QMenu* sub = menu->addMenu(WithMnemonic(caption, menu->actions()));
            sub->setObjectName(QStringLiteral("Menu%1%2").arg(Plain(menu->title()), caption));
            action = sub->menuAction();
        } else {
            // In the bar's menus each entry has an access key too (Alt+T, then R for Reset);
            // the side view's pop-up menu, opened at the pointer, keeps the plain captions.
            action = new QAction(inBar ? WithMnemonic(caption, menu->actions()) : caption, owner_);
            // "Ctrl+Y; Ctrl+Shift+Z": a command reached by either.
            if (*spec.shortcut)
                action->setShortcuts(
                    QKeySequence::listFromString(QString::fromLatin1(spec.shortcut), QKeySequence::PortableText));
            action->setCheckable(spec.checked != nullptr);
            QObject::connect(action, &QAction::triggered, owner_, [this, &spec] { Run(spec); });
            if (menu)
                menu->addAction(action);
            // The window holds every command too, so its shortcut works wherever the focus is
            // in the window, with or without a menu on screen.
            if (window)
                window->addAction(action);
        }
        action->setObjectName(QString::fromLatin1(spec.objectName));
        // What a screen reader or a tool tip tells: the caption without its access key.
        action->setToolTip(caption);
        action->setWhatsThis(caption);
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
        if (bound.spec->captionOf) {
            const QString caption = QString::fromStdString(bound.spec->captionOf(ws_, bound.spec->tag));
            // An "&" in a file name is shown, not taken for an access key.
            QString text = QString(caption).replace(QLatin1Char('&'), QStringLiteral("&&"));
            // Its first letter or digit is its access key: U for "Undo ...", R for "Redo ...",
            // 1 to 8 for the recent files.
            if (!caption.isEmpty() && caption[0].isLetterOrNumber())
                text.prepend(QLatin1Char('&'));
            if (bound.action->text() != text) {
                bound.action->setText(text);
                bound.action->setToolTip(caption);
                bound.action->setWhatsThis(caption);
            }
        }
        if (bound.spec->shown)
            bound.action->setVisible(bound.spec->shown(ws_, bound.spec->tag));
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
            if (entry->menu() && Plain(entry->text()) == part)
                next = entry->menu();
        if (!next) {
            const QString title = WithMnemonic(part, menu ? menu->actions() : bar.actions());
            next = menu ? menu->addMenu(title) : bar.addMenu(title);
            next->setObjectName(QStringLiteral("Menu") + part);
        }
        menu = next;
    }
    return *menu;
}

void TActionBinder::Run(const TActionSpec& spec)
{
    // A command runs to its end before the next starts: a key pressed again while its
    // dialog is open, or a command that triggers another, is dropped.
    if (running_)
        return;
    {
        const QScopedValueRollback<bool> running(running_, true);
        const TBound* bound = Find(spec.id);
        if (bound && bound->handler)
            bound->handler();
        else if (spec.execute)
            spec.execute(ws_, spec.tag);
    }
    // The next key may come before the next idle pass.
    Update();
}

} // namespace velura::ui
