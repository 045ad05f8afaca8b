// The guarded delivery of the window's events.
#include "ui/application.h"

#include "app/failure_reason.h"

#include <QAbstractButton>
#include <QAction>

namespace velura::ui {

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TApplication::notify(QObject* receiver, QEvent* event)
{
    return DeliverGuarded([&] { return QApplication::notify(receiver, event); }, CommandCaption(receiver), messages_);
}

std::string CommandCaption(const QObject* receiver)
{
    QString caption;
    if (const auto* button = qobject_cast<const QAbstractButton*>(receiver))
        caption = button->text();
    else if (const auto* action = qobject_cast<const QAction*>(receiver))
        caption = action->text();
    caption.remove('&');
    return caption.toStdString();
}

bool DeliverGuarded(const std::function<bool()>& deliver, const std::string& caption, IMessageSink* messages)
{
    try {
        return deliver();
    } catch (...) {
        // Reentrant: the error box runs its own event loop under this same guard.
        const std::string reason = CurrentFailureReason();
        if (messages) {
            const std::string what = caption.empty() ? "The command" : "\"" + caption + "\"";
            try {
                messages->ShowError(what + " could not be done.\n" + reason);
            } catch (...) {
                // No memory even for the box: the event is dropped, the window goes on.
            }
        }
        return true;
    }
}

} // namespace velura::ui
