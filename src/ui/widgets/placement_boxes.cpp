// The placement boxes.
#include "ui/widgets/placement_boxes.h"

#include "ui/box_text.h"
#include "ui/widgets/compact_form.h"

#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QKeyEvent>
#include <QSignalBlocker>

#include <algorithm>

namespace velura::ui {

namespace {

constexpr double BoxMin = -2, BoxMax = 2;

// Any text may be typed: on commit it reads as a number the way ParseDecimalText reads it,
// 0 when it is none, clamped to the range. A stock box would refuse "3" at the keystroke and
// throw a typed "nan" away at Enter, where the user means the bound and 0.
class TPlacementBox final : public QDoubleSpinBox {
public:
    QValidator::State validate(QString&, int&) const override { return QValidator::Acceptable; }
    double valueFromText(const QString& text) const override { return ReadNumber(text); }

    static double ReadNumber(const QString& text)
    {
        QString number = text.trimmed();
        return std::clamp(ParseDecimalText(number.toStdString()).value_or(0.0), BoxMin, BoxMax);
    }
};

bool IsEnterRelease(const QEvent* event)
{
    if (event->type() != QEvent::KeyRelease)
        return false;
    const int key = static_cast<const QKeyEvent*>(event)->key();
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

} // namespace

TPlacementBoxes::TPlacementBoxes(QWidget* parent) : QWidget(parent)
{
    QFormLayout* form = MakeCompactForm(this);
    constexpr std::array<const char*, 4> names{"SbXSize", "SbYSize", "SbXOffset", "SbYOffset"};
    constexpr std::array<const char*, 4> captions{"X Size:", "Y Size:", "X Offset:", "Y Offset:"};
    for (std::size_t i = 0; i < names.size(); ++i) {
        auto* box = new TPlacementBox;
        box->setObjectName(QString::fromLatin1(names[i]));
        box->setAccessibleName(QString::fromLatin1(captions[i]).chopped(1));
        box->setRange(BoxMin, BoxMax);
        box->setSingleStep(0.001);
        box->setDecimals(5);
        // A value counts once committed (Enter, focus change, the arrow keys), not per key.
        box->setKeyboardTracking(false);
        box->setButtonSymbols(QAbstractSpinBox::NoButtons);
        box->installEventFilter(this);
        connect(box, &QDoubleSpinBox::valueChanged, this, [this] { Changed(); });
        boxes_[i] = box;
        form->addRow(QString::fromLatin1(captions[i]), box);
    }
}

void TPlacementBoxes::Show(const TSoRect& rect)
{
    const std::array<double, 4> values{rect.XSize, rect.YSize, rect.XOffset, rect.YOffset};
    for (std::size_t i = 0; i < values.size(); ++i) {
        const QSignalBlocker block(boxes_[i]);
        // A value that is no number shows as 0 rather than whatever the box makes of it.
        boxes_[i]->setValue(values[i] == values[i] ? values[i] : 0.0);
    }
}

TSoRect TPlacementBoxes::Shown() const
{
    TSoRect r;
    r.XSize = boxes_[0]->value();
    r.YSize = boxes_[1]->value();
    r.XOffset = boxes_[2]->value();
    r.YOffset = boxes_[3]->value();
    return r;
}

void TPlacementBoxes::Changed()
{
    if (OnChanged)
        OnChanged(Shown());
}

void TPlacementBoxes::ReadTyped()
{
    for (QDoubleSpinBox* box : boxes_) {
        const QSignalBlocker block(box);
        box->setValue(TPlacementBox::ReadNumber(box->text()));
    }
}

bool TPlacementBoxes::eventFilter(QObject* watched, QEvent* event)
{
    if (IsEnterRelease(event) && std::find(boxes_.begin(), boxes_.end(), watched) != boxes_.end()) {
        ReadTyped();
        Changed();
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace velura::ui
