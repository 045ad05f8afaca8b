// Widget helpers of the GUI tests.
#include "ui/support/widget_helper.h"

#include <QAbstractButton>
#include <QAbstractEventDispatcher>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QEventLoop>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <stdexcept>

namespace velura::ui::test {

QLineEdit& EditOf(const QAbstractSpinBox& box)
{
    QLineEdit* edit = box.findChild<QLineEdit*>();
    if (!edit)
        throw std::runtime_error("spin box without editor");
    return *edit;
}

void TypeText(QAbstractSpinBox& box, const QString& text) { EditOf(box).setText(text); }

void ReleaseEnter(QWidget& widget) { QTest::keyRelease(&widget, Qt::Key_Return); }

void Click(QAbstractButton& button)
{
    // A radio button or check box takes clicks on its indicator and caption only.
    const bool indicator = qobject_cast<QRadioButton*>(&button) || qobject_cast<QCheckBox*>(&button);
    const QPoint at = indicator ? QPoint(6, button.height() / 2) : button.rect().center();
    QTest::mouseClick(&button, Qt::LeftButton, {}, at);
}

void RunEventLoop(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

bool RunEventLoopUntil(const std::function<bool()>& done, int guardMilliseconds)
{
    if (done())
        return true;
    QEventLoop loop;
    // Connected after the window's idle hook, so it sees what that pass did.
    const QMetaObject::Connection check =
        QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, &loop, [&] {
            if (done())
                loop.quit();
        });
    QTimer::singleShot(guardMilliseconds, &loop, &QEventLoop::quit);
    loop.exec();
    QObject::disconnect(check);
    return done();
}

} // namespace velura::ui::test
