// The four boxes under the right column that show and edit the current side's placement:
// "X Size:", "Y Size:", "X Offset:", "Y Offset:", each from -2 to 2 in steps of 0.001 with
// five decimals. A committed change of any box hands on all four shown values; releasing
// Enter in a box first reads each box's typed text as a number (0 when it is none).
#pragma once

#include "app/placements.h"

#include <QWidget>

#include <array>
#include <functional>

class QDoubleSpinBox;

namespace velura::ui {

class TPlacementBoxes final : public QWidget {
public:
    explicit TPlacementBoxes(QWidget* parent = nullptr);
    // Writes the boxes without their change handlers running; values outside -2..2 show
    // clamped.
    void Show(const TSoRect& rect);
    // The four values as the boxes show them.
    TSoRect Shown() const;

    // A box changed, or Enter was released in one: the values shown.
    std::function<void(const TSoRect&)> OnChanged;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Changed();
    // Each box takes the number its text reads as.
    void ReadTyped();

    std::array<QDoubleSpinBox*, 4> boxes_{}; // X Size, Y Size, X Offset, Y Offset
};

} // namespace velura::ui
