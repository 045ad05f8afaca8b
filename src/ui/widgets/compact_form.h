// The tight form layout of the narrow columns: labels on the left, fields that grow.
#pragma once

class QFormLayout;
class QWidget;

namespace velura::ui {

// The form of owner when given, else a form for the caller to place.
QFormLayout* MakeCompactForm(QWidget* owner = nullptr);

} // namespace velura::ui
