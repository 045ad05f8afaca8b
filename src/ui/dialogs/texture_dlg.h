// The Texture dialog: which object and which layer Texture "Open ..." loads an image into.
// The object list, and the seven layer buttons laid out like the window's side buttons,
// each with a rectangle that marks the chosen layer.
#pragma once

#include "geometry/model.h"

#include <QDialog>

#include <array>
#include <cstdint>

class QFrame;
class QListWidget;

namespace velura::ui {

class TTextureDlg final : public QDialog {
    Q_OBJECT

public:
    explicit TTextureDlg(QWidget* parent = nullptr);

    // Shows the objects of cs with line objNum selected and layer preset; on OK objNum takes
    // the selected line (-1 when none) and layer the chosen one, and it returns true. On
    // cancel both stay as they were.
    bool Execute(const TOBJStates& cs, std::int32_t& objNum, std::int32_t& layer);
    // Shows the rectangle of the button whose tag is CrLayer, hides the others.
    void SideBtnXUpdate();

    // The layer chosen, 0..6.
    std::int32_t CrLayer = 0;

private:
    QListWidget* listBox1_ = nullptr;
    std::array<QFrame*, 7> rects_{}; // index = tag
};

} // namespace velura::ui
