// The placement boxes.
#include "ui/widgets/placement_boxes.h"

#include "ui/widgets/compact_form.h"

#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QSignalBlocker>

namespace velura::ui {

TPlacementBoxes::TPlacementBoxes(QWidget* parent) : QWidget(parent)
{
    QFormLayout* form = MakeCompactForm(this);
    constexpr std::array<const char*, 4> names{"SbXSize", "SbYSize", "SbXOffset", "SbYOffset"};
    constexpr std::array<const char*, 4> captions{"X Size:", "Y Size:", "X Offset:", "Y Offset:"};
    for (std::size_t i = 0; i < names.size(); ++i) {
        auto* box = new QDoubleSpinBox;
        box->setObjectName(QString::fromLatin1(names[i]));
        box->setAccessibleName(QString::fromLatin1(captions[i]).chopped(1));
        box->setRange(-2, 2);
        box->setSingleStep(0.001);
        box->setDecimals(5);
        box->setReadOnly(true);
        box->setButtonSymbols(QAbstractSpinBox::NoButtons);
        boxes_[i] = box;
        form->addRow(QString::fromLatin1(captions[i]), box);
    }
}

void TPlacementBoxes::Show(const TSoRect& rect)
{
    const std::array<double, 4> values{rect.XSize, rect.YSize, rect.XOffset, rect.YOffset};
    for (std::size_t i = 0; i < values.size(); ++i) {
        const QSignalBlocker block(boxes_[i]);
        boxes_[i]->setValue(values[i]);
    }
}

} // namespace velura::ui
