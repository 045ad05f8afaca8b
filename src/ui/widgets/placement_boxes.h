// The four boxes under the right column that show the current side's placement: "X Size:",
// "Y Size:", "X Offset:", "Y Offset:". They only show it; the side view edits it.
#pragma once

#include "app/placements.h"

#include <QWidget>

#include <array>

class QDoubleSpinBox;

namespace velura::ui {

class TPlacementBoxes final : public QWidget {
public:
    explicit TPlacementBoxes(QWidget* parent = nullptr);
    // Writes the boxes without their change handlers running.
    void Show(const TSoRect& rect);

private:
    std::array<QDoubleSpinBox*, 4> boxes_{}; // X Size, Y Size, X Offset, Y Offset
};

} // namespace velura::ui
