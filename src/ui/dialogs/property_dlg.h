// The Property dialog: one UV profile (scale and offset of the texture on the model) for
// all objects, preset from the first object's.
#pragma once

#include "geometry/model.h"

#include <QDialog>

#include <optional>

class QDoubleSpinBox;

namespace velura::ui {

class TPropertyDlg final : public QDialog {
    Q_OBJECT

public:
    explicit TPropertyDlg(QWidget* parent = nullptr);

    // The boxes take object 0's profile of cs (clamped into their ranges); on OK returns the
    // profile the boxes show, which every object is to take. Nothing for a model without
    // objects or on cancel.
    std::optional<TUVProf> Execute(const TOBJStates& cs);

private:
    QDoubleSpinBox* spinBox1_ = nullptr;
    QDoubleSpinBox* spinBox2_ = nullptr;
    QDoubleSpinBox* spinBox3_ = nullptr;
    QDoubleSpinBox* spinBox4_ = nullptr;
};

} // namespace velura::ui
