// Widget helpers of the GUI tests.
#include "ui/support/widget_helper.h"

#include <QAbstractButton>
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

} // namespace velura::ui::test
