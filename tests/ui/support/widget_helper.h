// Finding the window's widgets by object name and working them as a user would: typing
// without committing, Enter, clicks; and an event loop that lets the idle hook run.
#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <stdexcept>

class QAbstractButton;
class QAbstractSpinBox;
class QLineEdit;
class QWidget;

namespace velura::ui::test {

// The child of that object name and type; throws when there is none.
template <class T>
T& Child(const QObject& root, const QString& name)
{
    T* child = root.findChild<T*>(name);
    if (!child)
        throw std::runtime_error("no child " + name.toStdString());
    return *child;
}

QLineEdit& EditOf(const QAbstractSpinBox& box);
// Puts the text into the box's editor as typed, not committed.
void TypeText(QAbstractSpinBox& box, const QString& text);
// Releases Enter in the widget (what the boxes react to).
void ReleaseEnter(QWidget& widget);
// A left click where the button takes it: the indicator of a radio button or check box,
// the middle of any other.
void Click(QAbstractButton& button);
// Unlike QTest::qWait this lets the loop block, so the idle hook runs.
void RunEventLoop(int milliseconds);
// Runs the loop, letting it block, until done() holds after an idle pass (checked each time
// the loop is about to block) or the guard time has passed; returns done(). Nothing but the
// window's own events wakes the loop meanwhile.
bool RunEventLoopUntil(const std::function<bool()>& done, int guardMilliseconds = 60000);

} // namespace velura::ui::test
