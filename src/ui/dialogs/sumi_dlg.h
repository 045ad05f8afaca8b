// The Aging Metal dialog: the six settings of the "Sumi" shading, asked for before its bake.
#pragma once

#include <QDialog>

#include <array>

class QDoubleSpinBox;
class QPushButton;

namespace velura {
struct Settings;
}

namespace velura::ui {

class TSumiDlg final : public QDialog {
    Q_OBJECT

public:
    explicit TSumiDlg(QWidget* parent = nullptr);

    // The boxes take the six Sumi settings (clamped into their ranges); on OK the settings
    // take the box values as singles and the result is true. On cancel nothing changes.
    bool Execute(Settings& settings);
    // "Default": the boxes show the defaults; nothing is stored until OK.
    void BtnDefClick();

private:
    // SpinBox1 .. SpinBox6: line, area, strength, edge, white, black.
    std::array<QDoubleSpinBox*, 6> boxes_{};
};

} // namespace velura::ui
