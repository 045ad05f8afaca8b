// The six side buttons laid out as the net of a cube, and the "Shadow" button, each with a
// ring that marks the selected one.
#pragma once

#include <QWidget>

#include <array>
#include <functional>

class QFrame;

namespace velura::ui {

class TSideButtons final : public QWidget {
public:
    // clicked receives the button's tag: 0..5 a side, 6 the shadow layer.
    explicit TSideButtons(std::function<void(int tag)> clicked, QWidget* parent = nullptr);
    // Shows the ring of that tag only.
    void ShowSelection(int tag);

private:
    // Index = tag.
    std::array<QFrame*, 7> rings_{};
};

} // namespace velura::ui
